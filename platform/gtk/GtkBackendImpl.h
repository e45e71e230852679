// The GTK backend's main object: the GLib main loop, screen, dialogs, shell, clipboard, menus.
#pragma once

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <vector>

#include "platform/Backend.h"
#include "platform/gtk/GtkSource.h"
#include "platform/gtk/WebViewModuleLoader.h"

struct VelbrookWebViewApi;

namespace vcl::gtk {

class TGtkBackend final : public IBackend {
 public:
  TGtkBackend();
  ~TGtkBackend() override;
  // Owns GLib sources and native objects that point back at it: neither copied nor moved.
  TGtkBackend(const TGtkBackend&) = delete;
  TGtkBackend& operator=(const TGtkBackend&) = delete;

  void SetLoopSink(ILoopSink* sink) override { FLoopSink = sink; }
  std::unique_ptr<INativeWindow> CreateNativeWindow(INativeWindowSink* sink) override;
  void RequestProcessing() override;
  void RequestWakeUp(int delayMs) override;
  int64_t NowMs() override;
  void RunLoop(const std::function<bool()>& done) override;
  TSize ScreenSize() override;
  std::vector<TMonitorInfo> Monitors() override;
  String ClipboardText() override;
  void SetClipboardText(const String& text) override;
  int PopupMenu(INativeWindow* window, const std::vector<TMenuItemSpec>& items, TPoint client) override;
  void Beep() override;

  // Runs a call into the class library from a GLib callback. C frames must not be unwound, so
  // an exception is kept and rethrown by the innermost RunLoop (or modal call) once control is
  // back in our code. Once per entry from C: the code inside runs unguarded.
  template <class F>
  void Guard(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      if (!FPendingError) FPendingError = std::current_exception();
    }
  }
  void RethrowPending();

  // A window drew the class library's surface; the first time, the first-frame callback runs
  // once the frame is out.
  void SurfaceDrawn(GtkWidget* widget);
  void SetFirstFrameCallback(std::function<void(int64_t)> callback) { FFirstFrame = std::move(callback); }
  // Runs call on the loop once a window's first frame is out (at once when it is already).
  void AfterFirstFrame(std::function<void()> call);

  // A key went down in one of the program's windows (the drawing area or a web view), at
  // g_get_monotonic_time(): the web view's warm-up waits for a pause in the typing.
  void KeyPressed() { FLastKeyUs = g_get_monotonic_time(); }
  gint64 LastKeyUs() const { return FLastKeyUs; }

  // Starts loading the web-view module on a worker thread; onLoaded runs on the loop once it
  // is loaded (or failed to load).
  void PreloadWebViewModule(std::function<void()> onLoaded);
  // The web-view module, loaded on first use (or waited for); throws when it cannot be loaded.
  const VelbrookWebViewApi& WebViewApi();

 protected:
  std::optional<TMessageBoxResult> MessageBoxImpl(INativeWindow* owner, const std::string& text,
                                                  const std::string& caption, TMessageBoxKind kind) override;
  bool OpenUrlImpl(const std::string& url) override;

 private:
  void Process();

  static void OnMonitorsChanged(GdkDisplay* display, GdkMonitor* monitor, gpointer self);
  static void OnScreenChanged(GdkScreen* screen, gpointer self);
  void QueueMonitorsReport();

  ILoopSink* FLoopSink = nullptr;
  GdkDisplay* FDisplay = nullptr;
  GdkScreen* FScreen = nullptr;
  gulong FMonitorAdded = 0, FMonitorRemoved = 0, FMonitorsChanged = 0;
  TGtkSource FMonitorsSource;
  TGtkSource FIdleSource;
  TGtkSource FWakeUpSource;
  static void OnAfterPaint(GdkFrameClock* clock, gpointer self);
  std::exception_ptr FPendingError;
  std::function<void(int64_t)> FFirstFrame;
  GdkFrameClock* FFirstFrameClock = nullptr;
  gulong FFirstFrameHandler = 0;
  bool FFirstFrameShown = false;
  std::vector<std::function<void()>> FAfterFirstFrame;
  gint64 FLastKeyUs = 0;
};

}  // namespace vcl::gtk
