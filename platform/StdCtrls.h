// StdCtrls: the single-line edit window (TCustomEdit, TEdit) and the label (TLabel).
#pragma once

#include "platform/Controls.h"
#include "platform/EditModel.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

typedef struct _PangoLayout PangoLayout;

namespace vcl {

// An edit's border: bsNone or bsSingle of the form border styles.
using TBorderStyle = TFormBorderStyle;

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
using enum TEditCharCase;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

enum class TTextLayout { tlTop, tlCenter, tlBottom };
using enum TTextLayout;

constexpr Cardinal ES_UPPERCASE = 0x0008;
constexpr Cardinal ES_LOWERCASE = 0x0010;
constexpr Cardinal ES_NOHIDESEL = 0x0100;

// ---------------------------------------------------------------- TCustomEdit

// A single-line edit window. Its text, caret, selection and undo live in a TEditModel; what the
// edit window itself does (keys, characters, mouse, clipboard, menu, caret, painting, frame)
// is its default handling (DefaultHandler), which runs after the control's own events, as the
// system's edit window procedure runs after the class library's handlers.
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  // ---- selection, counted in UTF-16 code units
  int SelStart() const { return FModel.SelStart(); }
  void SetSelStart(int Value);
  int SelLength() const { return FModel.SelLength(); }
  void SetSelLength(int Value);
  String SelText() const { return FModel.SelText(); }
  void SetSelText(const String& Value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool CanUndo() const { return FModel.CanUndo(); }
  void ClearUndo();
  void Clear() { TControl::SetText(String()); }
  // Set when the user changes the text; cleared by a write of the window text.
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // ---- properties
  int MaxLength() const { return FModel.MaxLength(); }
  void SetMaxLength(int Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  Char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(Char Value);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value);

  TNotifyEvent OnChange;

  // ---- what the view shows (client coordinates)
  // The caret's rectangle; where the input method's candidate window belongs.
  TRect CaretRect();
  // Whether the caret is drawn now (it blinks while the edit has the focus).
  bool CaretShowing() const { return FCaretOn && FCaretVisible; }
  // Whether the caret blinks (it stops after a while without input).
  bool CaretBlinking() const { return bool(FBlinkTimer); }
  // The first code unit shown at the left edge (the text scrolls sideways).
  int FirstVisible() const { return FFirstVisible; }
  // The text position nearest to a client point's X.
  int PosFromX(int X);
  // The client X of a text position.
  int XFromPos(int Pos);
  // The input method's pre-edit string shown at the caret.
  const String& PreeditText() const { return FPreedit; }

  // The caret blinks this fast, and stops blinking after this long without input.
  static constexpr int CaretBlinkMs = 530;
  static constexpr int CaretIdleStopMs = 10000;

  bool ReadProperty(const String& Name, TReader& Reader) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  // The edit window's own procedure.
  void DefaultHandler(TMessage& Message) override;
  void BeforeDestruction() override;
  // The text changed, by the user or by code: raises OnChange.
  virtual void Change();
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::Entry; }
  bool AccessibleHasText() const override { return true; }
  // A password edit reads as its mask characters.
  String AccessibleText() const override;
  void AccessibleSelection(int& Anchor, int& Caret) const override;
  bool AccessibleSetSelection(int Anchor, int Caret) override;
  bool AccessibleEditable() const override { return !FReadOnly; }
  // As typing would: the replaced part selected, then the text put in its place.
  bool AccessibleReplace(int From, int To, const String& Text) override;
  TRect AccessibleCharBounds(int Unit) override;
  int AccessibleUnitAt(TPoint Client) override;

 private:
  struct TLine;
  // ---- the edit window's handling, one message each
  void EditSetText(TMessage& Message);
  void EditKeyDown(Word Key, TShiftState Shift);
  void EditChar(Char Key);
  void EditMouse(TMessage& Message);
  void EditContextMenu(TPoint Client);
  void EditNCCalcSize(TMessage& Message);
  void EditNCPaint();
  void EditPaint(HDC DC);
  void EditPreedit(const TImePreedit& Preedit);
  // ---- after a change of text, caret or selection
  void Apply(const TEditResult& Result);
  void Moved();
  // Input came: the caret shows at once and blinks again.
  void CaretInput();
  void InsertTyped(const String& Text);
  // ---- the view
  TLine BuildLine(int First, int Last, bool WithPreedit);
  void EnsureCaretVisible();
  void FontMetrics(int& Ascent, int& Height);
  int TextLeft() const { return 2; }
  int TextTop() const { return 1; }
  // ---- the caret
  void StartCaret();
  void StopCaret();
  void BlinkTick();
  void InvalidateCaret();
  void SyncStyle();
  Cardinal Style() const;
  void SetStyleBit(Cardinal Bit, bool On);
  bool ParentCtl3DValue() const;

  TEditModel FModel;
  bool FReadOnly = false;
  Char FPasswordChar = 0;
  bool FAutoSelect = true;
  bool FHideSelection = true;
  TEditCharCase FCharCase = ecNormal;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FModified = false;
  int FFirstVisible = 0;
  String FPreedit;
  int FPreeditCursor = 0;
  std::vector<TPreeditSpan> FPreeditSpans;
  // A high surrogate waiting for its low half on the character path.
  Char FPendingHigh = 0;
  bool FSelecting = false;  // a left-button drag is selecting
  // The caret: on (the edit has the focus), visible in the blink's phase, and its timer.
  bool FCaretOn = false;
  bool FCaretVisible = false;
  TRegistration FBlinkTimer;
  int64_t FLastInput = 0;
  // The font's line metrics, measured when first needed after a font change.
  int FMetricsAscent = -1;
  int FMetricsHeight = 0;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

// ---------------------------------------------------------------- TLabel

// A text drawn on its parent's surface: no window, never the focus.
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // No background fill: the parent shows through between the letters.
  bool Transparent() const { return !FControlStyle.Contains(csOpaque); }
  void SetTransparent(bool Value);

  void SetAutoSize(bool Value) override;
  void WndProc(TMessage& Message) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;
  void Loaded() override;

 protected:
  void Paint() override;
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::Label; }
  int FocusMarkInset() const override { return 0; }
  // With AutoSize: takes the caption's extent as its size (Left and Top kept; a right-aligned
  // label keeps its right edge).
  virtual void AdjustBounds();
  // The text drawn, or with tfCalcRect measured into Rect.
  void DoDrawText(TRect& Rect, TTextFormat Format);

 private:
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
};

class TLabel : public TCustomLabel {
 public:
  using TCustomLabel::TCustomLabel;
};

}  // namespace vcl
