// A top-level window of the class library on GTK: an undecorated GtkWindow holding a GtkOverlay
// whose main child is a drawing area that shows the class library's backing surface; web views
// are overlay children above it.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/Backend.h"
#include "platform/Scope.h"
#include "platform/WindowStateSync.h"
#include "platform/gtk/GtkAccessible.h"
#include "platform/gtk/GtkInputMethod.h"
#include "platform/gtk/GtkKeys.h"
#include "platform/gtk/GtkSource.h"

namespace vcl::gtk {

class TGtkBackend;

// Whether a window's backing surface of width x height at scale may be kept by the display
// server: no side longer than a graphics card's usual largest texture (8192 device pixels), so
// that the server never refuses it (an X error ends the program). A larger one is painted in the
// program's memory instead.
bool DisplayKeepsSurfaceOf(int width, int height, int scale);

class TGtkNativeWindow final : public INativeWindow, private IInputMethodClient {
 public:
  TGtkNativeWindow(TGtkBackend& backend, INativeWindowSink* sink);
  ~TGtkNativeWindow() override;
  TGtkNativeWindow(const TGtkNativeWindow&) = delete;
  TGtkNativeWindow& operator=(const TGtkNativeWindow&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(FWindow); }
  GtkWidget* DrawingArea() const { return FArea; }
  // A copy of the latest button press (free with gdk_event_free), or null.
  GdkEvent* LatestPressEvent() const { return FLatestPress ? gdk_event_copy(FLatestPress) : nullptr; }

  void Show() override;
  void Hide() override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  void FocusDrawing() override;
  void BeginMoveDrag() override;
  void BeginResizeDrag(TResizeEdge edge) override;
  int ScaleFactor() const override;
  cairo_surface_t* CreateBackingSurface(int width, int height, int scale) override;
  void Present(cairo_surface_t* surface, TRect dirty) override;
  std::unique_ptr<IWebView> CreateWebView() override;
  IAccessibleEvents* AccessibleEvents() override;

 protected:
  void SetTitleImpl(const std::string& title) override;
  void SetBoundsImpl(TRect screenBounds) override;
  void SetCursorImpl(TCursorShape cursor) override;
  void ShowTooltipImpl(const std::string& text, TPoint client) override;

 private:
  template <class F>
  void Connect(gpointer instance, const char* signal, F callback);

  // The toolkit's callbacks (and the window's GLib sources) are where control comes in from C:
  // each runs all it does in one TGtkBackend::Guard, and the members it calls talk to the sink
  // without guards of their own.

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static void OnCapturedMotion(GtkEventControllerMotion*, gdouble x, gdouble y, gpointer self);
  static void OnCapturedPress(GtkGestureMultiPress* gesture, gint count, gdouble x, gdouble y, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  // The toolkit moves the keyboard focus onto the drawing area by Tab from the web view.
  static gboolean OnFocusMove(GtkWidget*, GtkDirectionType direction, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnScaleFactor(GObject*, GParamSpec*, gpointer self);
  // The drawing area's accessible object was made: an assistive tool is asking.
  static void AttachAccessibility(gpointer self, AtkObject* accessible);

  void HandleButtonPress(GdkEventButton* event, TPoint client);
  // A point over a native child view (the web view) that lies in a resize zone of the window.
  bool ResizeZoneOverChild(const GdkEvent* event, TPoint& client);
  void ShowFrameCover();
  void HideFrameCover();
  void QueueBoundsCheck();
  void CheckBounds();
  void ReportBounds(TPoint origin);
  // Hands what the state and bounds reconciliation decided on to the class library, then
  // wakes up when it wants to.
  void DeliverReport(const TWindowStateSync::TReport& report);
  void ArmStateWake();
  void StateWake();
  void HandleKeyPress(GdkEventKey* event);
  void HandleKeyRelease(GdkEventKey* event);
  // IInputMethodClient: the input method's output goes to the sink.
  void ImeProcessKey(TShiftState shift) override;
  void ImeCommit(const String& text) override;
  void ImePreedit(const String& text, int cursor, const std::vector<TPreeditSpan>& spans) override;
  TRect ImeCaretRect() override;
  bool PressStillHeld() const;

  TGtkBackend& FBackend;
  INativeWindowSink* FSink;
  GtkWidget* FWindow = nullptr;
  GtkWidget* FOverlay = nullptr;
  GtkWidget* FArea = nullptr;
  std::unique_ptr<TGtkInputMethod> FInput;
  // Input of the whole window seen before its child views get it: a press or a motion over the
  // web view that lies in a resize zone is the window's.
  GtkEventController* FCaptureMotion = nullptr;
  GtkGesture* FCapturePress = nullptr;
  // An input-only window over everything, shown while the pointer is in a resize zone over a
  // child view: it shows the resize cursor and hands its input to the drawing area.
  GdkWindow* FFrameCover = nullptr;
  bool FFrameCoverShown = false;
  GtkWidget* FTooltip = nullptr;
  GtkWidget* FTooltipLabel = nullptr;
  TCairoSurfaceRef FSurface;
  std::vector<std::pair<gpointer, gulong>> FHandlers;

  // The window's state and bounds as asked for, against the window manager's reports.
  TWindowStateSync FSync{[] { return int64_t(g_get_monotonic_time() / 1000); }};
  TGtkSource FConfigureIdle;
  // Where a window that shrank and moved at once is to go, once its new size is configured.
  TRect FMoveAfterShrink;
  TSize FConfiguredSize;
  TGtkSource FStateWake;
  int64_t FStateWakeAt = 0;

  GdkEvent* FLatestPress = nullptr;
  TClickCounter FClicks;

  // A move or resize we asked the window manager for is under way; the focus it took for it.
  bool FWmDrag = false;
  bool FFocusKeptThroughDrag = false;
  // The code each held key went down with, by hardware key: its release reports the same one
  // even when the keyboard map changed meanwhile (injected characters).
  std::map<guint16, TKeyCode> FHeldKeys;

  // Cleared when the window goes: a sink call may free it.
  TLifetime FLifetime;

  std::unique_ptr<TGtkAccessibility> FAccessibility;

  std::map<TCursorShape, TGObjectRef<GdkCursor>> FCursors;
};

}  // namespace vcl::gtk
