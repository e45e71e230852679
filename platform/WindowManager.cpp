/*
 * Keeps the state of the event loop in one instance reached through Instance(): a queue of posted
 * messages, input held back, timers, hover and hint, mouse capture and focus. The backend's input
 * (pointer, buttons, keys, input method) enters through methods that may first hold it back, then
 * find the target window by hit testing and dispatch messages through GuardedCall. ProcessPending
 * empties the queue, replays held input, and then paints, fires timers and updates hover, each
 * only while nothing new is queued. ControlDestroyed clears the pointers kept here to a control
 * that goes, so queued messages and state here no longer point at it.
 */
#include "platform/WindowManager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/Accessibility.h"
#include "platform/Forms.h"

namespace vcl {

TWindowManager& TWindowManager::Instance() {
  // Made on first use; every caller shares this one instance.
  static TWindowManager instance;
  return instance;
}

void InstallBackend(IBackend* backend) {
  SetBackend(backend);
  // The manager becomes the loop's sink, so the backend calls into it; a null backend is only set.
  if (backend) backend->SetLoopSink(&TWindowManager::Instance());
}

// ---------------------------------------------------------------- errors

TRegistration TWindowManager::SetExceptionHandler(std::function<void(const std::exception&)> handler) {
  // Only one handler at a time: a new one replaces the old, and the returned registration clears
  // whatever handler is set when it ends.
  FExceptionHandler = std::move(handler);
  return TRegistration([this] { FExceptionHandler = nullptr; });
}

void TWindowManager::HandleException(const std::exception& e) {
  if (FExceptionHandler)
    FExceptionHandler(e);
  else
    std::fprintf(stderr, "%s\n", e.what());
}

// ---------------------------------------------------------------- liveness

void TWindowManager::ControlDestroyed(TControl* control) {
  control->FLifetime.Renew();  // whoever watched it sees it gone
  // A hint on the control is cancelled, which also hides a tooltip already showing.
  if (FCapture == control) FCapture = nullptr;
  if (FMouseControl == control) FMouseControl = nullptr;
  if (FHintControl == control) CancelHint();
  if (FFocus == control) FFocus = nullptr;
  if (FPaintWindow == control) FPaintWindow = nullptr;
  // Queued messages keep their place, but with no target; Dispatch skips them.
  for (auto& posted : FQueue)
    if (posted.Target == control) posted.Target = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // Children go with their window.
    for (int i = 0; i < w->ControlCount(); ++i) ControlDestroyed(w->Controls(i));
  }
}

void TWindowManager::FormDestroyed(TCustomForm* form) {
  // Drops the form's pointer tracking, intent listeners and held input, then treats it as a
  // destroyed control, which reaches its children too.
  if (FPointerForm == form) FPointerForm = nullptr;
  RemoveIntentListeners(form);
  std::erase_if(FHeldInput, [form](const THeldInput& h) { return h.Form == form; });
  ControlDestroyed(form);
}

// ---------------------------------------------------------------- queue and loop

void TWindowManager::RequestProcessing() {
  if (!HasBackend()) return;
  // Repeated requests collapse into one backend request until ProcessPending clears the flag.
  if (FProcessingRequested) return;
  FProcessingRequested = true;
  Backend().RequestProcessing();
}

void TWindowManager::PostMessage(TControl* target, Cardinal msg, WPARAM wParam, LPARAM lParam) {
  FQueue.push_back({target, TMessage{msg, wParam, lParam, 0}});
  RequestProcessing();
}

void TWindowManager::Dispatch(TControl* target, TMessage& message) {
  // A message whose target was destroyed after posting has a null target and is dropped.
  if (!target) return;
  GuardedCall([&] { target->WndProc(message); });
}

void TWindowManager::ProcessPending() {
  // Cleared first, so a request made during this round reaches the backend again.
  FProcessingRequested = false;
  // Posted messages first, in order; the loop takes one at a time, so a handler that runs a
  // nested loop sees the rest processed there.
  while (!FQueue.empty()) {
    // Copied and popped before dispatch, so a handler that posts or runs a nested loop finds the
    // queue without it.
    TPosted posted = FQueue.front();
    FQueue.pop_front();
    Dispatch(posted.Target, posted.Message);
  }
  // Input held back during a step comes after what that step posted.
  ReplayHeldInput();
  // Then painting, then the timers: both only when nothing else is queued.
  if (FQueue.empty()) PaintPending();
  // FireDueTimers also stops as soon as a tick posts something.
  if (FQueue.empty()) FireDueTimers();
  if (FQueue.empty()) UpdateHover();
  // Whatever painting, timers or hover posted is handled in another round.
  if (!FQueue.empty()) RequestProcessing();
  ScheduleWakeUp();
}

// ---------------------------------------------------------------- input held back

TWindowManager::TInputHold::TInputHold() { ++Instance().FInputHolds; }

// When the last hold ends with input waiting, a round is requested, and that round replays it.
TWindowManager::TInputHold::~TInputHold() {
  TWindowManager& wm = Instance();
  if (--wm.FInputHolds == 0 && !wm.FHeldInput.empty()) wm.RequestProcessing();
}

// Returns false to let the input go on: once for the call a replay makes (the pass flag is used up
// by the exchange), or when nothing holds input and nothing waits. Otherwise the call is stored to
// run again later.
bool TWindowManager::HoldBack(TCustomForm* form, std::function<void()> replay) {
  if (std::exchange(FPassHeldInput, false)) return false;
  // Once something waits, later input queues behind it.
  if (FInputHolds == 0 && FHeldInput.empty()) return false;
  FHeldInput.push_back({form, std::move(replay)});
  return true;
}

void TWindowManager::ReplayHeldInput() {
  if (FReplayingInput) return;  // a nested loop inside a replayed input does not overtake it
  TScopedChange replaying(FReplayingInput, true);
  // A hold started by a replayed input stops the replay; the rest waits until the hold ends.
  while (FInputHolds == 0 && !FHeldInput.empty()) {
    THeldInput input = std::move(FHeldInput.front());
    FHeldInput.pop_front();
    TScopedChange pass(FPassHeldInput, true);
    input.Replay();
  }
}

// ---------------------------------------------------------------- timers

TRegistration TWindowManager::SetTimer(int intervalMs, std::function<void()> onTick) {
  // Intervals under 1 ms become 1.
  if (intervalMs < 1) intervalMs = 1;
  TTimerId id = FNextTimerId++;
  // Without a backend the first due time is just the interval.
  int64_t now = HasBackend() ? Backend().NowMs() : 0;
  FTimers.push_back({id, intervalMs, now + intervalMs, std::move(onTick)});
  ScheduleWakeUp();
  return TRegistration([this, id] { KillTimer(id); });
}

// An unknown id is ignored; the wake-up time is computed again either way.
void TWindowManager::KillTimer(TTimerId id) {
  auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const TTimer& t) { return t.Id == id; });
  if (it != FTimers.end()) FTimers.erase(it);
  ScheduleWakeUp();
}

// All due timers are found with one reading of the clock. Each fired timer's next due time is that
// reading plus its interval: with interval 100 and now 1030, the next is 1130. Returns whether any
// was due, even if a posted message stopped the loop before all fired.
bool TWindowManager::FireDueTimers() {
  if (!HasBackend() || FTimers.empty()) return false;
  int64_t now = Backend().NowMs();
  // Collect first: a tick may add or kill timers.
  std::vector<TTimerId> due;
  for (const TTimer& t : FTimers)
    if (t.Due <= now) due.push_back(t.Id);
  for (TTimerId id : due) {
    if (!FQueue.empty()) break;
    auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const TTimer& t) { return t.Id == id; });
    // An earlier tick may have killed this timer.
    if (it == FTimers.end()) continue;
    it->Due = now + it->Interval;
    std::function<void()> tick = it->OnTick;  // the tick may end its own timer
    GuardedCall(tick);
  }
  return !due.empty();
}

// Asks the backend to wake at the earliest due time: due 1500 and now 1200 give 300 ms; an overdue
// timer gives 0, and the delay is capped at 2^30 ms to fit an int. With no timers -1 is passed.
void TWindowManager::ScheduleWakeUp() {
  if (!HasBackend()) return;
  if (FTimers.empty()) {
    Backend().RequestWakeUp(-1);
    return;
  }
  int64_t next = FTimers.front().Due;
  for (const TTimer& t : FTimers) next = std::min(next, t.Due);
  int64_t delay = std::max<int64_t>(0, next - Backend().NowMs());
  Backend().RequestWakeUp(int(std::min<int64_t>(delay, 1 << 30)));
}

// ---------------------------------------------------------------- painting

void TWindowManager::InvalidateForm(TCustomForm* form, const TRect& formClientRect) {
  if (!form) return;
  // The area is recorded on the form; painting happens in a later round.
  form->InvalidateArea(formClientRect);
  RequestProcessing();
}

// Marks the frame dirty and invalidates the whole window, frame included, so PaintWindowTree
// repaints the frame; a control without a window is skipped.
void TWindowManager::InvalidateFrame(TWinControl* control) {
  if (!control->HandleAllocated()) return;
  control->FHandle->FrameDirty = true;
  if (TCustomForm* form = control->GetParentForm()) InvalidateForm(form, control->WindowRectInForm());
}

void TWindowManager::PaintPending() {
  // A copy: a paint handler may close or free a form.
  const std::vector<TCustomForm*> forms = TCustomForm::ShownForms();
  for (TCustomForm* form : forms) {
    const auto& shown = TCustomForm::ShownForms();
    if (std::find(shown.begin(), shown.end(), form) == shown.end()) continue;  // gone meanwhile
    GuardedCall([form] { form->PaintInvalid(); });
  }
}

TWindowManager::TPaintScope::TPaintScope(TWinControl* window, const TRect& formClip) {
  TWindowManager& wm = Instance();
  // The previous window and clip are saved and restored, so nested scopes unwind in order.
  FPrevWindow = wm.FPaintWindow;
  FPrevClip = wm.FPaintClip;
  wm.FPaintWindow = window;
  wm.FPaintClip = formClip;
}

TWindowManager::TPaintScope::~TPaintScope() {
  TWindowManager& wm = Instance();
  wm.FPaintWindow = FPrevWindow;
  wm.FPaintClip = FPrevClip;
}

// ---------------------------------------------------------------- capture, hover, hints

void TWindowManager::SetCaptureControl(TControl* control) { FCapture = control; }

// The control under the pointer, searched at every level and including disabled controls, or else
// the form; none when the pointer's form has no native window or is hidden. On a change the hint
// is cancelled, the old control gets a leave, the new one an enter, and a hint starts.
void TWindowManager::UpdateHover() {
  TControl* now = nullptr;
  if (FPointerForm && FPointerForm->NativeWindow() && FPointerForm->Visible()) {
    now = FPointerForm->ControlAtPos(FPointerPos, true, true, true);
    if (!now) now = FPointerForm;
  }
  // An unchanged control keeps its running hint timer.
  if (now == FMouseControl) return;
  TControl* old = FMouseControl;
  FMouseControl = now;
  CancelHint();
  if (old) {
    TMessage m{CM_MOUSELEAVE, 0, 0, 0};
    Dispatch(old, m);
  }
  // The leave handler may have moved things: enter only what is still under the pointer.
  if (now && FMouseControl == now) {
    TMessage m{CM_MOUSEENTER, 0, 0, 0};
    Dispatch(now, m);
  }
  if (FMouseControl == now && now) StartHint(now);
}

// Only controls with hint text and ShowHint get one. After HintPauseMs the tooltip shows 20 pixels
// below the pointer, but only if that control is still the one hovered; the timer resets itself,
// so it fires once.
void TWindowManager::StartHint(TControl* control) {
  if (!control || control->Hint().empty() || !control->ShowHint()) return;
  FHintControl = control;
  FHintTimer = SetTimer(HintPauseMs, [this] {
    FHintTimer.Reset();
    if (!FHintControl || FHintControl != FMouseControl || !FPointerForm || !FPointerForm->NativeWindow()) return;
    FPointerForm->NativeWindow()->ShowTooltip(FHintControl->Hint(), {FPointerPos.X, FPointerPos.Y + 20});
    FHintShowing = true;
  });
}

void TWindowManager::CancelHint() {
  FHintTimer.Reset();
  FHintControl = nullptr;
  // The tooltip is hidden only if one is showing.
  if (FHintShowing && FPointerForm && FPointerForm->NativeWindow()) FPointerForm->NativeWindow()->ShowTooltip({}, {});
  FHintShowing = false;
}

// ---------------------------------------------------------------- focus

void TWindowManager::SetFocusWindow(TWinControl* control) {
  // FFocus changes before the messages go out. WM_KILLFOCUS carries the new window and WM_SETFOCUS
  // the old one; if a handler moved the focus elsewhere meanwhile, the later steps are skipped.
  if (FFocus == control) return;
  TWinControl* old = FFocus;
  FFocus = control;
  if (old) {
    TMessage m{WM_KILLFOCUS, WPARAM(control), 0, 0};
    Dispatch(old, m);
  }
  if (control && FFocus == control) {
    TMessage m{WM_SETFOCUS, WPARAM(old), 0, 0};
    Dispatch(control, m);
    if (FFocus == control) AnnounceFocus(control);
  }
}

// ---------------------------------------------------------------- input

TWinControl* TWindowManager::WindowAt(TCustomForm* form, TPoint p) {
  // Goes down from the form, at each level into the topmost visible windowed child whose bounds
  // hold the point (children tried last to first), and returns the deepest window found. The point
  // is in form client coordinates.
  TWinControl* w = form;
  for (;;) {
    TPoint origin = w->ClientToForm({0, 0});
    TWinControl* next = nullptr;
    for (int i = w->ControlCount() - 1; i >= 0 && !next; --i) {
      auto* child = dynamic_cast<TWinControl*>(w->Controls(i));
      if (!child || !child->Visible()) continue;
      TRect r = child->BoundsRect().Offset(origin.X, origin.Y);
      if (r.Contains(p)) next = child;
    }
    if (!next) return w;
    w = next;
  }
}

void TWindowManager::SendMouse(TControl* target, Cardinal msg, TPoint formPoint, TShiftState shift) {
  // The form point goes to the screen and back into the target's client coordinates.
  TPoint p = target->ScreenToClient(target->GetParentForm()->ClientToScreen(formPoint));
  TMessage m{msg, ShiftStateToKeys(shift), MakeLParam(p.X, p.Y), 0};
  Dispatch(target, m);
}

// Cursors without a shape of their own give Default.
static TCursorShape ShapeOf(TCursor c) {
  switch (c) {
    case crIBeam:
      return TCursorShape::IBeam;
    case crHandPoint:
      return TCursorShape::HandPoint;
    case crSizeWE:
      return TCursorShape::SizeWE;
    case crSizeNS:
      return TCursorShape::SizeNS;
    case crSizeNWSE:
      return TCursorShape::SizeNWSE;
    case crSizeNESW:
      return TCursorShape::SizeNESW;
    case crSizeAll:
      return TCursorShape::SizeAll;
    case crHourGlass:
      return TCursorShape::Wait;
    case crArrow:
      return TCursorShape::Arrow;
    default:
      return TCursorShape::Default;
  }
}

// Resize edges get sizing shapes. In the client area the capture control, or the control under the
// point, is asked, walking up to the first one with a cursor other than crDefault. Anything else
// keeps the default shape.
void TWindowManager::UpdateCursor(TCustomForm* form, TWinControl* window, LRESULT hit, TPoint formPoint) {
  if (!form->NativeWindow()) return;
  TCursorShape shape = TCursorShape::Default;
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      shape = TCursorShape::SizeWE;
      break;
    case HTTOP:
    case HTBOTTOM:
      shape = TCursorShape::SizeNS;
      break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      shape = TCursorShape::SizeNWSE;
      break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      shape = TCursorShape::SizeNESW;
      break;
    case HTCLIENT: {
      TControl* c = FCapture ? FCapture : form->ControlAtPos(formPoint, true, true, true);
      if (!c) c = form;
      while (c && c->Cursor() == crDefault) c = c->Parent();
      if (c) shape = ShapeOf(c->Cursor());
      break;
    }
    default:
      break;
  }
  form->NativeWindow()->SetCursor(shape);
}

static LRESULT HitTest(TWinControl* window, TCustomForm* form, TPoint formPoint) {
  TPoint screen = form->ClientToScreen(formPoint);
  if (window != form) {
    // The top-level window's resize zones are its frame: they hold over its child windows too
    // (a web view that fills the window leaves its edges draggable).
    TMessage frame{WM_NCHITTEST, 0, MakeLParam(screen.X, screen.Y), 0};
    TWindowManager::Instance().Dispatch(form, frame);
    if (ResizeEdgeOfHitTest(frame.Result)) return frame.Result;
  }
  // Without a resize edge the window's own hit test decides.
  TMessage m{WM_NCHITTEST, 0, MakeLParam(screen.X, screen.Y), 0};
  TWindowManager::Instance().Dispatch(window, m);
  return m.Result;
}

LRESULT TWindowManager::HitTestAt(TCustomForm* form, TPoint client) {
  return HitTest(WindowAt(form, client), form, client);
}

// With a capture the move goes to the capturing window, or to a plain control's parent, which
// routes it on to the plain control. Otherwise the deepest window gets it only when the point is
// in its client area.
void TWindowManager::PointerMotion(TCustomForm* form, TPoint client, TShiftState shift) {
  if (HoldBack(form, [=, this] { PointerMotion(form, client, shift); })) return;
  FPointerForm = form;
  FPointerPos = client;
  if (FCapture) {
    if (auto* w = dynamic_cast<TWinControl*>(FCapture))
      SendMouse(w, WM_MOUSEMOVE, client, shift);
    else if (FCapture->Parent())
      SendMouse(FCapture->Parent(), WM_MOUSEMOVE, client, shift);
    // A move handler may have moved the pointer to another form.
    if (FPointerForm == form) UpdateCursor(form, nullptr, HTCLIENT, client);
  } else {
    TWinControl* w = WindowAt(form, client);
    LRESULT hit = HitTest(w, form, client);
    if (hit == HTCLIENT) SendMouse(w, WM_MOUSEMOVE, client, shift);
    UpdateCursor(form, w, hit, client);
  }
  UpdateHover();
  RequestProcessing();
}

// Uses the fixed spacing of these message codes: release is press plus 1 and double click is press
// plus 2.
static Cardinal ButtonMessage(TMouseButton button, bool down, bool dbl) {
  Cardinal base = button == mbLeft ? WM_LBUTTONDOWN : button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (!down) return base + 1;
  return dbl ? base + 2 : base;
}

// A left press on the caption starts a move drag, and one on a resize edge a resize drag unless
// the form is zoomed; other non-client presses are dropped. A focusable window gets the focus
// before the press, and nothing more happens if that freed it. clickCount 2 or more sends a double
// click.
void TWindowManager::ButtonPress(TCustomForm* form, TMouseButton button, TPoint client, TShiftState shift,
                                 int clickCount) {
  if (HoldBack(form, [=, this] { ButtonPress(form, button, client, shift, clickCount); })) return;
  FPointerForm = form;
  FPointerPos = client;
  CancelHint();
  // The pressed button is added to the shift state, as a button held down.
  if (button == mbLeft) shift.Include(ssLeft);
  if (button == mbRight) shift.Include(ssRight);
  if (button == mbMiddle) shift.Include(ssMiddle);
  TWinControl* w = WindowAt(form, client);
  LRESULT hit = HitTest(w, form, client);
  if (hit == HTCAPTION) {
    if (button == mbLeft && form->NativeWindow()) form->NativeWindow()->BeginMoveDrag();
    return;
  }
  if (const auto edge = ResizeEdgeOfHitTest(hit)) {
    if (button == mbLeft && form->NativeWindow() && !form->Zoomed()) form->NativeWindow()->BeginResizeDrag(*edge);
    return;
  }
  if (hit != HTCLIENT) return;
  // A press on a window that can take the focus gives it the focus first.
  if (w != form && w->TabStop() && w->CanFocus() && !w->Focused()) {
    TControlLifeGuard guard(w);
    GuardedCall([w] { w->SetFocus(); });
    if (!guard.Alive()) return;
  }
  bool dbl = clickCount >= 2;
  SendMouse(w, ButtonMessage(button, true, dbl), client, shift);
  RequestProcessing();
}

// The capture gets the release (a plain control through its parent window); without one, the
// window under the pointer gets it, only inside its client area. A left release ends any capture
// after it is sent.
void TWindowManager::ButtonRelease(TCustomForm* form, TMouseButton button, TPoint client, TShiftState shift) {
  if (HoldBack(form, [=, this] { ButtonRelease(form, button, client, shift); })) return;
  FPointerForm = form;
  FPointerPos = client;
  TControl* target = FCapture;
  if (target && !dynamic_cast<TWinControl*>(target)) target = target->Parent();
  if (!target) {
    TWinControl* w = WindowAt(form, client);
    if (HitTest(w, form, client) != HTCLIENT) return;
    target = w;
  }
  SendMouse(target, ButtonMessage(button, false, false), client, shift);
  // A released left button ends any capture.
  if (button == mbLeft) FCapture = nullptr;
  UpdateHover();
  RequestProcessing();
}

void TWindowManager::PointerLeave(TCustomForm* form) {
  if (HoldBack(form, [=, this] { PointerLeave(form); })) return;
  // A leave from another form, or while a control holds the capture, is ignored.
  if (FPointerForm != form) return;
  if (FCapture) return;  // the capture keeps the pointer
  FPointerForm = nullptr;
  CancelHint();
  UpdateHover();
}

// Keys go to the focused window only if it is on this form; otherwise the form takes them.
static TWinControl* KeyTarget(TCustomForm* form, TWinControl* focus) {
  if (focus && focus->GetParentForm() == form) return focus;
  return form;
}

TRegistration TWindowManager::AddIntentListener(TCustomForm* form, std::function<void()> onIntent) {
  // Ids are unique, so the registration removes only its own listener, and does nothing if KeyDown
  // already removed it.
  const uint64_t id = FNextListenerId++;
  FIntentListeners.push_back({id, form, std::move(onIntent)});
  return TRegistration(
      [this, id] { std::erase_if(FIntentListeners, [id](const TIntentListener& l) { return l.Id == id; }); });
}

size_t TWindowManager::IntentListenerCount(const TCustomForm* form) const {
  return std::count_if(FIntentListeners.begin(), FIntentListeners.end(),
                       [form](const TIntentListener& l) { return l.Form == form; });
}

// Drops both kinds of listener for the form.
void TWindowManager::RemoveIntentListeners(TCustomForm* form) {
  std::erase_if(FIntentListeners, [form](const TIntentListener& l) { return l.Form == form; });
  std::erase_if(FUrgentIntentListeners, [form](const TIntentListener& l) { return l.Form == form; });
}

TRegistration TWindowManager::AddUrgentIntentListener(TCustomForm* form, std::function<void()> onIntent) {
  const uint64_t id = FNextListenerId++;
  FUrgentIntentListeners.push_back({id, form, std::move(onIntent)});
  return TRegistration(
      [this, id] { std::erase_if(FUrgentIntentListeners, [id](const TIntentListener& l) { return l.Id == id; }); });
}

// Unlike ordinary listeners, urgent ones stay registered and can be called each time.
void TWindowManager::UrgentIntent(TControl* control) {
  TCustomForm* form = control ? control->GetParentForm() : nullptr;
  if (!form) return;
  std::vector<uint64_t> listeners;
  for (const TIntentListener& l : FUrgentIntentListeners)
    if (l.Form == form) listeners.push_back(l.Id);
  for (uint64_t id : listeners) {
    // A listener may end another: only those still registered are called, each with a copy
    // (its owner may go while it runs).
    auto it = std::find_if(FUrgentIntentListeners.begin(), FUrgentIntentListeners.end(),
                           [id](const TIntentListener& l) { return l.Id == id; });
    if (it == FUrgentIntentListeners.end()) continue;
    std::function<void()> onIntent = it->OnIntent;
    onIntent();
  }
}

// Ordinary intent listeners of this form run once, at the next key, and are then removed. The
// key-down and its characters are then posted and processed at once.
void TWindowManager::KeyDown(TCustomForm* form, Word vk, TShiftState shift, const String& chars) {
  if (HoldBack(form, [=, this] { KeyDown(form, vk, shift, chars); })) return;
  CancelHint();
  // The first key typed into a form shows what the user means to do next.
  std::vector<uint64_t> listeners;
  for (const TIntentListener& l : FIntentListeners)
    if (l.Form == form) listeners.push_back(l.Id);
  for (uint64_t id : listeners) {
    // One listener may end another (its owner freed): only those still registered are called.
    auto it = std::find_if(FIntentListeners.begin(), FIntentListeners.end(),
                           [id](const TIntentListener& l) { return l.Id == id; });
    if (it == FIntentListeners.end()) continue;
    // Taken out and erased before the call, so each listener runs once even if the call leads to
    // another KeyDown.
    std::function<void()> onIntent = std::move(it->OnIntent);
    FIntentListeners.erase(it);
    onIntent();
  }
  TWinControl* target = KeyTarget(form, FFocus);
  // The loop translates the key into its characters before the key-down is dispatched: the
  // characters arrive whatever the key-down handler does.
  PostMessage(target, WM_KEYDOWN, vk, LPARAM(shift.Bits()));
  for (Char c : chars) PostMessage(target, WM_CHAR, c, 0);
  ProcessPending();
}

void TWindowManager::KeyUp(TCustomForm* form, Word vk, TShiftState shift) {
  if (HoldBack(form, [=, this] { KeyUp(form, vk, shift); })) return;
  // The key-up is processed at once.
  PostMessage(KeyTarget(form, FFocus), WM_KEYUP, vk, LPARAM(shift.Bits()));
  ProcessPending();
}

void TWindowManager::ImeCommit(TCustomForm* form, const String& text) {
  if (HoldBack(form, [=, this] { ImeCommit(form, text); })) return;
  TWinControl* target = KeyTarget(form, FFocus);
  // Committed text arrives as characters only, with no key-down.
  for (Char c : text) PostMessage(target, WM_CHAR, c, 0);
  ProcessPending();
}

void TWindowManager::ImePreedit(TCustomForm* form, const String& text, int cursor,
                                const std::vector<TPreeditSpan>& spans) {
  if (HoldBack(form, [=, this] { ImePreedit(form, text, cursor, spans); })) return;
  TWinControl* target = KeyTarget(form, FFocus);
  TImePreedit preedit{text, cursor, spans};
  // The preedit data is a local, valid only during this call, so it is dispatched directly rather
  // than posted.
  TMessage m{CM_IMEPREEDIT, 0, reinterpret_cast<LPARAM>(&preedit), 0};
  Dispatch(target, m);
  RequestProcessing();
}

// The target fills r in its client coordinates and sets a nonzero result; a zero result gives an
// empty rectangle. The rectangle is returned in form coordinates.
TRect TWindowManager::ImeCaretRect(TCustomForm* form) {
  TWinControl* target = KeyTarget(form, FFocus);
  TRect r;
  TMessage m{CM_IMECARET, 0, reinterpret_cast<LPARAM>(&r), 0};
  Dispatch(target, m);
  if (m.Result == 0) return {};
  TPoint o = target->ClientToForm({0, 0});
  return r.Offset(o.X, o.Y);
}

}  // namespace vcl
