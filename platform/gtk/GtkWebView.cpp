#include "GtkWebView.h"

#include "GtkBackendImpl.h"
#include "GtkKeys.h"
#include "Messages.h"
#include "webview/WebViewModule.h"

namespace vcl::gtk {

namespace {

// The pointer's back and forward buttons, as X numbers them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// A key's code by its unshifted meaning (Ctrl+Shift+= is still the = key), as the window's
// own keys are coded.
TKeyCode VirtualKeyOfEvent(GdkEventKey* event) {
  guint base = 0;
  GdkDisplay* display = event->window ? gdk_window_get_display(event->window) : gdk_display_get_default();
  GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
  if (keymap && gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                                    GdkModifierType(event->state & GDK_MOD2_MASK), event->group, &base,
                                                    nullptr, nullptr, nullptr)) {
    if (const TKeyCode vk = VirtualKeyFromKeyval(base); vk != TKeyCode::None) return vk;
  }
  return VirtualKeyFromKeyval(event->keyval);
}

}  // namespace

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
  const VelbrookWebViewEvents events{this, &OnKey, &OnButton, &OnLoading};
  FApi->SetEvents(FView, &events);
  FApi->SetBounds(FView, FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height());
  FApi->SetVisible(FView, FVisible);
  if (FProgressColor >= 0) SetProgressColor(FProgressColor);
  if (FZoom != 1.0) FApi->SetZoom(FView, FZoom);
}

void TGtkWebView::WarmImpl(const std::string& siteUrl) {
  Prepare();
  FApi->Warm(FView, siteUrl.c_str());
}

void TGtkWebView::NavigateImpl(const std::string& url) {
  Prepare();
  FApi->Navigate(FView, url.c_str());
}

void TGtkWebView::Reload(bool fromNetwork) {
  if (FView) FApi->Reload(FView, fromNetwork ? 1 : 0);
}

void TGtkWebView::GoBack() {
  if (FView) FApi->GoBack(FView);
}

void TGtkWebView::GoForward() {
  if (FView) FApi->GoForward(FView);
}

void TGtkWebView::Stop() {
  if (FView) FApi->Stop(FView);
}

void TGtkWebView::SetZoom(double factor) {
  FZoom = factor;
  if (FView) FApi->SetZoom(FView, factor);
}

void TGtkWebView::SetProgressColor(TColor color) {
  FProgressColor = color;
  if (FView)
    FApi->SetProgressColor(
        FView, (unsigned(GetRValue(color)) << 16) | (unsigned(GetGValue(color)) << 8) | unsigned(GetBValue(color)));
}

void TGtkWebView::SetBoundsImpl(TRect client) {
  FBounds = client;
  if (FView) FApi->SetBounds(FView, client.Left, client.Top, client.Width(), client.Height());
}

void TGtkWebView::Focus() {
  if (FView && FVisible) FApi->Focus(FView);
}

void TGtkWebView::SetVisibleImpl(bool visible) {
  FVisible = visible;
  if (FView) FApi->SetVisible(FView, visible);
}

int TGtkWebView::OnKey(void* data, GdkEventKey* event) {
  auto* self = static_cast<TGtkWebView*>(data);
  if (!self->FSink) return 0;
  const TKeyCode vk = VirtualKeyOfEvent(event);
  if (vk == TKeyCode::None) return 0;
  const TShiftState shift = ShiftFromModifiers(ModifiersAfterKey(event->keyval, GdkModifierType(event->state), true));
  bool taken = false;
  self->FBackend.Guard([&] { taken = self->FSink->ViewKeyDown(vk, shift); });
  return taken ? 1 : 0;
}

int TGtkWebView::OnButton(void* data, GdkEventButton* event) {
  auto* self = static_cast<TGtkWebView*>(data);
  if (!self->FSink || event->type != GDK_BUTTON_PRESS) return 0;
  if (event->button != kBackButton && event->button != kForwardButton) return 0;
  const TKeyCode vk = event->button == kBackButton ? TKeyCode::BrowserBack : TKeyCode::BrowserForward;
  bool taken = false;
  self->FBackend.Guard(
      [&] { taken = self->FSink->ViewKeyDown(vk, ShiftFromModifiers(GdkModifierType(event->state))); });
  return taken ? 1 : 0;
}

void TGtkWebView::OnLoading(void* data, int loading) {
  auto* self = static_cast<TGtkWebView*>(data);
  if (self->FSink) self->FBackend.Guard([&] { self->FSink->LoadingChanged(loading != 0); });
}

}  // namespace vcl::gtk
