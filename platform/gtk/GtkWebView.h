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

  void Prepare() override;
  void Navigate(const String& url) override;
  void SetBounds(TRect client) override;
  void SetVisible(bool visible) override;
  void Focus() override;

 private:
  TGtkBackend& FBackend;
  GtkOverlay* FOverlay;  // weak: cleared if the window goes first
  const VelbrookWebViewApi* FApi = nullptr;
  VelbrookWebView* FView = nullptr;
  TRect FBounds;
  bool FVisible = false;
};

}  // namespace vcl::gtk
