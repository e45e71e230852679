#include "GtkWebView.h"

#include "GtkBackendImpl.h"
#include "webview/WebViewModule.h"

namespace vcl::gtk {

TGtkWebView::TGtkWebView(TGtkBackend& backend, GtkOverlay* overlay) : FBackend(backend), FOverlay(overlay) {
  g_object_add_weak_pointer(G_OBJECT(FOverlay), reinterpret_cast<gpointer*>(&FOverlay));
}

TGtkWebView::~TGtkWebView() {
  if (FView) FApi->Destroy(FView);
  if (FOverlay) g_object_remove_weak_pointer(G_OBJECT(FOverlay), reinterpret_cast<gpointer*>(&FOverlay));
}

void TGtkWebView::Prepare() {
  if (FView) return;
  if (!FOverlay) throw Exception(u"The web view's window is gone");
  FApi = &FBackend.WebViewApi();
  FView = FApi->Create(FOverlay);
  if (!FView) throw Exception(u"Cannot create the web view");
  FApi->SetBounds(FView, FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height());
  FApi->SetVisible(FView, FVisible);
}

void TGtkWebView::Navigate(const String& url) {
  Prepare();
  FApi->Navigate(FView, StringToUtf8(url).c_str());
}

void TGtkWebView::SetBounds(TRect client) {
  if (client == FBounds) return;
  FBounds = client;
  if (FView) FApi->SetBounds(FView, client.Left, client.Top, client.Width(), client.Height());
}

void TGtkWebView::Focus() {
  if (FView && FVisible) FApi->Focus(FView);
}

void TGtkWebView::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  if (FView) FApi->SetVisible(FView, visible);
}

}  // namespace vcl::gtk
