#include "platform/gtk/GtkWebView.h"

#include <algorithm>

#include "platform/Messages.h"
#include "platform/gtk/GtkBackendImpl.h"
#include "platform/gtk/GtkKeys.h"
#include "platform/gtk/webview/WebViewModule.h"

namespace vcl::gtk {

namespace {

// The pointer's back and forward buttons, as X numbers them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// The engine asks for the session bus synchronously while it makes each view, and GIO lets the
// connection go once nobody holds it: each such call connects afresh and, without a bus address
// in the environment, first runs dbus-launch (X11 autolaunch) and waits for it. Connecting
// ahead, on GIO's worker thread, and keeping the connection makes those calls return at once.
void ConnectSessionBusAhead() {
  static bool asked = false;
  if (asked) return;
  asked = true;
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        static GDBusConnection* kept = nullptr;
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus && !kept)
          kept = bus;
        else if (bus)
          g_object_unref(bus);
        if (error) g_error_free(error);
      },
      nullptr);
}

}  // namespace

TGtkWebView::TGtkWebView(TGtkBackend& backend, GtkOverlay* overlay) : FBackend(backend), FOverlay(overlay) {
  g_object_add_weak_pointer(G_OBJECT(FOverlay), reinterpret_cast<gpointer*>(&FOverlay));
  // The pointer's back and forward buttons over the window's own drawing (its bars) go back
  // and forward as they do over the page. The "event" signal comes before the drawing area's
  // own button handler, which takes every press.
  if (GtkWidget* area = gtk_bin_get_child(GTK_BIN(FOverlay))) {
    FArea = area;
    g_object_add_weak_pointer(G_OBJECT(FArea), reinterpret_cast<gpointer*>(&FArea));
    FAreaHandler = g_signal_connect(FArea, "event", G_CALLBACK(&OnAreaEvent), this);
  }
}

TGtkWebView::~TGtkWebView() {
  EndWarm();
  FIdleWarmSource.Cancel();
  if (FArea) {
    g_signal_handler_disconnect(FArea, FAreaHandler);
    g_object_remove_weak_pointer(G_OBJECT(FArea), reinterpret_cast<gpointer*>(&FArea));
  }
  if (FView) FApi->Destroy(FView);
  if (FOverlay) g_object_remove_weak_pointer(G_OBJECT(FOverlay), reinterpret_cast<gpointer*>(&FOverlay));
}

void TGtkWebView::Prepare() {
  if (FView) return;
  if (!FOverlay) throw Exception(u"The web view's window is gone");
  FApi = &FBackend.WebViewApi();
  FView = FApi->Create(FOverlay);
  if (!FView) throw Exception(u"Cannot create the web view");
  const VelbrookWebViewEvents events{this, &OnKey, &OnButton, &OnLoading, &OnShown};
  FApi->SetEvents(FView, &events);
  FApi->SetBounds(FView, FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height());
  FApi->SetVisible(FView, FVisible);
  if (FProgressColor >= 0) SetProgressColor(FProgressColor);
  if (FZoom != 1.0) FApi->SetZoom(FView, FZoom);
}

void TGtkWebView::WarmImpl(const std::string& siteUrl) {
  if (FWarmStep != TWarmStep::None) return;
  FWarmUrl = siteUrl;
  FWarmStep = TWarmStep::LoadingModule;
  ConnectSessionBusAhead();
  // The key that showed a lookup is coming counts as typing: the warm-up waits for the user to
  // pause from here on (the windows tell the backend of every key they get).
  FWarmBeganUs = g_get_monotonic_time();
  const TLifeWatch alive = FLifetime.Watch();
  FBackend.PreloadWebViewModule([this, alive] {
    if (!alive.Alive() || FWarmStep != TWarmStep::LoadingModule) return;
    FWarmStep = TWarmStep::SetUpEngine;
    WaitForTypingPause(0);
  });
}

void TGtkWebView::WarmAtIdleImpl(const std::string& siteUrl) {
  if (FWarmStep != TWarmStep::None || FIdleWarmSource.Pending()) return;
  const TLifeWatch alive = FLifetime.Watch();
  FBackend.AfterFirstFrame([this, alive, siteUrl] {
    if (!alive.Alive() || FWarmStep != TWarmStep::None || FIdleWarmSource.Pending()) return;
    FWarmUrl = siteUrl;
    WarmWhenLeftAlone();
  });
}

namespace {

// Whether a mouse button is held now: during a drag of the window the window manager holds the
// pointer, and the program hears nothing of it.
bool PointerButtonHeld() {
  GdkDisplay* display = gdk_display_get_default();
  // Only an X server answers where the pointer is outside our windows (a Wayland compositor
  // does not, and moves windows itself).
  if (!display || !g_str_has_prefix(G_OBJECT_TYPE_NAME(display), "GdkX11")) return false;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  GdkModifierType mask = GdkModifierType(0);
  gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_display_get_default_screen(display)), nullptr, &mask);
  return (mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
}

}  // namespace

// The window left alone for a moment after its first frame (no key typed, no mouse button held):
// the engine gets ready then, step by step, each step waiting while a button is held. Set up in
// the window's first moments, it made the window manager drop a drag of the window begun
// meanwhile (seen on Xorg with two monitors); much later, a name pasted in the first second
// found the engine cold.
void TGtkWebView::WarmWhenLeftAlone() {
  constexpr guint kLeftAloneMs = 600;
  FIdleWarmSource.Timeout(G_PRIORITY_LOW, kLeftAloneMs, [this] {
    if (FWarmStep != TWarmStep::None) return;  // a key or a paste started it meanwhile
    if (PointerButtonHeld() || g_get_monotonic_time() - FBackend.LastKeyUs() < gint64(kLeftAloneMs) * 1000) {
      WarmWhenLeftAlone();
      return;
    }
    FBackend.Guard([&] { WarmImpl(FWarmUrl); });
  });
}

void TGtkWebView::HurryImpl(const std::string& siteUrl) {
  FIdleWarmSource.Cancel();
  if (FWarmStep == TWarmStep::Done || FHurry) return;
  FHurry = true;
  if (FWarmStep == TWarmStep::None) {
    WarmImpl(siteUrl);
    return;
  }
  // A step waiting for a pause runs now instead (the module's load reports by itself).
  if (FWarmTimer.Pending()) WaitForTypingPause(0);
}

gint64 TGtkWebView::LastKeyUs() const { return std::max(FBackend.LastKeyUs(), FWarmBeganUs); }

// Runs the next step once the user has typed nothing for a while, and no sooner than
// atLeastUs from now (keys that came in while a step blocked the loop are handled first).
void TGtkWebView::WaitForTypingPause(gint64 atLeastUs) {
  const gint64 due = FHurry ? atLeastUs : std::max(LastKeyUs() + kTypingPauseUs - g_get_monotonic_time(), atLeastUs);
  FWarmTimer.Timeout(G_PRIORITY_DEFAULT, guint(std::max<gint64>(due, 0) / 1000), [this] { WarmTimerDue(); });
}

void TGtkWebView::WarmTimerDue() {
  if (!FHurry && g_get_monotonic_time() - LastKeyUs() < kTypingPauseUs)
    WaitForTypingPause(0);
  else if (!FHurry && PointerButtonHeld())
    WaitForTypingPause(kTypingPauseUs);
  else
    FBackend.Guard([&] { WarmStep(); });
  if (FWarmStep == TWarmStep::Done) EndWarm();
}

// One step of the warm-up. Each holds the loop for a while (tens to hundreds of milliseconds,
// depending on the machine), so each waits for its own pause in the typing; a step that fails
// ends the warm-up (the lookup then reports it).
void TGtkWebView::WarmStep() {
  const gint64 started = g_get_monotonic_time();
  const char* step = "";
  switch (FWarmStep) {
    case TWarmStep::SetUpEngine:
      step = "engine set up";
      FWarmStep = TWarmStep::Done;
      FApi = &FBackend.WebViewApi();
      FApi->Begin();
      FWarmStep = TWarmStep::ResolveHost;
      break;
    case TWarmStep::ResolveHost:
      // Starts the network process: a step of its own.
      step = "host resolved";
      FWarmStep = TWarmStep::Done;
      FApi->ResolveHost(FWarmUrl.c_str());
      FWarmStep = TWarmStep::MakeView;
      break;
    case TWarmStep::MakeView:
      step = "view made";
      FWarmStep = TWarmStep::Done;
      Prepare();
      FWarmStep = TWarmStep::StartEngine;
      break;
    case TWarmStep::StartEngine:
      step = "engine started";
      EndWarm();
      FApi->Warm(FView, FWarmUrl.c_str());
      break;
    default:
      return;
  }
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "warm-up: %s in %.1f ms", step, (g_get_monotonic_time() - started) / 1000.0);
  constexpr gint64 kLetKeysThroughUs = 10'000;
  if (FWarmStep != TWarmStep::Done) WaitForTypingPause(kLetKeysThroughUs);
}

void TGtkWebView::EndWarm() {
  FWarmStep = TWarmStep::Done;
  FWarmTimer.Cancel();
}

void TGtkWebView::NavigateImpl(const std::string& url) {
  // A lookup now: the engine starts with it.
  FIdleWarmSource.Cancel();
  EndWarm();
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
  self->FBackend.KeyPressed();
  if (!self->FSink) return 0;
  const TKeyCode vk = VirtualKeyOfEvent(event);
  if (vk == TKeyCode::None) return 0;
  const TShiftState shift = ShiftFromModifiers(ModifiersAfterKey(event->keyval, GdkModifierType(event->state), true));
  bool taken = false;
  self->FBackend.Guard([&] { taken = self->FSink->ViewKeyDown(vk, shift); });
  return taken ? 1 : 0;
}

gboolean TGtkWebView::OnAreaEvent(GtkWidget*, GdkEvent* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto* self = static_cast<TGtkWebView*>(data);
  return self->FView && OnButton(self, &event->button) ? TRUE : FALSE;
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

void TGtkWebView::OnShown(void* data) {
  auto* self = static_cast<TGtkWebView*>(data);
  if (self->FSink) self->FBackend.Guard([&] { self->FSink->ViewShown(); });
}

}  // namespace vcl::gtk
