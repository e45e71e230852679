// The test backend: an in-memory screen, a virtual clock, synthetic input and records of every
// side effect (message boxes, opened addresses, window placement and state, drags, cursors, web
// navigation). Tests drive it like a user and read what the program did.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/WindowStateSync.h"

namespace vcl {
class TCustomForm;
}

namespace vcl::headless {

struct TMessageBoxRecord {
  String Text;
  String Caption;
  TMessageBoxKind Kind;
  INativeWindow* Owner = nullptr;
};

class THeadlessWebView;

// What an assistive tool hears from a window, one line per event ("focus 查询",
// "insert 旺旺名称 0 abc", "remove ... ", "caret 旺旺名称 3", "state 关闭 pressed 1", "structure",
// "name ...", "gone ...").
class THeadlessAccessibility final : public IAccessibleEvents {
 public:
  void FocusChanged(IAccessibleNode* node) override;
  void StateChanged(IAccessibleNode* node, TAccessibleState state, bool on) override;
  void NameChanged(IAccessibleNode* node) override;
  void TextInserted(IAccessibleNode* node, int offset, const String& text) override;
  void TextRemoved(IAccessibleNode* node, int offset, const String& text) override;
  void CaretMoved(IAccessibleNode* node, int offset) override;
  void SelectionChanged(IAccessibleNode* node) override;
  void StructureChanged() override;
  void NodeGone(IAccessibleNode* node) override;
  std::vector<String> Events;
};

class THeadlessWindow final : public INativeWindow {
 public:
  THeadlessWindow(INativeWindowSink* sink, int scale);
  ~THeadlessWindow() override;

  // INativeWindow
  void Show() override;
  void Hide() override { Visible = false; }
  void Maximize() override { RequestState(TNativeState::Maximized); }
  void Minimize() override { RequestState(TNativeState::Minimized); }
  void Restore() override { RequestState(TNativeState::Normal); }
  // The drawing takes the keyboard back from a web view: the focus-in is reported at once.
  void FocusDrawing() override {
    ++DrawingFocusRequests;
    FSink->FocusChanged(true);
  }
  void BeginMoveDrag() override { ++MoveDrags; }
  void BeginResizeDrag(TResizeEdge edge) override {
    if (FSync.ResizeAllowed()) ResizeDrags.push_back(edge);
  }
  int ScaleFactor() const override { return Scale; }
  // The class library's image surface: the one tests read pixels from.
  // The form paints in memory here; the sizes it asked for are kept (client pixels).
  cairo_surface_t* CreateBackingSurface(int width, int height, int) override {
    BackingSurfacesAsked.push_back({width, height});
    return nullptr;
  }
  void Present(cairo_surface_t* surface, TRect dirty) override;
  std::unique_ptr<IWebView> CreateWebView() override;
  IAccessibleEvents* AccessibleEvents() override { return FAccessibility.get(); }

  // ---- accessibility: as a tool's first request does, makes the window's accessible side
  // (its listener) and returns the root node.
  IAccessibleNode* StartAccessibility();
  THeadlessAccessibility* Accessibility() const { return FAccessibility.get(); }

  // ---- records (the title and tooltip as the native side got them, through UTF-8)
  String Title;
  int TitleSets = 0;  // native calls
  TRect Bounds;
  bool Visible = false;
  TNativeState State = TNativeState::Normal;
  int MoveDrags = 0;
  int DrawingFocusRequests = 0;
  std::vector<TSize> BackingSurfacesAsked;
  std::vector<TResizeEdge> ResizeDrags;
  TCursorShape Cursor = TCursorShape::Default;
  int CursorSets = 0;  // native calls
  int Scale = 1;
  String Tooltip;
  int PresentCount = 0;
  std::vector<THeadlessWebView*> WebViews;

  // ---- driver: each action is delivered as the real window would, then the loop runs to idle
  void MouseMove(int x, int y, TShiftState shift = {});
  void MouseDown(int x, int y, TMouseButton button = mbLeft, TShiftState shift = {}, int clickCount = 1);
  void MouseUp(int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
  void Click(int x, int y, TMouseButton button = mbLeft);
  void DoubleClick(int x, int y);
  void MouseLeave();
  // A key with the characters it produces (none for Delete, arrows, modifiers ...).
  void KeyDown(Word vk, const String& chars = {}, TShiftState shift = {});
  void KeyUp(Word vk, TShiftState shift = {});
  // Down and up, with the key's usual characters (Backspace 8, Enter 13, Esc 27, letters).
  void Press(Word vk, TShiftState shift = {});
  // Each character as its own key (letters and digits with their key codes).
  void Type(const String& text);
  void ImeCommit(const String& text);
  // With marks, as an input method that sends them (underlines, colours).
  void ImePreedit(const String& text, int cursor, const std::vector<TPreeditSpan>& spans = {});
  void Focus(bool focused);
  // The keyboard focus leaves a web view by Tab (forward) or Shift+Tab and comes back to the
  // window's drawing, as the toolkit reports it: which way, then the focus-in.
  void TabInFromWebView(bool forward);
  // States the window manager refuses: asked for one, it leaves the window as it is and never
  // answers.
  std::vector<TNativeState> RefusedStates;
  // What the window manager does on its own; the class library hears what is news to it.
  void WmConfigure(TRect screenBounds);
  void WmState(TNativeState state);
  void WmClose();
  // The window went to a monitor of another scale factor.
  void WmScale(int scale);

  // ---- pixels of the last presented surface, as RGB TColor: Pixel at client coordinates (the
  // first device pixel of the client pixel), DevicePixel at the surface's own pixels
  TColor Pixel(int x, int y) const;
  TColor DevicePixel(int x, int y) const;
  bool SavePng(const std::string& path) const;
  cairo_surface_t* Surface() const { return FSurface; }
  INativeWindowSink* Sink() const { return FSink; }

 protected:
  void SetTitleImpl(const std::string& title) override {
    Title = Utf8ToString(title);
    ++TitleSets;
  }
  // The window manager carries out each request at once, unless it refuses the state (see
  // RefusedStates); its answers pass through the same reconciliation as on the desktop.
  void SetBoundsImpl(TRect screenBounds) override;
  void SetCursorImpl(TCursorShape cursor) override {
    Cursor = cursor;
    ++CursorSets;
  }
  void ShowTooltipImpl(const std::string& text, TPoint) override { Tooltip = Utf8ToString(text); }

 private:
  void RequestState(TNativeState state);
  // Hands on what the reconciliation reports; false when the window went meanwhile.
  bool Deliver(const TWindowStateSync::TReport& report);
  // A request fell overdue: what the window really shows is reported.
  void Wake();

  INativeWindowSink* FSink;
  TWindowStateSync FSync;
  cairo_surface_t* FSurface = nullptr;
  bool FFocusPending = false;
  std::unique_ptr<THeadlessAccessibility> FAccessibility;
  friend class THeadlessBackend;
};

class THeadlessWebView final : public IWebView {
 public:
  explicit THeadlessWebView(THeadlessWindow* owner) : FOwner(owner) {}
  ~THeadlessWebView() override;
  void Prepare() override { Prepared = true; }
  void Reload(bool fromNetwork) override { Commands.push_back(fromNetwork ? u"reload-from-network" : u"reload"); }
  void GoBack() override { Commands.push_back(u"back"); }
  void GoForward() override { Commands.push_back(u"forward"); }
  void Stop() override { Commands.push_back(u"stop"); }
  void SetZoom(double factor) override { Zoom = factor; }
  void SetProgressColor(TColor color) override { ProgressColor = color; }
  void Focus() override {
    ++FocusRequests;
    Focused = Visible;
  }
  void SetSink(IWebViewSink* sink) override { Sink = sink; }

  // What the engine would report: a key pressed while the view has the focus (true when the
  // program took it), and a load starting or ending.
  bool PressKey(Word vk, TShiftState shift = {}) { return Sink && Sink->ViewKeyDown(TKeyCode(vk), shift); }
  void ReportLoading(bool loading) {
    if (Sink) Sink->LoadingChanged(loading);
  }
  // The engine's view held back until its page came, now in sight.
  void ReportShown() {
    if (Sink) Sink->ViewShown();
  }

  bool Prepared = false;
  int FocusRequests = 0;
  std::vector<String> WarmedFor;
  // Warm-ups asked for at idle (WarmAtIdle) and in a hurry (Hurry), in order.
  std::vector<String> IdleWarmedFor;
  std::vector<String> HurriedFor;
  std::vector<String> Navigations;
  // Reload, back, forward and stop requests in order ("reload", "reload-from-network", ...).
  std::vector<String> Commands;
  double Zoom = 1.0;
  TColor ProgressColor = -1;
  TRect Bounds;
  int BoundsSets = 0;  // native calls
  bool Visible = false;
  bool Focused = false;
  IWebViewSink* Sink = nullptr;

 protected:
  void NavigateImpl(const std::string& url) override {
    Prepared = true;
    Navigations.push_back(Utf8ToString(url));
  }
  void WarmImpl(const std::string& siteUrl) override {
    Prepared = true;
    WarmedFor.push_back(Utf8ToString(siteUrl));
  }
  void WarmAtIdleImpl(const std::string& siteUrl) override { IdleWarmedFor.push_back(Utf8ToString(siteUrl)); }
  void HurryImpl(const std::string& siteUrl) override {
    Prepared = true;
    HurriedFor.push_back(Utf8ToString(siteUrl));
  }
  void SetBoundsImpl(TRect client) override {
    Bounds = client;
    ++BoundsSets;
  }
  void SetVisibleImpl(bool visible) override {
    Visible = visible;
    if (!visible) Focused = false;
  }

 private:
  friend class THeadlessWindow;
  THeadlessWindow* FOwner;
};

class THeadlessBackend final : public IBackend {
 public:
  // IBackend
  void SetLoopSink(ILoopSink* sink) override { FLoopSink = sink; }
  std::unique_ptr<INativeWindow> CreateNativeWindow(INativeWindowSink* sink) override;
  void RequestProcessing() override { FProcessingRequested = true; }
  void RequestWakeUp(int delayMs) override { FWakeUpAt = delayMs < 0 ? -1 : FNow + delayMs; }
  int64_t NowMs() override { return FNow; }
  void RunLoop(const std::function<bool()>& done) override;
  // The primary monitor's size.
  TSize ScreenSize() override;
  std::vector<TMonitorInfo> Monitors() override { return FMonitors; }
  String ClipboardText() override {
    // A copy: the real backend's read can run a nested loop, which this hook stands for.
    if (WhileClipboardRead) std::exchange(WhileClipboardRead, nullptr)();
    return Clipboard;
  }
  void SetClipboardText(const String& text) override { Clipboard = text; }
  int PopupMenu(INativeWindow* window, const std::vector<TMenuItemSpec>& items, TPoint client) override;
  void Beep() override { ++Beeps; }

  // ---- driver
  // One monitor of that size at the origin, all of it work area.
  void SetScreenSize(int width, int height);
  // The desktop's monitors from now on (plugged in, unplugged, rearranged); the change is
  // reported as the desktop would.
  void SetMonitors(std::vector<TMonitorInfo> monitors);
  // The scale factor of the monitor that windows made from now on appear on.
  void SetDisplayScale(int scale) { FDisplayScale = scale; }
  // Runs posted messages, painting and due timers until nothing more is pending now.
  void RunToIdle();
  // Moves the virtual clock on, firing the timers that fall due on the way, in order.
  void AdvanceClock(int ms);
  // The native window of a form (after it was shown).
  THeadlessWindow* WindowOf(const TCustomForm* form) const;
  THeadlessWindow* LastWindow() const { return FWindows.empty() ? nullptr : FWindows.back(); }
  // Forgets every record; keeps windows.
  void ClearRecords();

  // ---- records
  std::vector<TMessageBoxRecord> MessageBoxes;
  std::vector<String> OpenedUrls;
  String Clipboard;
  int Beeps = 0;
  std::vector<std::vector<TMenuItemSpec>> Menus;
  // What a popup menu answers next (-1: dismissed).
  int NextMenuChoice = -1;
  // The button pressed in the next message box; none: it is closed with Esc.
  std::optional<TMessageBoxResult> NextMessageBoxAnswer;
  // Runs while a message box is open (the box's own loop), e.g. to advance the clock.
  std::function<void(const TMessageBoxRecord&)> WhileMessageBoxOpen;
  // Runs once, during the next clipboard read (input the user gives meanwhile).
  std::function<void()> WhileClipboardRead;

 protected:
  std::optional<TMessageBoxResult> MessageBoxImpl(INativeWindow* owner, const std::string& text,
                                                  const std::string& caption, TMessageBoxKind kind) override;
  bool OpenUrlImpl(const std::string& url) override {
    OpenedUrls.push_back(Utf8ToString(url));
    return true;
  }

 private:
  friend class THeadlessWindow;
  void Forget(THeadlessWindow* window);
  bool Knows(const THeadlessWindow* window) const;
  // The earliest time something is due (a timer or a window's overdue request), or -1.
  int64_t NextWakeAt() const;
  ILoopSink* FLoopSink = nullptr;
  int64_t FNow = 1000;
  int64_t FWakeUpAt = -1;
  bool FProcessingRequested = false;
  std::vector<TMonitorInfo> FMonitors{{Bounds(0, 0, 1280, 1024), Bounds(0, 0, 1280, 1024), true}};
  int FDisplayScale = 1;
  std::vector<THeadlessWindow*> FWindows;
  int FLoopDepth = 0;
};

// Installs the headless backend (once) and returns it.
THeadlessBackend& InstallHeadlessBackend();
THeadlessBackend& Headless();

}  // namespace vcl::headless
