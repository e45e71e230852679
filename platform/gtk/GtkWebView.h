// The backend's side of a web view: a light object made at once, whose engine view (in the
// web-view module) is made on Prepare or at the first Navigate.
#pragma once

#include <gtk/gtk.h>

#include "Backend.h"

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
  void NavigateImpl(const std::string& url) override;
  void SetBoundsImpl(TRect client) override;
  void SetVisibleImpl(bool visible) override;

 private:
  static int OnKey(void* data, GdkEventKey* event);
  static int OnButton(void* data, GdkEventButton* event);
  static void OnLoading(void* data, int loading);

  TGtkBackend& FBackend;
  GtkOverlay* FOverlay;  // weak: cleared if the window goes first
  const VelbrookWebViewApi* FApi = nullptr;
  VelbrookWebView* FView = nullptr;
  IWebViewSink* FSink = nullptr;
  TRect FBounds;
  bool FVisible = false;
  TColor FProgressColor = -1;
  double FZoom = 1.0;
};

}  // namespace vcl::gtk
