/*
 * Simulates a windowing backend with no display, for driving the class library in tests: a fake
 * clock, recorded dialogs and menus, and windows whose input helpers feed events straight to their
 * sinks. One THeadlessBackend lives in gHeadless and is made on first use; each THeadlessWindow
 * registers in its FWindows and leaves on destruction. Code that calls into a sink checks Knows
 * again afterwards, because a callback may destroy the window. Time moves only through
 * AdvanceClock and RunLoop. Each input helper ends with RunToIdle, which delivers pending focus,
 * expired sync wake-ups, due timers and requested processing until none are left.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/Messages.h"
#include "platform/WindowManager.h"

namespace vcl::headless {

namespace {
// Made on first use and not deleted in this file; the window destructor checks it before calling
// Forget.
THeadlessBackend* gHeadless = nullptr;
}

// Every call installs the same instance, so a second call registers it again as the backend
// instead of making a new one.
THeadlessBackend& InstallHeadlessBackend() {
  if (!gHeadless) gHeadless = new THeadlessBackend();
  InstallBackend(gHeadless);
  return *gHeadless;
}

// Any use of Headless() installs the backend if needed, so each window's clock lambda and the
// window helpers work without an explicit install.
THeadlessBackend& Headless() { return gHeadless ? *gHeadless : InstallHeadlessBackend(); }

// ---------------------------------------------------------------- backend

std::unique_ptr<INativeWindow> THeadlessBackend::CreateNativeWindow(INativeWindowSink* sink) {
  // The backend keeps only a raw pointer; the caller owns the window, and the window's destructor
  // removes it through Forget.
  auto window = std::make_unique<THeadlessWindow>(sink, FDisplayScale);
  FWindows.push_back(window.get());
  return window;
}

void THeadlessBackend::Forget(THeadlessWindow* window) {
  FWindows.erase(std::remove(FWindows.begin(), FWindows.end(), window), FWindows.end());
}

bool THeadlessBackend::Knows(const THeadlessWindow* window) const {
  return std::find(FWindows.begin(), FWindows.end(), window) != FWindows.end();
}

// Returns the earliest pending wake time, taken from the backend timer (FWakeUpAt, where -1 means
// none) and from each window's sync deadline (where 0 means none), or -1 when nothing is
// scheduled. Example: a timer at 50 and windows at 0 and 30 give 30.
int64_t THeadlessBackend::NextWakeAt() const {
  int64_t next = FWakeUpAt;
  for (const THeadlessWindow* w : FWindows)
    if (const int64_t at = w->FSync.WakeAt(); at && (next < 0 || at < next)) next = at;
  return next;
}

THeadlessWindow* THeadlessBackend::WindowOf(const TCustomForm* form) const {
  return form ? dynamic_cast<THeadlessWindow*>(form->NativeWindow()) : nullptr;
}

void THeadlessBackend::ClearRecords() {
  MessageBoxes.clear();
  OpenedUrls.clear();
  Menus.clear();
  Beeps = 0;
  WhileClipboardRead = nullptr;
  NextMessageBoxAnswer.reset();
  for (THeadlessWindow* w : FWindows) {
    w->MoveDrags = 0;
    w->ResizeDrags.clear();
    w->PresentCount = 0;
    w->TitleSets = 0;
    w->CursorSets = 0;
  }
}

// Each turn first gives focus to windows shown since the last turn and wakes windows whose
// deadline has passed. If any of that happened, a timer is due or processing was requested, the
// loop sink processes once; the first turn where none of these hold returns.
void THeadlessBackend::RunToIdle() {
  // Bounded: a program that keeps asking for work every turn is a fault, not a hang in a test.
  for (int turn = 0; turn < 10000; ++turn) {
    bool focusDelivered = false, windowWoke = false;
    // The loop walks a copy and checks Knows before each use, because FocusChanged or Wake may
    // destroy windows and change FWindows.
    for (THeadlessWindow* w : std::vector<THeadlessWindow*>(FWindows)) {
      if (Knows(w) && w->FFocusPending) {
        w->FFocusPending = false;
        w->FSink->FocusChanged(true);
        focusDelivered = true;
      }
      // A deadline of 0 means none, so a window is woken only when it has a deadline at or before
      // FNow.
      if (const int64_t at = Knows(w) ? w->FSync.WakeAt() : 0; at && at <= FNow) {
        w->Wake();
        windowWoke = true;
      }
    }
    bool timerDue = FWakeUpAt >= 0 && FWakeUpAt <= FNow;
    if (!FProcessingRequested && !timerDue && !focusDelivered && !windowWoke) return;
    FProcessingRequested = false;
    // The timer fires once: it is cleared before ProcessPending so that the work done there can
    // set a new one.
    if (timerDue) FWakeUpAt = -1;
    if (FLoopSink) FLoopSink->ProcessPending();
  }
}

// Moves the clock forward in steps, stopping at each wake time on the way so that each timer runs
// at its own time instead of all at the target. Example: FNow 100, ms 50 and a timer at 120 run at
// 100, then at 120, then at 150.
void THeadlessBackend::AdvanceClock(int ms) {
  int64_t target = FNow + ms;
  RunToIdle();
  for (int64_t next = NextWakeAt(); next >= 0 && next <= target; next = NextWakeAt()) {
    FNow = std::max(FNow, next);
    RunToIdle();
  }
  FNow = target;
  RunToIdle();
}

void THeadlessBackend::RunLoop(const std::function<bool()>& done) {
  // FLoopDepth counts the nested loops while this one runs.
  ++FLoopDepth;
  // Runs what is pending, then lets the clock run to the next timer, until done or until
  // nothing can happen any more (a headless loop never waits for input that cannot come).
  for (int turn = 0; turn < 100000 && !done(); ++turn) {
    RunToIdle();
    if (done()) break;
    const int64_t next = NextWakeAt();
    if (next < 0) break;
    // The clock jumps straight to the next wake time, with no target; max keeps it from going back
    // when that time has already passed.
    FNow = std::max(FNow, next);
  }
  --FLoopDepth;
}

std::optional<TMessageBoxResult> THeadlessBackend::MessageBoxImpl(INativeWindow* owner, const std::string& text,
                                                                  const std::string& caption, TMessageBoxKind kind) {
  // The box is recorded with its texts converted from UTF-8, the test's hook sees it while it is
  // "open", and the queued answer is handed back once; with no answer queued the result is
  // nullopt.
  MessageBoxes.push_back({Utf8ToString(text), Utf8ToString(caption), kind, owner});
  if (WhileMessageBoxOpen) WhileMessageBoxOpen(MessageBoxes.back());
  return std::exchange(NextMessageBoxAnswer, std::nullopt);
}

int THeadlessBackend::PopupMenu(INativeWindow*, const std::vector<TMenuItemSpec>& items, TPoint) {
  Menus.push_back(items);
  // The queued choice is used once and reset to -1, so a later menu gets -1 unless a new choice is
  // set.
  int choice = NextMenuChoice;
  NextMenuChoice = -1;
  return choice;
}

// ---------------------------------------------------------------- window

THeadlessWindow::~THeadlessWindow() {
  // Clearing each view's FOwner keeps a view destroyed later from erasing itself from this
  // window's list.
  for (THeadlessWebView* v : WebViews) v->FOwner = nullptr;
  if (FSurface) cairo_surface_destroy(FSurface);
  // Leaving the backend's list keeps RunToIdle and NextWakeAt from reaching this window.
  if (gHeadless) gHeadless->Forget(this);
}

THeadlessWebView::~THeadlessWebView() {
  if (FOwner) {
    auto& list = FOwner->WebViews;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// The state sync reads time through Headless(), so it follows the backend's fake clock.
THeadlessWindow::THeadlessWindow(INativeWindowSink* sink, int scale)
    : Scale(scale), FSink(sink), FSync([] { return Headless().NowMs(); }) {}

void THeadlessWindow::Show() {
  if (!Visible) FFocusPending = true;  // the window manager activates a window it maps
  Visible = true;
  if (State == TNativeState::Minimized) {
    State = TNativeState::Normal;
    FSync.StateReported(State);  // mapped again: the class library shows it, no news
  }
  // Processing is requested so that the next RunToIdle runs the loop sink even if no focus is
  // pending.
  Headless().RequestProcessing();
}

// The request is registered before Bounds changes, and the reports follow at once, so the sync
// sees a request answered with exactly the size and position asked for. Nothing is delivered to
// the sink here.
void THeadlessWindow::SetBoundsImpl(TRect screenBounds) {
  FSync.RequestBounds(screenBounds);
  Bounds = screenBounds;
  // Carried out at once; the settled result is the class library's own.
  FSync.SizeConfigured({Bounds.Width(), Bounds.Height()});
  FSync.PositionKnown({Bounds.Left, Bounds.Top});
}

void THeadlessWindow::RequestState(TNativeState state) {
  // No work area here: the form's own idea of the maximized bounds stands.
  FSync.RequestState(state);
  // The request is still registered for a refused state, so the sync holds a request that gets no
  // report.
  if (std::find(RefusedStates.begin(), RefusedStates.end(), state) != RefusedStates.end()) return;
  State = state;
  FSync.StateReported(state);
}

// Delivers a sync report, state first, and returns false once a sink call has destroyed the
// window, so callers stop touching it. The check after StateChanged keeps Configured from reaching
// a destroyed sink.
bool THeadlessWindow::Deliver(const TWindowStateSync::TReport& report) {
  auto& backend = Headless();
  if (report.State) FSink->StateChanged(*report.State);
  if (!backend.Knows(this)) return false;
  if (report.Bounds) FSink->Configured(*report.Bounds);
  return backend.Knows(this);
}

void THeadlessWindow::Wake() {
  // Called from RunToIdle once the deadline has passed: Expire's report goes out first, then the
  // current bounds are reported again and any report that results is delivered.
  if (!Deliver(FSync.Expire())) return;
  // Where the window is now is read again.
  FSync.SizeConfigured({Bounds.Width(), Bounds.Height()});
  Deliver(FSync.PositionKnown({Bounds.Left, Bounds.Top}));
}

void THeadlessWindow::Present(cairo_surface_t* surface, TRect) {
  ++PresentCount;
  // Holds one reference to the last surface presented; presenting the same surface again only adds
  // to the count.
  if (FSurface != surface) {
    if (FSurface) cairo_surface_destroy(FSurface);
    FSurface = cairo_surface_reference(surface);
  }
}

std::unique_ptr<IWebView> THeadlessWindow::CreateWebView() {
  auto view = std::make_unique<THeadlessWebView>(this);
  WebViews.push_back(view.get());
  return view;
}

// x and y are logical pixels. The surface's device scale, truncated to an integer and at least 1,
// maps them to device pixels: with scale 2, (3, 4) reads device pixel (6, 8). Returns -1 when
// there is no surface or the point is outside it.
TColor THeadlessWindow::Pixel(int x, int y) const {
  if (!FSurface) return -1;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(FSurface, &sx, &sy);
  const int scale = std::max(1, int(sx));
  if (x < 0 || y < 0) return -1;
  return DevicePixel(x * scale, y * scale);
}

TColor THeadlessWindow::DevicePixel(int x, int y) const {
  if (!FSurface) return -1;
  // The flush puts drawing done through cairo into the data before it is read. Each pixel is read
  // as a native 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; any
  // higher byte is dropped.
  cairo_surface_flush(FSurface);
  int w = cairo_image_surface_get_width(FSurface), h = cairo_image_surface_get_height(FSurface);
  if (x < 0 || y < 0 || x >= w || y >= h) return -1;
  const unsigned char* row = cairo_image_surface_get_data(FSurface) + y * cairo_image_surface_get_stride(FSurface);
  uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

bool THeadlessWindow::SavePng(const std::string& path) const {
  return FSurface && cairo_surface_write_to_png(FSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Each input helper hands its event straight to the sink and then runs to idle, so every effect of
// the event has been processed by the time it returns.
void THeadlessWindow::MouseMove(int x, int y, TShiftState shift) {
  FSink->PointerMotion({x, y}, shift);
  Headless().RunToIdle();
}

void THeadlessWindow::MouseDown(int x, int y, TMouseButton button, TShiftState shift, int clickCount) {
  // A press comes after motion to the same point, so the pointer position is current when the
  // press arrives.
  FSink->PointerMotion({x, y}, shift);
  FSink->ButtonPress(button, {x, y}, shift, clickCount);
  Headless().RunToIdle();
}

void THeadlessWindow::MouseUp(int x, int y, TMouseButton button, TShiftState shift) {
  FSink->ButtonRelease(button, {x, y}, shift);
  Headless().RunToIdle();
}

void THeadlessWindow::Click(int x, int y, TMouseButton button) {
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}

void THeadlessWindow::DoubleClick(int x, int y) {
  MouseDown(x, y, mbLeft, {}, 1);
  MouseUp(x, y, mbLeft);
  // The second press carries click count 2, coming after a full single click.
  MouseDown(x, y, mbLeft, {}, 2);
  MouseUp(x, y, mbLeft);
}

void THeadlessWindow::MouseLeave() {
  FSink->PointerLeave();
  Headless().RunToIdle();
}

void THeadlessWindow::KeyDown(Word vk, const String& chars, TShiftState shift) {
  FSink->KeyDown(TKeyCode(vk), shift, chars);
  Headless().RunToIdle();
}

void THeadlessWindow::KeyUp(Word vk, TShiftState shift) {
  FSink->KeyUp(TKeyCode(vk), shift);
  Headless().RunToIdle();
}

// Letters give lowercase text unless Shift is held, and with Ctrl they give the control code:
// Ctrl+C gives 3 ('C' - 'A' + 1). Digits give themselves only without Ctrl, a few editing keys
// give their control characters, and any other key gives no text.
static String CharsOfKey(Word vk, TShiftState shift) {
  if (vk >= 'A' && vk <= 'Z') {
    if (shift.Contains(ssCtrl)) return String(1, Char(vk - 'A' + 1));
    return String(1, Char(shift.Contains(ssShift) ? vk : vk + 32));
  }
  if (vk >= '0' && vk <= '9' && !shift.Contains(ssCtrl)) return String(1, Char(vk));
  switch (vk) {
    case VK_BACK:
      return String(1, Char(8));
    case VK_TAB:
      return String(1, Char(9));
    case VK_RETURN:
      return String(1, Char(13));
    case VK_ESCAPE:
      return String(1, Char(27));
    case VK_SPACE:
      return u" ";
    default:
      return {};
  }
}

void THeadlessWindow::Press(Word vk, TShiftState shift) {
  KeyDown(vk, CharsOfKey(vk, shift), shift);
  KeyUp(vk, shift);
}

// Sends each character, or surrogate pair, as a KeyDown with that text followed by a KeyUp. A
// lowercase letter uses its uppercase key code ('a' gives 65), an uppercase letter carries Shift,
// digits and space use their own code, and anything else goes with key code 0.
void THeadlessWindow::Type(const String& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    String chars(1, text[i]);
    // A high surrogate takes the next unit with it, so the pair is delivered as one character.
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) chars += text[++i];
    Char c = chars[0];
    Word vk = 0;
    if (c >= u'a' && c <= u'z')
      vk = Word(c - 32);
    else if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ')
      vk = Word(c);
    KeyDown(vk, chars, c >= u'A' && c <= u'Z' ? TShiftState{ssShift} : TShiftState{});
    KeyUp(vk);
  }
}

void THeadlessWindow::ImeCommit(const String& text) {
  FSink->ImeCommit(text);
  Headless().RunToIdle();
}

void THeadlessWindow::ImePreedit(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) {
  if (spans.empty())
    FSink->ImePreedit(text, cursor);
  else
    FSink->ImePreeditStyled(text, cursor, spans);
  Headless().RunToIdle();
}

void THeadlessWindow::Focus(bool focused) {
  // An explicit focus change cancels any focus still pending from Show.
  FFocusPending = false;
  FSink->FocusChanged(focused);
  Headless().RunToIdle();
}

// Stands for the window manager moving or resizing the window on its own: unlike SetBoundsImpl, no
// request is registered first.
void THeadlessWindow::WmConfigure(TRect screenBounds) {
  Bounds = screenBounds;
  FSync.SizeConfigured({Bounds.Width(), Bounds.Height()});
  auto& backend = Headless();
  Deliver(FSync.PositionKnown({Bounds.Left, Bounds.Top}));
  backend.RunToIdle();
}

void THeadlessWindow::WmState(TNativeState state) {
  State = state;
  auto& backend = Headless();
  Deliver(FSync.StateReported(state));
  backend.RunToIdle();
}

void THeadlessWindow::WmScale(int scale) {
  Scale = scale;
  FSink->ScaleChanged();
  Headless().RunToIdle();
}

void THeadlessWindow::WmClose() {
  FSink->CloseRequested();
  Headless().RunToIdle();
}

void THeadlessWindow::TabInFromWebView(bool forward) {
  // The sink learns that focus came in by key before the window focus itself is given.
  FSink->FocusEnteredByKey(forward);
  Focus(true);
}

// ---------------------------------------------------------------- accessibility

IAccessibleNode* THeadlessWindow::StartAccessibility() {
  // The recorder is made once; the root comes from the sink on every call.
  if (!FAccessibility) FAccessibility = std::make_unique<THeadlessAccessibility>();
  return FSink->AccessibleRoot();
}

void THeadlessAccessibility::FocusChanged(IAccessibleNode* node) { Events.push_back(u"focus " + node->Name()); }

void THeadlessAccessibility::StateChanged(IAccessibleNode* node, TAccessibleState state, bool on) {
  // The order of names must follow TAccessibleState, since the state's value is used as the index.
  const char16_t* names[] = {u"focused", u"focusable", u"showing", u"visible", u"enabled", u"pressed", u"editable"};
  Events.push_back(u"state " + node->Name() + u" " + names[int(state)] + (on ? u" 1" : u" 0"));
}

void THeadlessAccessibility::NameChanged(IAccessibleNode* node) { Events.push_back(u"name " + node->Name()); }

static String Number(int n) { return Utf8ToString(std::to_string(n)); }

void THeadlessAccessibility::TextInserted(IAccessibleNode* node, int offset, const String& text) {
  Events.push_back(u"insert " + node->Name() + u" " + Number(offset) + u" " + text);
}

void THeadlessAccessibility::TextRemoved(IAccessibleNode* node, int offset, const String& text) {
  Events.push_back(u"remove " + node->Name() + u" " + Number(offset) + u" " + text);
}

void THeadlessAccessibility::CaretMoved(IAccessibleNode* node, int offset) {
  Events.push_back(u"caret " + node->Name() + u" " + Number(offset));
}

void THeadlessAccessibility::SelectionChanged(IAccessibleNode* node) {
  int start = 0, end = 0;
  node->Selection(start, end);
  Events.push_back(u"selection " + node->Name() + u" " + Number(start) + u" " + Number(end));
}

void THeadlessAccessibility::StructureChanged() {
  // Consecutive structure events collapse into one, so a burst of changes records a single entry.
  if (Events.empty() || Events.back() != u"structure") Events.push_back(u"structure");
}

void THeadlessAccessibility::NodeGone(IAccessibleNode* node) { Events.push_back(u"gone " + node->Name()); }

// ---------------------------------------------------------------- monitors

TSize THeadlessBackend::ScreenSize() {
  // Uses the primary monitor's size, else the first monitor's, else an empty size.
  for (const TMonitorInfo& m : FMonitors)
    if (m.Primary) return {m.Bounds.Width(), m.Bounds.Height()};
  return FMonitors.empty() ? TSize{} : TSize{FMonitors[0].Bounds.Width(), FMonitors[0].Bounds.Height()};
}

void THeadlessBackend::SetScreenSize(int width, int height) {
  // Replaces all monitors with one primary monitor at the origin, both of whose rectangles cover
  // the whole given size.
  SetMonitors({{Bounds(0, 0, width, height), Bounds(0, 0, width, height), true}});
}

void THeadlessBackend::SetMonitors(std::vector<TMonitorInfo> monitors) {
  // An unchanged list is not reported, so setting the same monitors twice sends no change.
  if (monitors == FMonitors) return;
  FMonitors = std::move(monitors);
  ReportMonitorsChanged();
}

}  // namespace vcl::headless
