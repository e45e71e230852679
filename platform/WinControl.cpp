// The windowed control: its window, its children and their order, alignment, focus and tab
// order, and the messages only a window gets (painting its children, the non-client frame).
#include <algorithm>
#include <climits>
#include <functional>

#include "platform/Accessibility.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/WindowManager.h"
#include "platform/Windows.h"

namespace vcl {

namespace {
// Shorthand for the single window manager that this file reports capture, hover, focus and invalid
// areas to.
TWindowManager& WM() { return TWindowManager::Instance(); }
}  // namespace

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Runs the teardown only if BeforeDestruction has not run yet, so a control deleted directly still
// frees its children and its window; the call is qualified because derived parts are already gone
// here.
TWinControl::~TWinControl() {
  if (!TornDown()) TWinControl::BeforeDestruction();
}

// Children go first, then this window's record, then TControl's own teardown; the TornDown check
// makes a second call do nothing.
void TWinControl::BeforeDestruction() {
  if (TornDown()) return;
  Destroying();
  // A window takes its child controls with it, whoever owns them.
  while (ControlCount() > 0) {
    // The last index is taken so the indexes stay valid as the list shrinks; windowed children,
    // listed after the plain ones, go first, and each is detached before it is freed, so it has no
    // parent when freed.
    TControl* c = Controls(ControlCount() - 1);
    RemoveControl(c);
    c->Free();
  }
  DestroyHandle();
  TControl::BeforeDestruction();
}

// One index runs over both lists, plain controls first and then windowed ones: with 2 plain and 3
// windowed children, index 3 is FWinControls[1]. Any index outside 0..ControlCount()-1 throws.
TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EInvalidOperation(u"Control index out of bounds");
  size_t i = size_t(index);
  return i < FControls.size() ? FControls[i] : FWinControls[i - FControls.size()];
}

// The child is filed by kind and joins the tab list if it is windowed or a tab stop. FParent is
// set before its font, colour and hint are taken from this window. A windowed child gets its
// window at once only if this window already has one; otherwise CreateHandle makes it later.
void TWinControl::InsertControl(TControl* AControl) {
  if (dynamic_cast<TWinControl*>(AControl))
    FWinControls.push_back(AControl);
  else
    FControls.push_back(AControl);
  if (dynamic_cast<TWinControl*>(AControl) || AControl->FTabStop) FTabList.push_back(AControl);
  AControl->FParent = this;
  AControl->ParentFontChanged();
  AControl->ParentColorChanged();
  if (AControl->FParentShowHint) AControl->FShowHint = FShowHint;
  AControl->UpdateAnchorRules();
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && HandleAllocated()) w->HandleNeeded();
  // Only an aligned child moves its siblings, so only then is a realign needed.
  if (AControl->FAlign != alNone) Realign();
  AControl->Invalidate();
}

// Does nothing for a control that is not a child of this window. The old area is invalidated while
// the child's bounds still map into this window, and the window manager drops any capture, hover
// or focus on it and on its children.
void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl->FParent != this) return;
  InvalidateRect(AControl->BoundsRect());
  if (TCustomForm* form = GetParentForm()) form->ControlRemoved(AControl);
  WM().ControlDestroyed(AControl);  // capture, hover and focus do not survive leaving the parent
  std::erase(FControls, AControl);
  std::erase(FWinControls, AControl);
  std::erase(FTabList, AControl);
  AControl->FParent = nullptr;
  if (AControl->FAlign != alNone) Realign();
}

// Walks up the parent chain, so the control itself counts as contained.
bool TWinControl::ContainsControl(TControl* Control) const {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

// Pos is in this window's client coordinates. Windowed children are tried before plain ones when
// allowed, each list from last to first, so the topmost wins. Example: Pos (15,12) and a child at
// (10,10) sized 20x20 gives (5,2) inside it, a hit. With AllLevels a windowed hit is searched
// again, with Pos moved into its client area by the difference of the two client origins, and a
// deeper match replaces it.
TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) const {
  auto hits = [&](TControl* c) {
    TPoint p{Pos.X - c->FLeft, Pos.Y - c->FTop};
    return c->FVisible && (c->FEnabled || AllowDisabled) && p.X >= 0 && p.Y >= 0 && p.X < c->FWidth && p.Y < c->FHeight;
  };
  TControl* result = nullptr;
  if (AllowWinControls)
    for (auto it = FWinControls.rbegin(); it != FWinControls.rend() && !result; ++it)
      if (hits(*it)) result = *it;
  if (!result)
    for (auto it = FControls.rbegin(); it != FControls.rend() && !result; ++it)
      if (hits(*it)) result = *it;
  if (AllLevels) {
    if (auto* w = dynamic_cast<TWinControl*>(result)) {
      TPoint origin = w->ClientOrigin(), mine = ClientOrigin();
      TPoint inner{Pos.X - (origin.X - mine.X), Pos.Y - (origin.Y - mine.Y)};
      if (TControl* deeper = w->ControlAtPos(inner, AllowDisabled, AllowWinControls, true)) result = deeper;
    }
  }
  return result;
}

HWND TWinControl::Handle() {
  // The window is made on first use.
  if (!FHandle) CreateHandle();
  return FHandle;
}

// Base style for a child window, with tab-stop and disabled bits from the control's current state
// and its bounds in the parent; CreateHandle reads whatever the call leaves here.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Style = WS_CHILD | WS_VISIBLE;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  // A child's window lives in its parent's: the parent's is made first, and makes the windows of
  // its children (this one among them) as it is made.
  if (TWinControl* parent = FParent; parent && !parent->HandleAllocated()) {
    parent->HandleNeeded();
    // Making the parent's window also made the windows of its children, this one among them, so a
    // second one must not be made.
    if (FHandle) return;
  }
  TCreateParams params;
  CreateParams(params);
  // The window record belongs to this control; DestroyHandle deletes it.
  FHandle = new TWindowRecord{this, params.Style, params.ExStyle, true};
  // This needs FHandle set: without a window the frame is taken as zero.
  RecalcNonClient();
  // The children's windows come after this one, so each child's parent check in CreateHandle finds
  // a window already made.
  for (TControl* c : FWinControls) static_cast<TWinControl*>(c)->HandleNeeded();
  Invalidate();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Windows of windowed children go before this window's record is deleted.
  for (TControl* c : FWinControls) static_cast<TWinControl*>(c)->DestroyHandle();
  delete FHandle;
  FHandle = nullptr;
}

// Asks the window's own WM_NCCALCSIZE handler how much of the bounds is frame: it passes the full
// rectangle and reads back the client rectangle. Example: 200x100 bounds shrunk to {2,2,198,98}
// give a 2-pixel frame on each side. With no window the frame is zero. The frame is then marked
// for repainting.
void TWinControl::RecalcNonClient() {
  if (!FHandle) {
    FNonClient = {};
    return;
  }
  NCCALCSIZE_PARAMS params;
  params.rgrc[0] = {0, 0, FWidth, FHeight};
  params.rgrc[1] = params.rgrc[0];
  params.rgrc[2] = params.rgrc[0];
  Perform(WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params));
  const TRect& r = params.rgrc[0];
  FNonClient = {r.Left, r.Top, FWidth - r.Right, FHeight - r.Bottom};
  FHandle->FrameDirty = true;
}

// Bounds minus frame, clamped so that a frame wider than the control gives an empty area rather
// than a negative one.
TRect TWinControl::ClientRect() const {
  return {0, 0, std::max(0, FWidth - FNonClient.Left - FNonClient.Right),
          std::max(0, FHeight - FNonClient.Top - FNonClient.Bottom)};
}

// Adds each ancestor's position and frame offsets, up to the outermost control, whose own position
// is included too.
TPoint TWinControl::ClientOrigin() const {
  if (!FParent) return {FLeft + FNonClient.Left, FTop + FNonClient.Top};
  TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft + FNonClient.Left, p.Y + FTop + FNonClient.Top};
}

// The whole window, frame included, in form coordinates: the client origin in the form, moved back
// by the left and top frame, then the full bounds size.
TRect TWinControl::WindowRectInForm() const {
  TPoint c = ClientToForm({0, 0});
  return {c.X - FNonClient.Left, c.Y - FNonClient.Top, c.X - FNonClient.Left + FWidth, c.Y - FNonClient.Top + FHeight};
}

// Needs a parent form, and this control and every ancestor visible and enabled; it checks the
// Visible flags, not whether the window is on screen.
bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm();
  if (!form) return false;
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

// Focus goes through the form's active control; focusing the form itself does nothing, and a
// control that cannot take the focus raises an error.
void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm();
  if (!form) throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
  if (form == this) return;
  if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  form->SetActiveControl(this);
}

bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm();
  // Holding the window manager's focus is not enough: the form must also be active.
  return WM().FocusWindow() == this && form && form->Active();
}

// Flattens the tab tree depth first, going into a windowed control only if it is visible and
// enabled, then steps around the list from CurControl, wrapping at the ends. An unknown CurControl
// starts at n-1 going forward (so step 1 reaches index 0) or at 0 going back (so step 1 reaches
// n-1).
TControl* TWinControl::FindNextControl(TControl* CurControl, bool GoForward, bool CheckTabStop) const {
  // Every control of this window's tab tree, depth first in tab order.
  std::vector<TControl*> order;
  std::function<void(const TWinControl*)> collect = [&](const TWinControl* parent) {
    for (TControl* c : parent->FTabList) {
      order.push_back(c);
      if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible() && w->Enabled()) collect(w);
    }
  };
  collect(this);
  if (order.empty()) return nullptr;
  const auto n = int(order.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (order[size_t(i)] == CurControl) start = i;
  if (start < 0) start = GoForward ? n - 1 : 0;
  for (int step = 1; step <= n; ++step) {
    int i = GoForward ? (start + step) % n : (start - step + n) % n;
    TControl* c = order[size_t(i)];
    // CurControl itself is tried only on the last step, after every other control failed, so a
    // lone focusable control can get the focus back.
    if (c == CurControl && step < n) continue;
    if (!c->CanFocus() || !c->ShowingOnScreen()) continue;
    if (CheckTabStop && !c->TabStop()) continue;
    // A window that holds focusable children passes the focus on to them.
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->TabStop()) continue;
    return c;
  }
  return nullptr;
}

// Runs only if some child has a tab order read from the stream. Example: orders {2, none, 0} sort
// to third, first, second. The loaded orders are set back to -1, so a later call leaves the list
// as it is.
void TWinControl::FixupTabList() {
  bool any = false;
  for (TControl* c : FTabList) any = any || c->FLoadedTabOrder >= 0;
  if (!any) return;
  // Stored orders first, by their value; the others after them in creation order.
  std::stable_sort(FTabList.begin(), FTabList.end(), [](const TControl* a, const TControl* b) {
    auto key = [](const TControl* c) { return c->FLoadedTabOrder >= 0 ? c->FLoadedTabOrder : INT_MAX; };
    return key(a) < key(b);
  });
  for (TControl* c : FTabList) c->FLoadedTabOrder = -1;
}

// Only Tab without Ctrl or Alt counts. The control is first asked through WM_GETDLGCODE whether it
// wants Tab itself; if not, the form gets CM_DIALOGKEY, and a nonzero result means the form used
// the key.
bool TWinControl::DialogKey(TMessage& Message) {
  const Word key = Word(Message.WParam);
  if (key != VK_TAB) return false;
  const TShiftState shift = TShiftState::FromBits(uint64_t(Message.LParam));
  if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) return false;
  TMessage code{WM_GETDLGCODE, 0, 0, 0};
  WndProc(code);
  if (code.Result & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return false;
  TCustomForm* form = GetParentForm();
  if (!form) return false;
  return form->Perform(CM_DIALOGKEY, key, Message.LParam) != 0;
}

// Raises the event; a handler that sets Key to 0 marks the key as used, and WndProc reads it back.
void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(Char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// Sends a mouse message on to a plain child: the capture control if it is a direct child here, or
// else the enabled, visible child under the point. The point is moved into the child's coordinates
// by its position. Returns false when another window holds the capture, when this window holds it,
// or when the target is windowed, and then this window handles the message itself.
bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* target = nullptr;
  TControl* capture = GetCaptureControl();
  TWMMouse m{Message};
  if (capture && capture != this) {
    if (capture->FParent != this) return false;
    target = capture;
  } else if (!capture) {
    target = ControlAtPos(m.Pos(), false);
  }
  if (!target || dynamic_cast<TWinControl*>(target)) return false;
  TPoint p{m.XPos() - target->FLeft, m.YPos() - target->FTop};
  target->Perform(Message.Msg, Message.WParam, MakeLParam(p.X, p.Y));
  return true;
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      if (IsControlMouseMsg(Message)) return;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (DialogKey(Message)) {
        Message.WParam = 0;  // used up: a native view that forwarded it does not act on it too
        return;
      }
      Word key = Word(Message.WParam);
      const TShiftState shift = TShiftState::FromBits(uint64_t(Message.LParam));
      TCustomForm* form = GetParentForm();
      // A form that previews keys sees each first; the control sees it unless the form took it
      // (a key that came with no code of its own still reaches the control).
      const Word sent = key;
      if (form && form != this && form->KeyPreview()) static_cast<TWinControl*>(form)->KeyDown(key, shift);
      if (key != 0 || sent == 0) KeyDown(key, shift);
      // The handlers' changes go back into the message, so the sender can see whether the key was
      // used.
      Message.WParam = key;
      // A key set to 0 is used up and gets no default handling.
      if (key == 0) return;
      DefaultHandler(Message);
      return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      Word key = Word(Message.WParam);
      KeyUp(key, TShiftState::FromBits(uint64_t(Message.LParam)));
      Message.WParam = key;
      if (key == 0) return;
      DefaultHandler(Message);
      return;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
      Char key = Char(Message.WParam);
      KeyPress(key);
      Message.WParam = key;
      if (key == 0) return;
      DefaultHandler(Message);
      return;
    }
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case WM_PAINT:
      PaintHandler(Message);
      return;
    case CM_FONTCHANGED:
      TControl::WndProc(Message);
      // This window handles the change first; then children that take their parent's font follow
      // it.
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->ParentFontChanged();
      return;
    case CM_COLORCHANGED:
      TControl::WndProc(Message);
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->ParentColorChanged();
      return;
    case CM_ENABLEDCHANGED:
      // Keeps the window's style in step with the Enabled property; without a window there is
      // nothing to change.
      if (FHandle) {
        if (FEnabled)
          FHandle->Style &= ~WS_DISABLED;
        else
          FHandle->Style |= WS_DISABLED;
      }
      break;
    default:
      break;
  }
  TControl::WndProc(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      // Leaving params.rgrc[0] as it was passed is what gives RecalcNonClient a frame of zero.
      Message.Result = 0;
      return;  // no frame: the client area is the window
    case WM_NCPAINT:
      Message.Result = 0;
      return;
    default:
      TControl::DefaultHandler(Message);
  }
}

// Marks the part of the client area still visible on the form as dirty: the client rectangle in
// form coordinates, cut by each ancestor's client area. Example: a 50x20 client at form x 90
// inside a parent whose client spans x 0..100 is cut to x 90..100. Nothing is marked without a
// form, when hidden, or when nothing is left.
void TWinControl::Invalidate() {
  TCustomForm* form = GetParentForm();
  if (!form) return;
  if (form == this) {
    WM().InvalidateForm(form, ClientRect());
    return;
  }
  // The client area only: the frame is repainted when it is asked for (RDW_FRAME) or when
  // what lies under it is repainted.
  TPoint origin = ClientToForm({0, 0});
  TRect r = ClientRect().Offset(origin.X, origin.Y);
  for (TWinControl* p = FParent; p; p = p->FParent) {
    TPoint po = p->ClientToForm({0, 0});
    r = IntersectRect(r, p->ClientRect().Offset(po.X, po.Y));
  }
  if (!r.IsEmpty() && FVisible) WM().InvalidateForm(form, r);
}

// WParam carries the device context. The clip area is filled with the control's colour, and the
// canvas lets go of the context before the plain children draw on it.
void TWinControl::PaintHandler(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (!dc) return;
  TRect clip = DeviceContextClip(dc);
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Brush()->SetColor(FColor);
  canvas.FillRect(clip);
  canvas.SetHandle(nullptr);
  PaintControls(dc, clip);
}

// Each visible plain child gets its own context, placed at its position and clipped to the part of
// clip it covers, in its own coordinates. Example: clip {0,0,100,100} and a 40x20 child at (80,90)
// give {80,90,100,100}, then {0,0,20,10} in the child.
void TWinControl::PaintControls(HDC DC, const TRect& clip) {
  TPoint origin = DeviceContextOrigin(DC);
  cairo_surface_t* surface = DeviceContextSurface(DC);
  // Copy the list: a paint handler may change the children, or free them, or this window.
  TControlLifeGuard self(this);
  std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    if (!self.Alive()) return;
    // A child removed by an earlier handler is skipped.
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    if (!c->FVisible) continue;
    TRect inChild = IntersectRect(clip, c->BoundsRect()).Offset(-c->FLeft, -c->FTop);
    if (inChild.IsEmpty()) continue;
    TDeviceContextScope childDC(surface, {origin.X + c->FLeft, origin.Y + c->FTop}, inChild);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(childDC.Handle()), 0);
  }
}

// Repaints this window and its windowed descendants inside a dirty form rectangle. The frame is
// painted first, when there is one and either it is marked dirty or the dirty area reaches past
// the client area. Then the client area gets WM_PAINT with a context cut to the dirty part, and
// then each windowed child gets the same cut area.
void TWinControl::PaintWindowTree(const TRect& dirty) {
  TCustomForm* form = GetParentForm();
  if (!form || !form->Surface() || !FVisible) return;
  TRect win = WindowRectInForm();
  TRect d = IntersectRect(dirty, win);
  if (d.IsEmpty()) return;
  cairo_surface_t* surface = form->Surface();
  TControlLifeGuard self(this);
  TRect client = ClientRect().Offset(win.Left + FNonClient.Left, win.Top + FNonClient.Top);
  bool hasFrame = FHandle && (FNonClient.Left || FNonClient.Top || FNonClient.Right || FNonClient.Bottom);
  // True when part of the dirty area lies outside the client area, that is, on the frame.
  bool frameTouched = IntersectRect(d, client) != d;
  if (hasFrame && (FHandle->FrameDirty || frameTouched)) {
    // Records this window and clip with the window manager for the frame paint; both are restored
    // when the scope ends.
    TWindowManager::TPaintScope scope(this, d);
    Perform(WM_NCPAINT, 1, 0);
    if (!self.Alive()) return;
    FHandle->FrameDirty = false;
  }
  TRect cd = IntersectRect(d, client);
  if (!cd.IsEmpty()) {
    {
      TDeviceContextScope dc(surface, {client.Left, client.Top}, cd.Offset(-client.Left, -client.Top));
      Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.Handle()), 0);
    }
    if (!self.Alive()) return;
    std::vector<TControl*> children = FWinControls;
    for (TControl* c : children) {
      if (!self.Alive()) return;
      if (std::find(FWinControls.begin(), FWinControls.end(), c) != FWinControls.end())
        static_cast<TWinControl*>(c)->PaintWindowTree(cd);
    }
  }
}

// The old client size uses the frame as it was; the frame is recomputed, only on a size change,
// before newClient is read. Old and new places are invalidated in the parent's client coordinates.
// Children are anchored and realigned only when the client size changed, so a move alone leaves
// them in place.
void TWinControl::BoundsChanged(const TRect& oldBounds) {
  AnnounceStructure(this);  // a window may cover or uncover others
  TRect oldClient{0, 0, std::max(0, oldBounds.Width() - FNonClient.Left - FNonClient.Right),
                  std::max(0, oldBounds.Height() - FNonClient.Top - FNonClient.Bottom)};
  if (FHandle && (oldBounds.Width() != FWidth || oldBounds.Height() != FHeight)) RecalcNonClient();
  TRect newClient = ClientRect();
  if (FParent) {
    // The window moved or changed size: its old and new place need painting, frame included.
    TCustomForm* form = GetParentForm();
    TPoint po = FParent->ClientToForm({0, 0});
    if (form) {
      WM().InvalidateForm(form, oldBounds.Offset(po.X, po.Y));
      WM().InvalidateForm(form, BoundsRect().Offset(po.X, po.Y));
    }
  }
  TControl::BoundsChanged(oldBounds);
  if (oldClient.Width() != newClient.Width() || oldClient.Height() != newClient.Height()) {
    AnchorChildren(oldClient.Width(), oldClient.Height());
    Realign();
  }
}

// While csAligning is set, a Realign caused by a child's move only marks itself pending; the
// Realign that BoundsChanged runs next does the work.
void TWinControl::AnchorChildren(int oldClientWidth, int oldClientHeight) {
  TRect client = ClientRect();
  FControlState.Include(TControlStateItem::csAligning);
  TScopeExit aligned([this] { FControlState.Exclude(TControlStateItem::csAligning); });
  for (int i = 0; i < ControlCount(); ++i)
    Controls(i)->AnchorToParent(oldClientWidth, oldClientHeight, client.Width(), client.Height());
}

void TWinControl::EnableAlign() {
  // When the last nested disable ends, a realign put off meanwhile runs.
  if (--FAlignLevel == 0 && FAlignPending) Realign();
}

// Deferred while aligning is disabled, while loading (Loaded realigns), or while an alignment
// runs, so one that a child's move sets off inside this one is not run nested.
void TWinControl::Realign() {
  if (FAlignLevel > 0 || FComponentState.Contains(csLoading) || FControlState.Contains(TControlStateItem::csAligning)) {
    FAlignPending = true;
    return;
  }
  FAlignPending = false;
  TRect r = ClientRect();
  FControlState.Include(TControlStateItem::csAligning);
  TScopeExit aligned([this] { FControlState.Exclude(TControlStateItem::csAligning); });
  AlignControls(nullptr, r);
}

// Lays out aligned children in passes (top, bottom, left, right, then client), each taking its
// space from Rect. Within a pass, controls keep their order by position. Example: Rect
// {0,0,300,200} and a 30-high top panel with no margins: the panel gets (0,0) sized 300x30,
// Rect.Top becomes 30, and an alClient control then gets (0,30) sized 300x170.
void TWinControl::AlignControls(TControl*, TRect& Rect) {
  static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign align : order) {
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      // Hidden controls take no space.
      if (c->FAlign == align && c->FVisible) list.push_back(c);
    }
    std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        case alTop:
          return a->FTop < b->FTop;
        case alBottom:
          return a->FTop + a->FHeight > b->FTop + b->FHeight;
        case alLeft:
          return a->FLeft < b->FLeft;
        case alRight:
          return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
        default:
          return false;
      }
    });
    for (TControl* c : list) {
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (c->FAlignWithMargins) {
        ml = c->FMargins->Left();
        mt = c->FMargins->Top();
        mr = c->FMargins->Right();
        mb = c->FMargins->Bottom();
      }
      int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
      switch (align) {
        case alTop:
          l = Rect.Left + ml;
          t = Rect.Top + mt;
          w = Rect.Width() - ml - mr;
          Rect.Top += h + mt + mb;
          break;
        case alBottom:
          l = Rect.Left + ml;
          t = Rect.Bottom - mb - h;
          w = Rect.Width() - ml - mr;
          Rect.Bottom -= h + mt + mb;
          break;
        case alLeft:
          l = Rect.Left + ml;
          t = Rect.Top + mt;
          h = Rect.Height() - mt - mb;
          Rect.Left += w + ml + mr;
          break;
        case alRight:
          l = Rect.Right - mr - w;
          t = Rect.Top + mt;
          h = Rect.Height() - mt - mb;
          Rect.Right -= w + ml + mr;
          break;
        case alClient:
          l = Rect.Left + ml;
          t = Rect.Top + mt;
          w = Rect.Width() - ml - mr;
          h = Rect.Height() - mt - mb;
          break;
        default:
          break;
      }
      c->SetBounds(l, t, w, h);
      // An auto-sized control may have kept another size: take the space it really took.
      if (align == alTop) Rect.Top += c->FHeight - h;
      if (align == alBottom) Rect.Bottom -= c->FHeight - h;
      if (align == alLeft) Rect.Left += c->FWidth - w;
      if (align == alRight) Rect.Right -= c->FWidth - w;
    }
  }
}

// Reads the key and focus events; other names go to TControl. Returns true when the name was
// handled.
bool TWinControl::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"OnEnter")
    OnEnter = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnExit")
    OnExit = Reader.ReadMethod<TNotifyEvent>();
  else if (Name == u"OnKeyDown")
    OnKeyDown = Reader.ReadMethod<TKeyEvent>();
  else if (Name == u"OnKeyPress")
    OnKeyPress = Reader.ReadMethod<TKeyPressEvent>();
  else if (Name == u"OnKeyUp")
    OnKeyUp = Reader.ReadMethod<TKeyEvent>();
  else
    return TControl::ReadProperty(Name, Reader);
  return true;
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // The tab order from the stream and the realign put off while loading are both applied once
  // loading ends.
  FixupTabList();
  Realign();
}

// Children with an accessible role that are on screen, in Controls order.
std::vector<TControl*> TWinControl::AccessibleChildren() const {
  std::vector<TControl*> list;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->AccessibleRole() != TAccessibleRole::None && c->ShowingOnScreen()) list.push_back(c);
  }
  return list;
}

}  // namespace vcl
