// The interface a backend implements: what the class library cannot do by itself. Only
// platform/gtk (the real desktop) and platform/headless (tests) implement it.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackendTypes.h"
#include "platform/Classes.h"
#include "platform/PlatformFwd.h"

namespace vcl {

enum class TCursorShape { Default, Arrow, IBeam, HandPoint, SizeWE, SizeNS, SizeNWSE, SizeNESW, SizeAll, Wait };

enum class TNativeState { Normal, Minimized, Maximized };

// ---- accessibility: what the class library says each control is, for assistive tools

enum class TAccessibleRole { None, Frame, Panel, Label, Entry, PushButton, Link, Image, WebView };

enum class TAccessibleState { Focused, Focusable, Showing, Visible, Enabled, Pressed, Editable };
using TAccessibleStates = TSet<TAccessibleState>;

// One control as an assistive tool sees it. Made by the class library on the first request;
// the backend never keeps it past IAccessibleEvents::NodeGone. Text offsets count characters
// (code points); every request out of range fails (false, empty) and changes nothing.
class IAccessibleNode {
 public:
  virtual ~IAccessibleNode() = default;
  virtual TAccessibleRole Role() = 0;
  virtual String Name() = 0;
  virtual String Description() = 0;
  virtual TAccessibleStates States() = 0;
  virtual IAccessibleNode* Parent() = 0;
  // The children on screen now (hidden and covered controls are left out).
  virtual int ChildCount() = 0;
  virtual IAccessibleNode* Child(int index) = 0;
  virtual int IndexInParent() = 0;
  // Client pixels of the top-level window.
  virtual TRect Extents() = 0;
  virtual bool GrabFocus() = 0;
  // The native web view a web-view node stands for, or null.
  virtual IWebView* WebView() = 0;

  // Actions: a button or a link has one, "click".
  virtual int ActionCount() = 0;
  virtual String ActionName(int index) = 0;
  virtual bool DoAction(int index) = 0;

  // Text: only nodes that have it (an entry).
  virtual bool HasText() = 0;
  virtual String Text() = 0;
  virtual int CaretOffset() = 0;
  virtual bool SetCaretOffset(int offset) = 0;
  // The selection, as start and end offsets; false when nothing is selected.
  virtual bool Selection(int& start, int& end) = 0;
  virtual bool SetSelection(int start, int end) = 0;
  virtual bool IsEditable() = 0;
  // Replaces the characters [start, end) with text, as typing would; false when refused.
  virtual bool ReplaceText(int start, int end, const String& text) = 0;
  // Client pixels of the top-level window that the character at offset takes; empty when out
  // of range.
  virtual TRect CharExtents(int offset) = 0;
  // The character under a client point of the top-level window, or -1.
  virtual int OffsetAtPoint(TPoint client) = 0;
};

// What the backend's accessibility side wants to hear; the native window hands it out only
// once an assistive tool has asked for the window's accessible objects.
class IAccessibleEvents {
 public:
  virtual ~IAccessibleEvents() = default;
  virtual void FocusChanged(IAccessibleNode* node) = 0;
  virtual void StateChanged(IAccessibleNode* node, TAccessibleState state, bool on) = 0;
  virtual void NameChanged(IAccessibleNode* node) = 0;
  // Characters (code points) inserted at or removed from offset.
  virtual void TextInserted(IAccessibleNode* node, int offset, const String& text) = 0;
  virtual void TextRemoved(IAccessibleNode* node, int offset, const String& text) = 0;
  virtual void CaretMoved(IAccessibleNode* node, int offset) = 0;
  // The selected characters changed (a selection came, went or moved).
  virtual void SelectionChanged(IAccessibleNode* node) = 0;
  // Controls were shown, hidden, covered or uncovered somewhere in the window.
  virtual void StructureChanged() = 0;
  // The node is going: nothing may use it after this returns.
  virtual void NodeGone(IAccessibleNode* node) = 0;
};

// What a native top-level window reports to the class library. Points are client pixels.
class INativeWindowSink {
 public:
  virtual ~INativeWindowSink() = default;
  virtual void PointerMotion(TPoint client, TShiftState shift) = 0;
  virtual void ButtonPress(TMouseButton button, TPoint client, TShiftState shift, int clickCount) = 0;
  virtual void ButtonRelease(TMouseButton button, TPoint client, TShiftState shift) = 0;
  virtual void PointerLeave() = 0;
  // The point lies in one of the window's resize zones by its own hit test, also where a child
  // window (a web view) lies over it: a press there starts a resize. A backend whose native
  // child views take their own input asks this to leave those zones to the window.
  virtual bool IsResizeZone(TPoint client) = 0;
  // A key went down: its virtual-key code and the characters it produces (none for keys such
  // as Delete or the arrows). A key the input method takes while composing arrives as
  // TKeyCode::ProcessKey with no characters.
  virtual void KeyDown(TKeyCode vk, TShiftState shift, const String& chars) = 0;
  virtual void KeyUp(TKeyCode vk, TShiftState shift) = 0;
  // Text the input method committed, and its pre-edit string (empty when it ends).
  virtual void ImeCommit(const String& text) = 0;
  virtual void ImePreedit(const String& text, int cursor) = 0;
  // A pre-edit with the input method's marks (underlines, colours); with none, the whole
  // pre-edit is underlined.
  virtual void ImePreeditStyled(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) {
    ImePreedit(text, cursor);
  }
  // Where the candidate window belongs: the caret of the focused control, client pixels.
  virtual TRect ImeCaretRect() = 0;
  // The native window gained or lost the keyboard focus.
  virtual void FocusChanged(bool focused) = 0;
  // The window manager moved or resized the window (screen pixels of the whole window).
  virtual void Configured(TRect screenBounds) = 0;
  // The window manager changed the window's state on its own (a shortcut, the taskbar).
  virtual void StateChanged(TNativeState state) = 0;
  // The window's scale factor changed (moved to another monitor, the desktop's setting): the
  // backing surface is made again at the new scale and painted whole.
  virtual void ScaleChanged() = 0;
  // The user asked the window manager to close the window.
  virtual void CloseRequested() = 0;
  // The keyboard focus came back to the window's own drawing from a native child view (the
  // web view) by Tab (forward) or Shift+Tab; the focus-in report follows.
  virtual void FocusEnteredByKey(bool forward) = 0;
  // The window's accessible root (the form), made when an assistive tool first asks.
  virtual IAccessibleNode* AccessibleRoot() = 0;
};

// What a web view reports to the class library.
class IWebViewSink {
 public:
  virtual ~IWebViewSink() = default;
  // A key pressed while the view itself has the keyboard focus, offered to the program before
  // the page sees it (the mouse's back and forward buttons arrive as TKeyCode::BrowserBack and
  // TKeyCode::BrowserForward); true when the program took it.
  virtual bool ViewKeyDown(TKeyCode vk, TShiftState shift) = 0;
  // A page load started (true) or ended, finished or failed (false).
  virtual void LoadingChanged(bool loading) = 0;
  // The view came into sight only once the page it was shown for came: the focus it was given
  // before is to be given again.
  virtual void ViewShown() = 0;
};

// A native child web view placed over the top-level window. The public calls without "virtual"
// do what every backend needs (skip an unchanged value, text to UTF-8) and then call their
// protected ...Impl hook.
class IWebView {
 public:
  virtual ~IWebView() = default;
  // Makes the engine's view now, if it is not made yet (an idle-time hint; Navigate makes it
  // at the latest).
  virtual void Prepare() = 0;
  // Readies the engine for a first load of siteUrl (the view, its web process, the site's host
  // resolved), at once or over the following pauses in the user's typing, without sending any
  // request to the site or adding to the history. Returns at once.
  void Warm(const String& siteUrl) { WarmImpl(StringToUtf8(siteUrl)); }
  // Warm, begun only once the window's first frame is on screen and the loop is idle, so that
  // neither the first frame nor the keys typed meanwhile wait for it.
  void WarmAtIdle(const String& siteUrl) { WarmAtIdleImpl(StringToUtf8(siteUrl)); }
  // Warm, with a lookup likely at once (a name pasted): the steps follow one another without
  // waiting for pauses in the typing, each still letting the keys that came meanwhile through
  // first. Takes over a warm-up under way.
  void Hurry(const String& siteUrl) { HurryImpl(StringToUtf8(siteUrl)); }
  // Starts loading the address as a new page (even when it differs from the page shown only
  // after '#') and returns at once.
  void Navigate(const String& url) { NavigateImpl(StringToUtf8(url)); }
  // Loads the page shown again; fromNetwork bypasses the cache.
  virtual void Reload(bool fromNetwork) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  // Stops the load in progress; nothing when none is.
  virtual void Stop() = 0;
  // The page's zoom factor (1 is 100%).
  virtual void SetZoom(double factor) = 0;
  // The colour of the thin line that shows a load's progress along the top of the view.
  virtual void SetProgressColor(TColor color) = 0;
  // Client pixels of the top-level window. Hidden and empty at first.
  void SetBounds(TRect client);
  void SetVisible(bool visible);
  // Gives the keyboard focus to the view.
  virtual void Focus() = 0;
  // The receiver of the view's reports (null: none); it outlives the view or is reset first.
  virtual void SetSink(IWebViewSink* sink) = 0;

 protected:
  virtual void WarmImpl(const std::string& siteUrl) = 0;
  virtual void WarmAtIdleImpl(const std::string& siteUrl) = 0;
  virtual void HurryImpl(const std::string& siteUrl) = 0;
  virtual void NavigateImpl(const std::string& url) = 0;
  // Called only with a value that differs from the one before.
  virtual void SetBoundsImpl(TRect client) = 0;
  virtual void SetVisibleImpl(bool visible) = 0;

 private:
  TRect FBounds;
  bool FVisible = false;
};

// A top-level native window. The public calls without "virtual" do what every backend needs
// (skip an unchanged value, text to UTF-8, at least one pixel each way) and then call their
// protected ...Impl hook.
class INativeWindow {
 public:
  virtual ~INativeWindow() = default;
  // An unchanged title makes no native call.
  void SetTitle(const String& title);
  // Screen pixels of the whole window (a frameless window: equal to its client area); an
  // empty width or height is made 1. Always carried out: the window manager may have moved
  // the window since.
  void SetBounds(TRect screenBounds);
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  // Starts a move, or a resize from an edge, driven by the pointer button now held (the one
  // of the latest ButtonPress).
  // Takes the keyboard back from a native child view (the web view) to the window's own
  // drawing; the focus change is reported as any other. Nothing when the drawing has it.
  virtual void FocusDrawing() = 0;
  virtual void BeginMoveDrag() = 0;
  virtual void BeginResizeDrag(TResizeEdge edge) = 0;
  // An unchanged shape makes no native call.
  void SetCursor(TCursorShape cursor);
  // Device pixels per client pixel of the window's monitor (1, 2, ...): the backing surface
  // has that many device pixels each way per client pixel.
  virtual int ScaleFactor() const = 0;
  // The backing surface (owned by the class library, the window's client size in client
  // pixels, carrying the scale factor as its device scale) changed inside dirty (client
  // pixels); show it.
  virtual void Present(cairo_surface_t* surface, TRect dirty) = 0;
  // A new backing surface of width x height client pixels at scale (its device scale) that
  // the display keeps, so that drawing and showing it need no copy of its pixels in the
  // program; null where the backend has none, and the class library makes an image surface.
  virtual cairo_surface_t* CreateBackingSurface(int width, int height, int scale) = 0;
  // A tooltip with text near a client point; an empty text hides it.
  void ShowTooltip(const String& text, TPoint client) { ShowTooltipImpl(StringToUtf8(text), client); }
  virtual std::unique_ptr<IWebView> CreateWebView() = 0;
  // The accessibility side's listener; null while no assistive tool has asked.
  virtual IAccessibleEvents* AccessibleEvents() = 0;

 protected:
  virtual void SetTitleImpl(const std::string& title) = 0;
  // A width and height of at least 1.
  virtual void SetBoundsImpl(TRect screenBounds) = 0;
  // Called only with a shape that differs from the one shown.
  virtual void SetCursorImpl(TCursorShape cursor) = 0;
  virtual void ShowTooltipImpl(const std::string& text, TPoint client) = 0;
  // The shape the window shows now.
  TCursorShape CursorShown() const { return FCursor; }

 private:
  std::optional<String> FTitle;
  TCursorShape FCursor = TCursorShape::Default;
};

// Called by the backend's main loop into the class library.
class ILoopSink {
 public:
  virtual ~ILoopSink() = default;
  // Process posted messages, paint what is invalid and fire the timers that are due.
  virtual void ProcessPending() = 0;
};

struct TMenuItemSpec {
  String Caption;  // an empty caption is a separator
  bool Enabled = true;
};

// The public calls without "virtual" do what every backend needs (text to UTF-8, answers
// checked) and then call their protected ...Impl hook.
class IBackend {
 public:
  virtual ~IBackend() = default;
  virtual void SetLoopSink(ILoopSink* sink) = 0;
  virtual std::unique_ptr<INativeWindow> CreateNativeWindow(INativeWindowSink* sink) = 0;

  // The loop calls ILoopSink::ProcessPending soon, once it is idle.
  virtual void RequestProcessing() = 0;
  // The loop calls ILoopSink::ProcessPending after delayMs milliseconds (replacing any
  // earlier wake-up request); a negative delay cancels it.
  virtual void RequestWakeUp(int delayMs) = 0;
  // Milliseconds of a monotonic clock.
  virtual int64_t NowMs() = 0;
  // Runs the loop until done() answers true (checked after every event). Nests.
  virtual void RunLoop(const std::function<bool()>& done) = 0;

  virtual TSize ScreenSize() = 0;
  // The desktop's monitors in the desktop's order; at most one is marked primary.
  virtual std::vector<TMonitorInfo> Monitors() = 0;
  // Who hears that the monitors changed (one plugged in or out, a new resolution or
  // arrangement, a panel that moved); an empty handler: nobody.
  void SetMonitorsChangedHandler(std::function<void()> handler) { FMonitorsChanged = std::move(handler); }
  // A modal message box owned by window (may be null); returns the button pressed, or the
  // kind's DismissResult when the box was closed otherwise (or the backend answered with a
  // button the box does not have).
  TMessageBoxResult MessageBox(INativeWindow* owner, const String& text, const String& caption, TMessageBoxKind kind);
  // Opens an address in the user's default browser; false when refused or failed.
  bool OpenUrl(const String& url) { return OpenUrlImpl(StringToUtf8(url)); }
  virtual String ClipboardText() = 0;
  virtual void SetClipboardText(const String& text) = 0;
  // A popup menu at a client point of window; the index of the chosen item, or -1.
  virtual int PopupMenu(INativeWindow* window, const std::vector<TMenuItemSpec>& items, TPoint client) = 0;
  virtual void Beep() = 0;

 protected:
  // The button pressed; none when the box was closed without one.
  virtual std::optional<TMessageBoxResult> MessageBoxImpl(INativeWindow* owner, const std::string& text,
                                                          const std::string& caption, TMessageBoxKind kind) = 0;
  virtual bool OpenUrlImpl(const std::string& url) = 0;
  // A backend calls this when its monitors changed.
  void ReportMonitorsChanged() {
    if (FMonitorsChanged) FMonitorsChanged();
  }

 private:
  std::function<void()> FMonitorsChanged;
};

// The backend in use; set once at start-up (the program sets the GTK one, tests the headless one)
// through InstallBackend (WindowManager.h), which also makes the window manager its loop sink.
IBackend& Backend();
void SetBackend(IBackend* backend);
bool HasBackend();

}  // namespace vcl
