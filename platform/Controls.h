// Controls: TControl, TWinControl, TGraphicControl, TControlCanvas, and the mouse, keyboard,
// focus, layout and painting rules that every control shares.
#pragma once

#include <vector>

#include "platform/Backend.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

namespace vcl {

// A window's border: every style for a form, bsNone or bsSingle for an edit.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;

enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
using enum TAnchorKind;
using TAnchors = TSet<TAnchorKind>;

enum class TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
  csNeedsBorderPaint,
  csParentBackground,
  csPannable,
  csAlignWithMargins,
  csGestures,
  csPaintBlackOpaqueOnGlass,
  csOverrideStylePaint
};
using enum TControlStyleItem;
using TControlStyle = TSet<TControlStyleItem>;

enum class TControlStateItem {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle,
  csDocking,
  csAligning
};
using TControlState = TSet<TControlStateItem>;

// Pointer shapes, with the platform's numbers.
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHandPoint = -21;

using TMouseEvent = TMethod<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethod<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TMethod<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject* Sender, Char& Key)>;

// Margins used when a control is aligned with AlignWithMargins.
class TMargins : public TPersistent {
 public:
  explicit TMargins(TControl* control) : FControl(control) {}
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Right() const { return FRight; }
  int Bottom() const { return FBottom; }
  void SetLeft(int v) { Set(FLeft, v); }
  void SetTop(int v) { Set(FTop, v); }
  void SetRight(int v) { Set(FRight, v); }
  void SetBottom(int v) { Set(FBottom, v); }
  void SetMargins(int l, int t, int r, int b);
  void Assign(TPersistent* Source) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;

 private:
  void Set(int& field, int v);
  void Changed();
  TControl* FControl;
  int FLeft = 3, FTop = 3, FRight = 3, FBottom = 3;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // ---- parent and place
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  void SetParentComponent(TComponent* AParent) override;
  TCustomForm* GetParentForm() const;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  virtual TPoint ClientOrigin() const;  // screen point of the client area's top-left
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  // The control's client point p in the coordinates of its form's client area.
  TPoint ClientToForm(TPoint p) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors v);
  bool AlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool v);
  TMargins* Margins() const { return FMargins; }

  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool v);
  // Asked while AutoSize is on and the bounds are being set; may change the proposal.
  virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
  void AdjustSize();

  // ---- look
  bool Visible() const { return FVisible; }
  // A form overrides it: showing a form shows (and raises) its native window, hiding it hides it.
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent up to a shown form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  // A control whose font property means more than its font object (the hint edit's text font)
  // overrides both; the control's own painting reads the object through TControl::Font.
  virtual TFont* Font() const { return FFont; }
  virtual void SetFont(TFont* v) { FFont->Assign(v); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);
  const String& Hint() const { return FHint; }
  void SetHint(const String& v) { FHint = v; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v);

  // ---- text: through WM_GETTEXT / WM_SETTEXT; a write that changes it sends CM_TEXTCHANGED.
  // A control whose text is not simply its window text overrides both (the hint edit: empty
  // while its tip stands in the box).
  virtual String Text() const { return GetText(); }
  virtual void SetText(const String& v);
  String Caption() const { return GetText(); }
  void SetCaption(const String& v) { SetText(v); }

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle v) { FControlStyle = v; }
  TControlState ControlState() const { return FControlState; }

  // ---- keyboard focus. Windowed controls always have a place in their parent's tab order;
  // a graphic control has one only while its TabStop is set (a property of our own: such a
  // control takes the keyboard focus, shows a focus mark and acts on Space and Enter).
  bool TabStop() const { return FTabStop; }
  virtual void SetTabStop(bool v);
  // The place in the parent's tab order, or -1 when the control has none.
  int TabOrder() const;
  void SetTabOrder(int v);
  // Visible and enabled up to its form, and able to take the focus at all.
  virtual bool CanFocus() const;
  // Showing, and on screen at every level: inside its parent's client area and not covered
  // whole by a windowed sibling above it. The keyboard and assistive tools reach only these.
  bool ShowingOnScreen() const;
  virtual void SetFocus();
  virtual bool Focused() const;
  // A window-less control held down by the keyboard (Space) right now.
  bool KeyPressed() const { return FKeyPressed; }
  // The keyboard press ends without a click (the window lost the focus).
  void CancelKeyPress();
  // The focus mark of a window-less control, painted over it on its own canvas while it has
  // the focus: a 1-px dotted rectangle just inside its edge, in the form's focus colour.
  void PaintFocusMark(TCanvas* Canvas);
  // How far inside the edge the mark runs: text that reaches the edge keeps clear of it at 0.
  virtual int FocusMarkInset() const { return 1; }

  // ---- accessibility: what the control is to an assistive tool. The role and name come from
  // the class, or from the form description (AccessibleRole, AccessibleName: our own).
  TAccessibleRole AccessibleRole() const { return FAccessibleRoleSet ? FAccessibleRole : DefaultAccessibleRole(); }
  void SetAccessibleRole(TAccessibleRole v);
  // The given name, else the caption.
  String AccessibleName() const;
  void SetAccessibleName(const String& v);
  // The control's node, made on the first request.
  IAccessibleNode* AccessibleNode();

  // ---- messages
  LRESULT Perform(Cardinal Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  virtual void WndProc(TMessage& Message);
  // What no handler answers: for windows, the default window procedure.
  virtual void DefaultHandler(TMessage& Message);

  // ---- painting
  virtual void Invalidate();
  void Repaint();
  void Update();
  // Marks the given rectangle of this control (its own client coordinates) invalid.
  void InvalidateRect(const TRect& r);

  // ---- mouse
  bool MouseCapture() const;
  void SetMouseCapture(bool v);
  virtual void Click();
  virtual void DblClick();

  // ---- events
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;

  // ---- form reading
  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;
  void Loaded() override;

  // Anchor bookkeeping: the parent's client size the control's distances are kept against.
  void UpdateAnchorRules();
  void AnchorToParent(int oldWidth, int oldHeight, int newWidth, int newHeight);

  // Whether the control lives: a watch ends when the control is destroyed or leaves its window.
  TLifeWatch LifeWatch() const { return FLifetime.Watch(); }

 protected:
  friend class TWinControl;
  friend class TWindowManager;

  void BeforeDestruction() override;
  virtual String GetText() const;
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
  }
  virtual void MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
  }
  virtual void Resize() {
    if (OnResize) OnResize(this);
  }
  virtual void FontChanged(TObject* Sender);
  virtual void ChangeScale() {}
  // The parent changed its font/colour; a control that follows the parent takes it over.
  void ParentFontChanged();
  void ParentColorChanged();
  void RequestAlign();
  // Bounds changed: invalidates the old and new place, realigns and re-anchors children.
  virtual void BoundsChanged(const TRect& oldBounds);

  // Message handlers shared by every control.
  void WMMouse(TMessage& Message, TMouseButton Button, bool down, bool dbl);
  void WMMouseMove(TMessage& Message);
  void CMMouseEnter(TMessage& Message);
  void CMMouseLeave(TMessage& Message);
  // The keys of a window-less control that has the focus: Space (on release) and Enter act
  // as a click does.
  virtual void GraphicKeyDown(Word& Key, TShiftState Shift);
  virtual void GraphicKeyUp(Word& Key, TShiftState Shift);

  // Accessibility hooks. Text offsets here count UTF-16 code units.
  friend class TControlAccessible;
  virtual TAccessibleRole DefaultAccessibleRole() const { return TAccessibleRole::None; }
  virtual bool AccessibleHasText() const { return false; }
  virtual String AccessibleText() const { return {}; }
  // The selection as anchor and caret.
  virtual void AccessibleSelection(int& Anchor, int& Caret) const { Anchor = Caret = 0; }
  virtual bool AccessibleSetSelection(int /*Anchor*/, int /*Caret*/) { return false; }
  virtual bool AccessibleEditable() const { return false; }
  virtual bool AccessibleReplace(int, int, const String&) { return false; }
  // Client pixels of the character at a code unit of the text; empty when there is none.
  virtual TRect AccessibleCharBounds(int /*Unit*/) { return {}; }
  // The code unit of the character under a client point, or -1.
  virtual int AccessibleUnitAt(TPoint /*Client*/) { return -1; }
  // Whether a tool sees the control on screen, may focus it, where it lies in its form, which of
  // its controls it shows, and the page it hosts: each kind of control answers for itself.
  virtual bool AccessibleShowing() const { return ShowingOnScreen(); }
  virtual bool AccessibleFocusable() const { return TabStop() && CanFocus(); }
  virtual TRect AccessibleExtents() const;
  virtual std::vector<TControl*> AccessibleChildren() const { return {}; }
  virtual IWebView* AccessibleWebView() const { return nullptr; }

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  bool FAlignWithMargins = false;
  TMargins* FMargins;
  bool FAutoSize = false;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor;
  bool FParentColor = true;
  TFont* FFont;
  bool FParentFont = true;
  TCursor FCursor = crDefault;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  String FText;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csGestures};
  TControlState FControlState;
  int FAnchorParentWidth = -1, FAnchorParentHeight = -1;
  bool FInSetBounds = false;
  TLifetime FLifetime;
  bool FTabStop = false;
  bool FKeyPressed = false;
  TAccessibleRole FAccessibleRole = TAccessibleRole::None;
  bool FAccessibleRoleSet = false;
  String FAccessibleName;
  TControlAccessible* FAccessible = nullptr;
  // A tab order read from a form description, applied when the parent has finished loading.
  int FLoadedTabOrder = -1;
};

// The canvas of a control: outside painting it gets a device context of its own from the
// control's window (or a measuring context before the control is on screen).
class TControlCanvas : public TCanvas {
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return FControl; }
  void SetControl(TControl* c);
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
};

// A window of the window manager: style word, non-client area and its own painting.
struct TCreateParams {
  Cardinal Style = 0;
  Cardinal ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
};

constexpr Cardinal WS_CHILD = 0x40000000;
constexpr Cardinal WS_VISIBLE = 0x10000000;
constexpr Cardinal WS_DISABLED = 0x08000000;
constexpr Cardinal WS_TABSTOP = 0x00010000;
constexpr Cardinal WS_BORDER = 0x00800000;
constexpr Cardinal WS_EX_CLIENTEDGE = 0x00000200;

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // Graphic children first, then windowed children, each in creation order.
  int ControlCount() const { return int(FControls.size() + FWinControls.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(TControl* Control) const;

  // The child under Pos (client coordinates): the topmost (last in creation order, windowed
  // above graphic), visible; disabled ones only with AllowDisabled; windowed ones only with
  // AllowWinControls; with AllLevels it looks inside windowed children too.
  TControl* ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls = false, bool AllLevels = false) const;

  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }

  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  // The window's non-client insets (what WM_NCCALCSIZE left for the client area).
  TRect NonClientInsets() const { return FNonClient; }

  // ---- focus and keyboard
  bool CanFocus() const override;
  void SetFocus() override;
  bool Focused() const override;
  // A native view of the backend lies over this window and takes the keyboard itself.
  virtual bool HostsNativeView() const { return false; }
  // The controls that have a place in the tab order, in that order.
  const std::vector<TControl*>& TabList() const { return FTabList; }
  // The next (or previous) control after CurControl that can take the focus, looking inside
  // windowed children that hold no focus themselves and wrapping round at the end; null when
  // none can take it.
  TControl* FindNextControl(TControl* CurControl, bool GoForward, bool CheckTabStop) const;

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void Invalidate() override;

  // Aligns the children inside the client area (then their anchors keep them in place).
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();

  bool ReadProperty(const String& Name, TReader& Reader) override;
  void Loaded() override;

  // Paints this window's frame, then the part of its client area inside dirty (given in the
  // window's own coordinates, frame included), then its windowed children.
  void PaintWindowTree(const TRect& dirty);
  // The whole window rectangle in form client coordinates.
  TRect WindowRectInForm() const;

 protected:
  bool AccessibleFocusable() const override { return CanFocus(); }
  TRect AccessibleExtents() const override { return WindowRectInForm(); }
  std::vector<TControl*> AccessibleChildren() const override;
  friend class TControl;
  friend class TWindowManager;
  friend class TCustomForm;

  void BeforeDestruction() override;
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateHandle();
  virtual void DestroyHandle();
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyPress(Char& Key);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();
  // The default painting of a window: its Color, then its graphic children.
  void PaintHandler(TMessage& Message);
  void PaintControls(HDC DC, const TRect& clip);
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  void BoundsChanged(const TRect& oldBounds) override;
  // The client area changed size: children anchored to its right or bottom follow.
  void AnchorChildren(int oldClientWidth, int oldClientHeight);
  // Mouse messages for a graphic child under the point, or for the control holding the capture.
  bool IsControlMouseMsg(TMessage& Message);
  void RecalcNonClient();

  // Tab Enter/Shift+Tab before the control's own key handling: the form moves the focus
  // (CM_DIALOGKEY) unless the control asks for the key (WM_GETDLGCODE). True when taken.
  bool DialogKey(TMessage& Message);
  // Puts the tab orders read for the children into effect.
  void FixupTabList();

  std::vector<TControl*> FControls;
  std::vector<TControl*> FWinControls;
  std::vector<TControl*> FTabList;
  HWND FHandle = nullptr;
  TRect FNonClient;
  int FAlignLevel = 0;
  bool FAlignPending = false;
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return FCanvas; }
  void WndProc(TMessage& Message) override;

 protected:
  virtual void Paint() {}
  TCanvas* FCanvas;
};

// Tells whether a control survived a call that may have freed it (a user's event handler).
class TControlLifeGuard {
 public:
  explicit TControlLifeGuard(TControl* control)
      : FControl(control), FWatch(control ? control->LifeWatch() : TLifeWatch()) {}
  bool Alive() const { return FWatch.Alive(); }
  TControl* Control() const { return Alive() ? FControl : nullptr; }

 private:
  TControl* FControl;
  TLifeWatch FWatch;
};

// The control holding the mouse capture (a graphic control's capture is its window's).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);

// Shift state from mouse-message key flags, and the other way round.
TShiftState KeysToShiftState(WPARAM keys);
WPARAM ShiftStateToKeys(TShiftState shift);

// Enumeration tables for form reading.
TAlign ReadAlign(TReader& Reader);
TAnchors ReadAnchors(TReader& Reader);
TCursor ReadCursor(TReader& Reader);

}  // namespace vcl
