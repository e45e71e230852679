// The web-view module: WebKitGTK views for the GTK backend, behind the C table of
// WebViewModule.h. Only this module links the web engine.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "GtkOpenAddress.h"
#include "WebViewModule.h"

namespace {

const char kErrorPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Velbrook</title></head>"
    "<body style='font-family:sans-serif;color:#333;margin:2em'>"
    "<h3>页面出错了</h3><p>网页进程意外停止。请重新查询。</p>"
    "<p style='color:#777'>The page stopped unexpectedly. Please look it up again.</p>"
    "</body></html>";

// One web context for the program: its own website data under the user's data and cache
// folders, TLS errors failing the load, the web process sandboxed.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), "velbrook", nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "velbrook", nullptr);
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    g_free(dataDir);
    g_free(cacheDir);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // WebKit's own switch WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 still lets a test
    // environment that cannot run the sandbox opt out.
    webkit_web_context_set_sandbox_enabled(made, TRUE);
    return made;
  }();
  return context;
}

WebKitSettings* NewSettings() {
  WebKitSettings* settings = webkit_settings_new();
  // Without a GPU the GL path is slower, heavier and keeps spinning after a load.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef VELBROOK_DEVELOPER_EXTRAS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  return settings;
}

bool HasScheme(const char* address, const char* scheme) {
  gchar* s = address ? g_uri_parse_scheme(address) : nullptr;
  const bool same = s && g_ascii_strcasecmp(s, scheme) == 0;
  g_free(s);
  return same;
}

}  // namespace

struct VelbrookWebView {
  GtkOverlay* Overlay = nullptr;  // weak
  WebKitWebView* View = nullptr;  // our own reference
  GdkRectangle Bounds{0, 0, 0, 0};
  std::vector<std::pair<gpointer, gulong>> Handlers;
  int Crashes = 0;  // since the last navigation the program asked for
  std::string Address;
};

namespace {

gboolean OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (widget != GTK_WIDGET(self->View)) return FALSE;
  *allocation = self->Bounds;
  return TRUE;
}

// Pages may not open windows of their own: what they would open goes to the default browser.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // mailto: links have no page to show here.
    if (!HasScheme(address, "mailto")) return FALSE;
  }
  vcl::gtk::OpenInDefaultHandler(address);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  vcl::gtk::OpenInDefaultHandler(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// A crashed web process: load the page again once; after a second crash show a short error
// page rather than a dead area.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  ++self->Crashes;
  const char* current = webkit_web_view_get_uri(view);
  const std::string address = current && *current ? current : self->Address;
  if (self->Crashes == 1 && !address.empty())
    webkit_web_view_load_uri(view, address.c_str());
  else
    webkit_web_view_load_html(view, kErrorPage, nullptr);
}

template <class F>
void Connect(VelbrookWebView* self, gpointer instance, const char* signal, F callback) {
  self->Handlers.emplace_back(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), self));
}

VelbrookWebView* Create(GtkOverlay* overlay) {
  auto* self = new VelbrookWebView;
  self->Overlay = overlay;
  g_object_add_weak_pointer(G_OBJECT(overlay), reinterpret_cast<gpointer*>(&self->Overlay));
  WebKitSettings* settings = NewSettings();
  self->View = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(self->View);
  Connect(self, self->View, "decide-policy", &OnDecidePolicy);
  Connect(self, self->View, "create", &OnCreate);
  Connect(self, self->View, "web-process-terminated", &OnWebProcessTerminated);
  Connect(self, overlay, "get-child-position", &OnChildPosition);
  gtk_widget_set_no_show_all(GTK_WIDGET(self->View), TRUE);
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(self->View));
  return self;
}

void Navigate(VelbrookWebView* self, const char* address) {
  self->Address = address ? address : "";
  self->Crashes = 0;
  webkit_web_view_load_uri(self->View, self->Address.c_str());
}

void SetBounds(VelbrookWebView* self, int x, int y, int width, int height) {
  self->Bounds = {x, y, std::max(0, width), std::max(0, height)};
  gtk_widget_queue_resize(GTK_WIDGET(self->View));
}

void SetVisible(VelbrookWebView* self, int visible) { gtk_widget_set_visible(GTK_WIDGET(self->View), visible != 0); }

void Focus(VelbrookWebView* self) { gtk_widget_grab_focus(GTK_WIDGET(self->View)); }

void Destroy(VelbrookWebView* self) {
  for (auto& [instance, id] : self->Handlers) {
    // The overlay may have gone with its window already (and taken its handlers with it).
    if (instance == static_cast<gpointer>(self->Overlay) || instance == static_cast<gpointer>(self->View))
      g_signal_handler_disconnect(instance, id);
  }
  if (self->Overlay) g_object_remove_weak_pointer(G_OBJECT(self->Overlay), reinterpret_cast<gpointer*>(&self->Overlay));
  gtk_widget_destroy(GTK_WIDGET(self->View));
  g_object_unref(self->View);
  delete self;
}

const VelbrookWebViewApi kApi = {
    VELBROOK_WEBVIEW_API_VERSION, &Create, &Navigate, &SetBounds, &SetVisible, &Destroy, &Focus};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VelbrookWebViewApi* velbrook_webview_api(void) { return &kApi; }
