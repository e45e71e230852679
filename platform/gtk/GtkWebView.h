// The backend's side of a web view: a light object made at once, whose engine view (in the
// web-view module) is made on Prepare or at the first Navigate. Warm readies the engine in
// steps that keep the window answering keys: the module loads on a worker thread, and the view
// is made and the engine started each at a pause in the user's typing.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Backend.h"
#include "platform/Scope.h"
#include "platform/gtk/GtkSource.h"

struct VelbrookWebView;
struct VelbrookWebViewApi;

namespace vcl::gtk {

class TGtkBackend;

class TGtkWebView final : public IWebView {
 public:
  TGtkWebView(TGtkBackend& backend, GtkOverlay* overlay);
  ~TGtkWebView() override;
  TGtkWebView(const TGtkWebView&) = delete;
  TGtkWebView& operator=(const TGtkWebView&) = delete;

  void Prepare() override;
  void Reload(bool fromNetwork) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override;
  void SetZoom(double factor) override;
  void SetProgressColor(TColor color) override;
  void Focus() override;
  void SetSink(IWebViewSink* sink) override { FSink = sink; }

 protected:
  void WarmImpl(const std::string& siteUrl) override;
  void WarmAtIdleImpl(const std::string& siteUrl) override;
  void HurryImpl(const std::string& siteUrl) override;
  void WarmWhenLeftAlone();
  void NavigateImpl(const std::string& url) override;
  void SetBoundsImpl(TRect client) override;
  void SetVisibleImpl(bool visible) override;

 private:
  enum class TWarmStep { None, LoadingModule, SetUpEngine, ResolveHost, MakeView, StartEngine, Done };
  // How long the user must have typed nothing before a warm-up step that blocks the loop runs.
  static constexpr gint64 kTypingPauseUs = 250'000;

  void WaitForTypingPause(gint64 atLeastUs);
  void WarmStep();
  void EndWarm();
  void WarmTimerDue();
  // When the user last typed: the latest key of the program's windows, or the warm-up's start.
  gint64 LastKeyUs() const;

  static gboolean OnAreaEvent(GtkWidget*, GdkEvent* event, gpointer data);
  static int OnKey(void* data, GdkEventKey* event);
  static int OnButton(void* data, GdkEventButton* event);
  static void OnLoading(void* data, int loading);
  static void OnShown(void* data);

  TGtkBackend& FBackend;
  GtkOverlay* FOverlay;        // weak: cleared if the window goes first
  GtkWidget* FArea = nullptr;  // weak: the window's own drawing
  gulong FAreaHandler = 0;
  const VelbrookWebViewApi* FApi = nullptr;
  VelbrookWebView* FView = nullptr;
  IWebViewSink* FSink = nullptr;
  TRect FBounds;
  bool FVisible = false;
  TColor FProgressColor = -1;
  double FZoom = 1.0;
  // The warm-up: its step, the site it readies for, its timer, and when it began.
  TWarmStep FWarmStep = TWarmStep::None;
  std::string FWarmUrl;
  TGtkSource FWarmTimer;
  gint64 FWarmBeganUs = 0;
  // A lookup is likely at once: the steps wait for no pause in the typing.
  bool FHurry = false;
  TGtkSource FIdleWarmSource;
  // Lets the module loader's report find out whether this view is still there.
  TLifetime FLifetime;
};

}  // namespace vcl::gtk
