#include "platform/Forms.h"

#include <algorithm>
#include <utility>

#include "platform/Accessibility.h"
#include "platform/FormReader.h"
#include "platform/Reader.h"
#include "platform/WindowManager.h"
#include "platform/Windows.h"

namespace vcl {

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
TWindowManager& WM() { return TWindowManager::Instance(); }
std::vector<TCustomForm*>& Shown() {
  static std::vector<TCustomForm*> forms;
  return forms;
}
}  // namespace

const std::vector<TCustomForm*>& TCustomForm::ShownForms() { return Shown(); }

// ---------------------------------------------------------------- the native window of a form

// Receives what the native window reports and hands it to the window manager; keeps the
// backing surface that the form paints into and the area waiting to be painted.
class TFormWindow final : public INativeWindowSink {
 public:
  explicit TFormWindow(TCustomForm* form) : FForm(form) {}
  TFormWindow(const TFormWindow&) = delete;
  TFormWindow& operator=(const TFormWindow&) = delete;

  void Create() {
    FNative = Backend().CreateNativeWindow(this);
    ResizeSurface();
  }

  // The form's size or the window's scale changed: the surface is made anew when it is next
  // drawn on, so that a form that passes through several sizes at once (set to one, then
  // maximized) makes only the last one's.
  void SurfaceOutgrown() {
    FSurfaceOutgrown = true;
    Invalidate({0, 0, FForm->Width(), FForm->Height()});
  }

  cairo_surface_t* Surface() {
    if (FSurfaceOutgrown) ResizeSurface();
    return FSurface.get();
  }

  // The surface holds the form's client area at the native window's scale: every drawing
  // call works in client pixels, cairo's device scale puts them on device pixels.
  void ResizeSurface() {
    FSurfaceOutgrown = false;
    // No screen shows more of a window than this; what lies beyond is never painted.
    constexpr int MaxSide = 8192;
    const int w = std::clamp(FForm->Width(), 1, MaxSide), h = std::clamp(FForm->Height(), 1, MaxSide);
    const int scale = std::clamp(FNative ? FNative->ScaleFactor() : 1, 1, MaxScale);
    if (FSurface && FSurfaceSize == TSize{w, h} && FSurfaceScale == scale) return;
    TCairoSurfaceRef surface(FNative ? FNative->CreateBackingSurface(w, h, scale) : nullptr);
    if (!surface) {
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale));
      cairo_surface_set_device_scale(surface.get(), scale, scale);
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw EOutOfResources(u"Not enough storage is available");
    FSurface = std::move(surface);
    FSurfaceSize = {w, h};
    FSurfaceScale = scale;
    FDirty = {0, 0, w, h};
  }

  void Invalidate(const TRect& r) {
    TRect clipped = IntersectRect(r, {0, 0, FForm->Width(), FForm->Height()});
    FDirty = UnionRect(FDirty, clipped);
  }

  void Paint() {
    if (FDirty.IsEmpty() || !FNative || !Surface()) return;
    TRect dirty = FDirty;
    FDirty = {};
    TControlLifeGuard form(FForm);
    FForm->PaintWindowTree(dirty);
    if (!form.Alive()) return;  // the form went during its paint, and this window with it
    cairo_surface_flush(FSurface.get());
    FNative->Present(FSurface.get(), dirty);
  }

  // INativeWindowSink. What the native window reports reaches the form through here; an
  // exception that a handler lets escape is shown in the error box and the loop carries on.
  void PointerMotion(TPoint client, TShiftState shift) override {
    GuardedCall([&] { WM().PointerMotion(FForm, client, shift); });
  }
  void ButtonPress(TMouseButton button, TPoint client, TShiftState shift, int clickCount) override {
    GuardedCall([&] { WM().ButtonPress(FForm, button, client, shift, clickCount); });
  }
  void ButtonRelease(TMouseButton button, TPoint client, TShiftState shift) override {
    GuardedCall([&] { WM().ButtonRelease(FForm, button, client, shift); });
  }
  void PointerLeave() override {
    GuardedCall([&] { WM().PointerLeave(FForm); });
  }
  bool IsResizeZone(TPoint client) override {
    LRESULT hit = HTNOWHERE;
    GuardedCall([&] { hit = WM().HitTestAt(FForm, client); });
    return ResizeEdgeOfHitTest(hit).has_value();
  }
  void KeyDown(TKeyCode vk, TShiftState shift, const String& chars) override {
    GuardedCall([&] { WM().KeyDown(FForm, Word(vk), shift, chars); });
  }
  void KeyUp(TKeyCode vk, TShiftState shift) override {
    GuardedCall([&] { WM().KeyUp(FForm, Word(vk), shift); });
  }
  void ImeCommit(const String& text) override {
    GuardedCall([&] { WM().ImeCommit(FForm, text); });
  }
  void ImePreedit(const String& text, int cursor) override {
    GuardedCall([&] { WM().ImePreedit(FForm, text, cursor); });
  }
  void ImePreeditStyled(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) override {
    GuardedCall([&] { WM().ImePreedit(FForm, text, cursor, spans); });
  }
  TRect ImeCaretRect() override {
    TRect r;
    GuardedCall([&] { r = WM().ImeCaretRect(FForm); });
    return r;
  }
  void FocusChanged(bool focused) override {
    GuardedCall([&] { FForm->Activate(focused); });
  }
  void Configured(TRect screenBounds) override {
    if (FForm->WindowState() == wsMinimized) return;
    // Where the window manager puts a maximized window (its work area) is the maximized size.
    if (FForm->WindowState() == wsMaximized) FMaximizedBounds = screenBounds;
    TScopedChange syncing(FSyncing, true);
    GuardedCall(
        [&] { FForm->SetBounds(screenBounds.Left, screenBounds.Top, screenBounds.Width(), screenBounds.Height()); });
  }
  void StateChanged(TNativeState state) override {
    TWindowState wanted = state == TNativeState::Maximized   ? wsMaximized
                          : state == TNativeState::Minimized ? wsMinimized
                                                             : wsNormal;
    if (wanted == FForm->WindowState()) return;
    Cardinal cmd = wanted == wsMaximized ? SC_MAXIMIZE : wanted == wsMinimized ? SC_MINIMIZE : SC_RESTORE;
    TMessage m{WM_SYSCOMMAND, cmd, 0, 0};
    TControlLifeGuard guard(FForm);
    WM().Dispatch(FForm, m);
    if (!guard.Alive() || !FNative) return;
    // The form refused or changed the command: the native window follows the form.
    if (FForm->WindowState() != wanted) {
      switch (FForm->WindowState()) {
        case wsMaximized:
          FNative->Maximize();
          break;
        case wsMinimized:
          FNative->Minimize();
          break;
        default:
          FNative->Restore();
          break;
      }
    }
  }
  void ScaleChanged() override {
    GuardedCall([&] {
      SurfaceOutgrown();
      FForm->Invalidate();
    });
  }
  void CloseRequested() override {
    TMessage m{WM_SYSCOMMAND, SC_CLOSE, 0, 0};
    WM().Dispatch(FForm, m);
  }
  IAccessibleNode* AccessibleRoot() override { return FForm->AccessibleNode(); }
  void FocusEnteredByKey(bool forward) override {
    GuardedCall([&] { FForm->FocusEnteredFromNativeView(forward); });
  }

  TCustomForm* FForm;
  std::unique_ptr<INativeWindow> FNative;
  // Larger factors are drawn at this one (and enlarged by the native window).
  static constexpr int MaxScale = 8;
  TCairoSurfaceRef FSurface;
  bool FSurfaceOutgrown = false;
  TSize FSurfaceSize;
  int FSurfaceScale = 0;
  TRect FDirty;
  TRect FMaximizedBounds;
  bool FSyncing = false;
};

// ---------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;
  FColor = clBtnFace;
  FParentColor = false;
  FParentFont = false;
  FWidth = 320;
  FHeight = 240;
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TCustomForm::~TCustomForm() {
  if (!TornDown()) TCustomForm::BeforeDestruction();
}

void TCustomForm::BeforeDestruction() {
  if (TornDown()) return;
  Destroying();
  WM().FormDestroyed(this);
  auto& shown = Shown();
  shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
  TWinControl::BeforeDestruction();
  FWindow.reset();
}

INativeWindow* TCustomForm::NativeWindow() const { return FWindow ? FWindow->FNative.get() : nullptr; }
cairo_surface_t* TCustomForm::Surface() const { return FWindow ? FWindow->Surface() : nullptr; }

void TCustomForm::InvalidateArea(const TRect& r) {
  if (FWindow) FWindow->Invalidate(r);
}

void TCustomForm::PaintInvalid() {
  if (FWindow) FWindow->Paint();
}

void TCustomForm::ReadFormDescription(const String& resourceName) { ReadComponentResource(this, resourceName); }

void TCustomForm::CreateHandle() {
  // The native window comes first: the children's windows (a web view) are made inside it.
  if (!FWindow) {
    FWindow = std::make_unique<TFormWindow>(this);
    FWindow->Create();
    Shown().push_back(this);
    FWindow->FNative->SetTitle(Text());
    Screen->WatchMonitors();
  }
  TWinControl::CreateHandle();
}

void TCustomForm::SetVisible(bool v) {
  if (!v) {
    // The keyboard leaves with the window; the active control stays for the next showing.
    Activate(false);
    TWinControl::SetVisible(false);
    if (NativeWindow()) NativeWindow()->Hide();
    return;
  }
  // The window may exist before it is first shown (a child asked for it).
  const bool first = !std::exchange(FEverShown, true);
  HandleNeeded();
  if (first) {
    // Placement happens once, when the form is first shown.
    TRect normal = BoundsRect();
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
        (FPosition == poMainFormCenter &&
         (!Application || Application->MainForm() == this || !Application->MainForm()))) {
      // Centred in the primary monitor's work area, where the desktop puts a program's first
      // window, and wholly on that monitor.
      const TRect area = Screen->PrimaryMonitor()->WorkareaRect();
      normal = KeptInside(CenteredIn({FWidth, FHeight}, area), area);
      SetBounds(normal.Left, normal.Top, FWidth, FHeight);  // a form shown maximized keeps it as its restore bounds
    }
    FNormalBounds = normal;
    FWindow->FNative->SetBounds(normal);
  }
  if (!FVisible) {
    FVisible = true;
    Perform(CM_VISIBLECHANGED, 1, 0);
  }
  FWindow->FNative->Show();
  if (FWindowState == wsMaximized) FWindow->FNative->Maximize();
  if (OnShow && first) OnShow(this);
  // Showing a form activates it at once, as the system does: its first control has the focus
  // before anything the loop runs next (the native focus event confirms it later).
  if (first) Activate(true);
  Invalidate();
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Bounds set while the window is maximized or minimized are where a restore brings it; the
  // window keeps its place until then. The window manager's own reports and the moves of a state
  // change itself do move it.
  if (FWindow && FWindowState != wsNormal && !FWindow->FSyncing && !FChangingState) {
    FNormalBounds = Bounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomForm::BoundsChanged(const TRect& oldBounds) {
  bool sized = oldBounds.Width() != FWidth || oldBounds.Height() != FHeight;
  if (FWindow) {
    if (sized) FWindow->SurfaceOutgrown();
    if (!FWindow->FSyncing && FWindowState == wsNormal) FWindow->FNative->SetBounds(BoundsRect());
  }
  if (FWindowState == wsNormal && FWindow) FNormalBounds = BoundsRect();
  // A form's children are anchored and aligned through WM_SIZE and Resizing.
  if (sized) {
    AnchorChildren(oldBounds.Width(), oldBounds.Height());
    if (FComponentState.Contains(csLoading)) {
      FAlignPending = true;
    } else if (!FChangingState) {
      WPARAM kind = FWindowState == wsMaximized   ? SIZE_MAXIMIZED
                    : FWindowState == wsMinimized ? SIZE_MINIMIZED
                                                  : SIZE_RESTORED;
      Perform(WM_SIZE, kind, MakeLParam(FWidth, FHeight));
    }
    Resize();
  }
  Invalidate();
}

TPoint TCustomForm::ClientOrigin() const { return {FLeft, FTop}; }

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      WMSize(Message);
      return;
    case CM_RELEASE:
      Free();
      return;
    case WM_SETTEXT:
      TWinControl::WndProc(Message);
      if (NativeWindow()) NativeWindow()->SetTitle(FText);
      return;
    case CM_DIALOGKEY:
      CMDialogKey(Message);
      return;
    case CM_FOCUSOWNDRAWING:
      if (FKeysInNativeView && !FActive && NativeWindow() &&
          (FActiveGraphic || !FActiveControl || !FActiveControl->HostsNativeView()))
        NativeWindow()->FocusDrawing();
      return;
    case CM_FOCUSHOLDERGONE:
      CMFocusHolderGone();
      return;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // Keys reach the form's window while a graphic control holds the focus: dialog keys
      // first, then the control.
      if (FActiveGraphic) {
        if (Message.Msg == WM_KEYDOWN && DialogKey(Message)) return;
        TControlLifeGuard guard(FActiveGraphic);
        guard.Control()->WndProc(Message);
        if (!guard.Alive() || Message.Result) return;
      }
      TWinControl::WndProc(Message);
      return;
    default:
      TWinControl::WndProc(Message);
  }
}

void TCustomForm::CMDialogKey(TMessage& Message) {
  if (Word(Message.WParam) != VK_TAB) return;
  const bool back = TShiftState::FromBits(uint64_t(Message.LParam)).Contains(ssShift);
  SelectNext(FocusedControl(), !back);
  Message.Result = 1;
}

void TCustomForm::SelectNext(TControl* CurControl, bool GoForward) {
  if (TControl* next = FindNextControl(CurControl, GoForward, true)) FocusControl(next);
}

void TCustomForm::FocusEnteredFromNativeView(bool GoForward) {
  // The view the focus left: the one that hosts a native view and shows.
  TControl* from = nullptr;
  std::function<void(TWinControl*)> find = [&](TWinControl* parent) {
    for (TControl* c : parent->TabList()) {
      auto* w = dynamic_cast<TWinControl*>(c);
      if (!w || from) continue;
      if (w->HostsNativeView() && w->ShowingOnScreen())
        from = w;
      else
        find(w);
    }
  };
  find(this);
  if (!from) return;
  TControl* next = FindNextControl(from, GoForward, true);
  if (!next || next == from) return;
  if (auto* w = dynamic_cast<TWinControl*>(next))
    SetActiveControl(w);
  else
    SetActiveGraphic(next);
}

void TCustomForm::FocusControl(TControl* control) {
  if (!control) return;
  if (control->GetParentForm() != this) throw EInvalidOperation(u"The control is not on this form");
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    if (w != this) SetActiveControl(w);
    return;
  }
  SetActiveGraphic(control);
}

void TCustomForm::SetActiveGraphic(TControl* control) {
  if (control == FActiveGraphic) return;
  // The windowed control that had the focus loses it; the form's window takes the keys.
  if (control && FFocusedControl) SetFocusedControl(nullptr);
  TControl* old = FActiveGraphic;
  FActiveGraphic = control;
  if (control && FActive && WM().FocusWindow()) WM().SetFocusWindow(nullptr);
  TControlLifeGuard oldGuard(old);
  TControlLifeGuard newGuard(control);
  if (old && oldGuard.Alive()) {
    TMessage m{CM_EXIT, 0, 0, 0};
    WM().Dispatch(old, m);
  }
  if (control && newGuard.Alive() && FActiveGraphic == control) {
    TMessage m{CM_ENTER, 0, 0, 0};
    WM().Dispatch(control, m);
    if (FActive && newGuard.Alive() && FActiveGraphic == control) AnnounceFocus(control);
  }
  if (control && !FActive) TakeKeysFromNativeView();
}

void TCustomForm::TakeKeysFromNativeView() {
  if (FKeysInNativeView) WM().PostMessage(this, CM_FOCUSOWNDRAWING, 0, 0);
}

void TCustomForm::FocusHolderGone(TControl* control) {
  auto inside = [control](TControl* c) {
    for (; c; c = c->Parent())
      if (c == control) return true;
    return false;
  };
  if (!inside(FocusedControl())) return;
  if (!FGoneHolder) WM().PostMessage(this, CM_FOCUSHOLDERGONE, 0, 0);
  FGoneHolder = control;
  FGoneHolderBounds = control->BoundsRect();
}

void TCustomForm::CMFocusHolderGone() {
  TControl* gone = FGoneHolder;
  FGoneHolder = nullptr;
  if (!gone) return;
  // Someone else already put the focus where it belongs.
  if (TControl* now = FocusedControl(); now && now != gone && now->CanFocus()) return;
  if (gone->CanFocus()) return;  // shown again meanwhile
  TControl* next = nullptr;
  if (TWinControl* parent = gone->Parent()) {
    for (TControl* c : parent->TabList())
      if (c != gone && c->TabStop() && c->CanFocus() && c->BoundsRect() == FGoneHolderBounds) next = c;
  }
  if (!next) next = FindNextControl(gone, true, true);
  if (next) {
    FocusControl(next);
  } else {
    SetActiveGraphic(nullptr);
    SetFocusedControl(nullptr);
  }
}

void TCustomForm::SetFocusColor(TColor v) {
  if (FFocusColor == v) return;
  FFocusColor = v;
  if (FActiveGraphic) FActiveGraphic->Invalidate();
}

void TCustomForm::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SYSCOMMAND:
      WMSysCommand(Message);
      return;
    case WM_NCHITTEST:
      Message.Result = HTCLIENT;
      return;
    case WM_CLOSE:
      Close();
      return;
    default:
      TWinControl::DefaultHandler(Message);
  }
}

void TCustomForm::WMSize(TMessage& Message) {
  if (FComponentState.Contains(csDestroying)) return;
  switch (Message.WParam) {
    case SIZE_MINIMIZED:
      Resizing(wsMinimized);
      break;
    case SIZE_MAXIMIZED:
      Resizing(wsMaximized);
      break;
    default:
      Resizing(wsNormal);
      break;
  }
}

void TCustomForm::Resizing(TWindowState State) {
  FWindowState = State;
  if (State != wsMinimized) Realign();
}

void TCustomForm::WMSysCommand(TMessage& Message) {
  Cardinal cmd = Cardinal(Message.WParam) & 0xFFF0;
  Message.Result = 0;
  switch (cmd) {
    case SC_MAXIMIZE:
      ApplyWindowState(wsMaximized);
      break;
    case SC_MINIMIZE:
      ApplyWindowState(wsMinimized);
      break;
    case SC_RESTORE:
      ApplyWindowState(FWindowState == wsMinimized && FPreMinimizeState == wsMaximized ? wsMaximized : wsNormal);
      break;
    case SC_CLOSE:
      Close();
      break;
    case SC_MOVE:
      if (NativeWindow()) NativeWindow()->BeginMoveDrag();
      break;
    case SC_SIZE: {
      // The low bits name the edge, as WMSZ_LEFT (1) .. WMSZ_BOTTOMRIGHT (8) do.
      static const TResizeEdge edges[] = {TResizeEdge::Left,       TResizeEdge::Right,      TResizeEdge::Top,
                                          TResizeEdge::TopLeft,    TResizeEdge::TopRight,   TResizeEdge::Bottom,
                                          TResizeEdge::BottomLeft, TResizeEdge::BottomRight};
      Cardinal edge = Cardinal(Message.WParam) & 0xF;
      if (NativeWindow() && edge >= 1 && edge <= 8 && !Zoomed()) NativeWindow()->BeginResizeDrag(edges[edge - 1]);
      break;
    }
    default:
      break;
  }
}

void TCustomForm::SetWindowState(TWindowState v) {
  if (v == FWindowState) return;
  if (!FWindow) {
    FWindowState = v;
    return;
  }
  ApplyWindowState(v);
}

void TCustomForm::ApplyWindowState(TWindowState state) {
  if (!FWindow) {
    FWindowState = state;
    return;
  }
  INativeWindow* native = FWindow->FNative.get();
  switch (state) {
    case wsMaximized: {
      if (FWindowState == wsNormal) FNormalBounds = BoundsRect();
      FWindowState = wsMaximized;
      native->Maximize();
      // The window fills the work area of its monitor, unless the window manager showed a
      // maximized size of its own on that monitor before.
      TMonitor* monitor = Screen->MonitorFromRect(FNormalBounds.IsEmpty() ? BoundsRect() : FNormalBounds);
      const TRect& known = FWindow->FMaximizedBounds;
      MoveForState(!known.IsEmpty() && Screen->MonitorFromRect(known) == monitor ? known : monitor->WorkareaRect());
      Perform(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(FWidth, FHeight));
      Invalidate();
      break;
    }
    case wsMinimized:
      FPreMinimizeState = FWindowState;
      FWindowState = wsMinimized;
      native->Minimize();
      Perform(WM_SIZE, SIZE_MINIMIZED, MakeLParam(FWidth, FHeight));
      break;
    case wsNormal: {
      FWindowState = wsNormal;
      native->Restore();
      if (!FNormalBounds.IsEmpty()) MoveForState(FNormalBounds);
      native->SetBounds(BoundsRect());
      Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(FWidth, FHeight));
      Invalidate();
      break;
    }
  }
}

TRect TCustomForm::WindowRect() const {
  return FWindowState == wsMinimized && !FNormalBounds.IsEmpty() ? FNormalBounds : BoundsRect();
}

TMonitor* TCustomForm::Monitor() const { return Screen->MonitorFromRect(WindowRect()); }

void TCustomForm::BringOntoMonitor() {
  if (!FWindow) return;
  if (FWindowState != wsNormal && !FNormalBounds.IsEmpty() && !Screen->Shows(FNormalBounds))
    FNormalBounds = KeptInside(FNormalBounds, Screen->MonitorFromRect(FNormalBounds)->WorkareaRect());
  if (FWindowState == wsMinimized || Screen->Shows(BoundsRect())) return;
  TMonitor* monitor = Screen->MonitorFromRect(BoundsRect());
  if (FWindowState == wsMaximized) {
    // The window manager maximizes it again on its new monitor; the layer knows it at once.
    FWindow->FMaximizedBounds = {};
    MoveForState(monitor->WorkareaRect());
    return;
  }
  const TRect moved = KeptInside(BoundsRect(), monitor->WorkareaRect());
  SetBounds(moved.Left, moved.Top, moved.Width(), moved.Height());
}

void TCustomForm::MoveForState(const TRect& bounds) {
  // The WM_SIZE of a state change is sent by the change itself, with its own kind.
  TScopedChange changingState(FChangingState, true);
  SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || FFormState.Contains(fsModal)) throw EInvalidOperation(u"Cannot make a visible window modal");
  TControlLifeGuard self(this);
  FModalResult = mrNone;
  FFormState.Include(fsModal);
  {
    TScopeExit modalEnds([&] {
      if (self.Alive()) FFormState.Exclude(fsModal);
    });
    Show();
    Backend().RunLoop(
        [&] { return !self.Alive() || FModalResult != mrNone || (Application && Application->Terminated()); });
  }
  if (!self.Alive()) return mrCancel;
  Hide();
  return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    Hide();
    return;
  }
  if (action == caFree) {
    Release();
    return;
  }
  Hide();
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Release() { WM().PostMessage(this, CM_RELEASE, 0, 0); }

void TCustomForm::Activate(bool active) {
  if (active == FActive) return;
  FActive = active;
  FKeysInNativeView = !active && FFocusedControl && FFocusedControl->HostsNativeView();
  if (!active) {
    // The active control stays; only the keyboard focus leaves the window.
    if (WM().FocusWindow() && WM().FocusWindow()->GetParentForm() == this) WM().SetFocusWindow(nullptr);
    if (FActiveGraphic) {
      FActiveGraphic->CancelKeyPress();
      FActiveGraphic->Invalidate();
    }
    return;
  }
  FFormState.Include(fsActivated);
  if (FActiveGraphic) {
    FActiveGraphic->Invalidate();  // its focus mark shows again
    AnnounceFocus(FActiveGraphic);
  } else if (!FActiveControl) {
    SelectFirst();
  } else if (FActiveControl == FFocusedControl) {
    WM().SetFocusWindow(FActiveControl);
  } else {
    SetFocusedControl(FActiveControl);
  }
}

void TCustomForm::SelectFirst() {
  // The first control in tab order, depth first, that can take the focus.
  if (TControl* first = FindNextControl(nullptr, true, true)) {
    if (auto* w = dynamic_cast<TWinControl*>(first))
      SetFocusedControl(w);
    else
      SetActiveGraphic(first);
  }
}

void TCustomForm::ControlRemoved(TControl* control) {
  auto inside = [control](TControl* c) {
    for (; c; c = c->Parent())
      if (c == control) return true;
    return false;
  };
  if (inside(FActiveControl)) FActiveControl = nullptr;
  if (inside(FFocusedControl)) FFocusedControl = nullptr;
  if (inside(FActiveGraphic)) FActiveGraphic = nullptr;
  if (inside(FGoneHolder)) FGoneHolder = nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control && control->GetParentForm() != this) throw EInvalidOperation(u"The control is not on this form");
  if (!FActive) {
    FActiveControl = control;
    if (control && !control->HostsNativeView()) TakeKeysFromNativeView();
    return;
  }
  SetFocusedControl(control);
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (control && FActiveGraphic) SetActiveGraphic(nullptr);
  FActiveControl = control;
  if (control == FFocusedControl) {
    if (FActive) WM().SetFocusWindow(control);
    return true;
  }
  TWinControl* old = FFocusedControl;
  FFocusedControl = control;
  if (FActive) WM().SetFocusWindow(control);
  TControlLifeGuard oldGuard(old);
  TControlLifeGuard newGuard(control);
  // Through the loop's dispatch: an exception from OnExit or OnEnter is shown, not thrown on.
  if (old && oldGuard.Alive()) {
    TMessage m{CM_EXIT, 0, 0, 0};
    WM().Dispatch(old, m);
  }
  if (control && newGuard.Alive() && FFocusedControl == control) {
    TMessage m{CM_ENTER, 0, 0, 0};
    WM().Dispatch(control, m);
  }
  return true;
}

bool TCustomForm::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"BorderStyle") {
    SetBorderStyle(TFormBorderStyle(Reader.ReadEnum({{u"bsNone", 0},
                                                     {u"bsSingle", 1},
                                                     {u"bsSizeable", 2},
                                                     {u"bsDialog", 3},
                                                     {u"bsToolWindow", 4},
                                                     {u"bsSizeToolWin", 5}})));
  } else if (Name == u"Position") {
    SetPosition(TPosition(Reader.ReadEnum({{u"poDesigned", 0},
                                           {u"poDefault", 1},
                                           {u"poDefaultPosOnly", 2},
                                           {u"poDefaultSizeOnly", 3},
                                           {u"poScreenCenter", 4},
                                           {u"poDesktopCenter", 5},
                                           {u"poMainFormCenter", 6},
                                           {u"poOwnerFormCenter", 7}})));
  } else if (Name == u"WindowState") {
    SetWindowState(TWindowState(Reader.ReadEnum({{u"wsNormal", 0}, {u"wsMinimized", 1}, {u"wsMaximized", 2}})));
  } else if (Name == u"KeyPreview") {
    SetKeyPreview(Reader.ReadBoolean());
  } else if (Name == u"FocusColor") {
    SetFocusColor(Reader.ReadColor());
  } else if (Name == u"OnClose") {
    OnClose = Reader.ReadMethod<TCloseEvent>();
  } else if (Name == u"OnCreate") {
    OnCreate = Reader.ReadMethod<TNotifyEvent>();
  } else if (Name == u"OnShow") {
    OnShow = Reader.ReadMethod<TNotifyEvent>();
  } else if (Name == u"Visible") {
    // A form is shown by Show or by the application: read hidden, as it is until then. Showing
    // it from its description is not supported.
    if (Reader.ReadBoolean()) Reader.Error(u"A form is shown by Show, not by Visible = True");
  } else {
    return TWinControl::ReadProperty(Name, Reader);
  }
  return true;
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  if (OnCreate) OnCreate(this);
}

TCustomForm* FormOfWindow(HWND wnd) { return wnd && wnd->Control ? wnd->Control->GetParentForm() : nullptr; }

// ---------------------------------------------------------------- TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  FExceptionHandler = WM().SetExceptionHandler([this](const std::exception& E) { HandleException(E); });
}
TApplication::~TApplication() = default;

void TApplication::Initialize() {
  // Nothing to start: the backend is installed by the program entry before the forms exist.
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
  if (!FMainForm) return;
  FTerminated = false;
  if (FShowMainForm) FMainForm->Show();
  Backend().RunLoop([this] { return FTerminated; });
}

void TApplication::ProcessMessages() { WM().ProcessPending(); }

void TApplication::HandleException(const std::exception& E) {
  if (auto* e = dynamic_cast<const Exception*>(&E))
    ShowException(e->Message());
  else
    ShowException(Utf8ToString(E.what()));
}

void TApplication::ShowException(const String& message) {
  String text = message;
  if (!text.empty() && text.back() > u'.') text += u'.';
  HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : nullptr;
  MessageBoxW(owner, text, FTitle, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------- TScreen

int TScreen::Width() const { return Backend().ScreenSize().cx; }
int TScreen::Height() const { return Backend().ScreenSize().cy; }

}  // namespace vcl
