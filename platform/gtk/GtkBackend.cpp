#include "platform/gtk/GtkBackend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WindowManager.h"
#include "platform/gtk/GtkBackendImpl.h"
#include "platform/gtk/GtkNativeWindow.h"
#include "platform/gtk/GtkOpenAddress.h"
#include "platform/gtk/UserFolders.h"
#include "platform/gtk/webview/WebViewModule.h"

#ifndef VELBROOK_WEBVIEW_MODULE
#define VELBROOK_WEBVIEW_MODULE "velbrook_webview.so"
#endif

namespace vcl::gtk {

namespace {

std::unique_ptr<TGtkBackend> gInstalled;

std::string ExecutableDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, size_t(n));
  const auto slash = s.rfind('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

GtkWindow* GtkWindowOf(INativeWindow* window) {
  auto* native = dynamic_cast<TGtkNativeWindow*>(window);
  return native ? native->Window() : nullptr;
}

}  // namespace

namespace {

void OpenDisplay(int* argc, char*** argv) {
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(argc, argv)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
      throw Exception(u"Cannot open a display: DISPLAY is not set");
    throw Exception(u"Cannot open a display: " + Utf8ToString(display && *display ? display : wayland));
  }
}

// An icon's pixels from a PNG file, or null. Read by cairo's PNG reader, which the class
// library's pictures use already, rather than through an image loader module of the toolkit's.
GdkPixbuf* ReadIconPng(const char* path) {
  TCairoSurfaceRef surface(cairo_image_surface_create_from_png(path));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
  return w > 0 && h > 0 ? gdk_pixbuf_get_from_surface(surface.get(), 0, 0, w, h) : nullptr;
}

// The window's icon: the application's icon as installed in the hicolor theme, looked up by its
// name beside the executable (a relocated install or a DESTDIR tree), then in the user's and the
// system's data folders. The sizes window managers show are read straight from their PNGs:
// loading the icon theme for them would cost the start-up a megabyte and a half.
void SetWindowIcon(const char* iconName) {
  std::vector<std::string> roots{ExecutableDir() + "/../share"};
  roots.emplace_back(g_get_user_data_dir());
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) roots.emplace_back(*dir);
  for (const std::string& root : roots) {
    GList* icons = nullptr;
    for (int size : {16, 32, 48, 64}) {
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      const std::string file = std::string(iconName) + ".png";
      gchar* path = g_build_filename(root.c_str(), "icons", "hicolor", folder.c_str(), "apps", file.c_str(), nullptr);
      if (GdkPixbuf* icon = ReadIconPng(path)) icons = g_list_append(icons, icon);
      g_free(path);
    }
    if (icons) {
      gtk_window_set_default_icon_list(icons);
      g_list_free_full(icons, g_object_unref);
      return;
    }
  }
}

void Install() {
  gInstalled = std::make_unique<TGtkBackend>();
  InstallBackend(gInstalled.get());
}

}  // namespace

void InstallGtkBackend(const char* applicationId) {
  OpenDisplay(nullptr, nullptr);
  if (applicationId) {
    // The class goes into every window's WM_CLASS, which the desktop entry's StartupWMClass
    // names (set once GTK has set its own from the program's name).
    gdk_set_program_class(applicationId);
    SetWindowIcon(applicationId);
  }
  Install();
}

void InstallGtkBackend(int* argc, char*** argv) {
  OpenDisplay(argc, argv);
  Install();
}

void SetFirstFrameCallback(std::function<void(int64_t monotonicUs)> callback) {
  if (!gInstalled) throw Exception(u"The GTK backend is not installed");
  gInstalled->SetFirstFrameCallback(std::move(callback));
}

// ---------------------------------------------------------------- loop

TGtkBackend::TGtkBackend() {
  // Monitors plugged in or out, or changed in size or arrangement; their reports come in
  // bursts and are handed on once the burst is over.
  FDisplay = gdk_display_get_default();
  if (!FDisplay) return;
  FScreen = gdk_display_get_default_screen(FDisplay);
  FMonitorAdded = g_signal_connect(FDisplay, "monitor-added", G_CALLBACK(&TGtkBackend::OnMonitorsChanged), this);
  FMonitorRemoved = g_signal_connect(FDisplay, "monitor-removed", G_CALLBACK(&TGtkBackend::OnMonitorsChanged), this);
  FMonitorsChanged = g_signal_connect(FScreen, "monitors-changed", G_CALLBACK(&TGtkBackend::OnScreenChanged), this);
}

TGtkBackend::~TGtkBackend() {
  if (FDisplay) {
    g_signal_handler_disconnect(FDisplay, FMonitorAdded);
    g_signal_handler_disconnect(FDisplay, FMonitorRemoved);
    g_signal_handler_disconnect(FScreen, FMonitorsChanged);
  }
  if (FFirstFrameHandler) g_signal_handler_disconnect(FFirstFrameClock, FFirstFrameHandler);
  // The module stays loaded: GTK types it registered cannot be unregistered.
}

void TGtkBackend::Process() {
  if (FLoopSink) Guard([&] { FLoopSink->ProcessPending(); });
}

void TGtkBackend::RequestProcessing() {
  if (!FIdleSource.Pending()) FIdleSource.Idle(G_PRIORITY_DEFAULT_IDLE, [this] { Process(); });
}

void TGtkBackend::RequestWakeUp(int delayMs) {
  FWakeUpSource.Cancel();
  if (delayMs >= 0) FWakeUpSource.Timeout(G_PRIORITY_DEFAULT, guint(delayMs), [this] { Process(); });
}

int64_t TGtkBackend::NowMs() { return g_get_monotonic_time() / 1000; }

void TGtkBackend::RethrowPending() {
  if (FPendingError) std::rethrow_exception(std::exchange(FPendingError, nullptr));
}

void TGtkBackend::RunLoop(const std::function<bool()>& done) {
  RethrowPending();
  while (!done()) {
    g_main_context_iteration(nullptr, TRUE);
    RethrowPending();
  }
}

void TGtkBackend::SurfaceDrawn(GtkWidget* widget) {
  if (FFirstFrameShown || FFirstFrameHandler) return;
  FFirstFrameClock = gtk_widget_get_frame_clock(widget);
  if (FFirstFrameClock)
    FFirstFrameHandler =
        g_signal_connect(FFirstFrameClock, "after-paint", G_CALLBACK(&TGtkBackend::OnAfterPaint), this);
}

void TGtkBackend::OnAfterPaint(GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<TGtkBackend*>(data);
  g_signal_handler_disconnect(clock, self->FFirstFrameHandler);
  self->FFirstFrameHandler = 0;
  self->FFirstFrameClock = nullptr;
  self->FFirstFrameShown = true;
  if (auto callback = std::exchange(self->FFirstFrame, nullptr)) self->Guard([&] { callback(g_get_monotonic_time()); });
  auto calls = std::exchange(self->FAfterFirstFrame, {});
  for (auto& call : calls) self->Guard([&] { call(); });
}

void TGtkBackend::AfterFirstFrame(std::function<void()> call) {
  if (FFirstFrameShown)
    call();
  else
    FAfterFirstFrame.push_back(std::move(call));
}

// ---------------------------------------------------------------- windows and the screen

std::unique_ptr<INativeWindow> TGtkBackend::CreateNativeWindow(INativeWindowSink* sink) {
  return std::make_unique<TGtkNativeWindow>(*this, sink);
}

TSize TGtkBackend::ScreenSize() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return {r.width, r.height};
}

std::vector<TMonitorInfo> TGtkBackend::Monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // The desktop may name no primary monitor (Wayland, or X without one set): the first one is.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<TMonitorInfo> monitors;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle r, w;
    gdk_monitor_get_geometry(monitor, &r);
    gdk_monitor_get_workarea(monitor, &w);
    monitors.push_back({Bounds(r.x, r.y, r.width, r.height), Bounds(w.x, w.y, w.width, w.height),
                        primary ? monitor == primary : i == 0});
  }
  return monitors;
}

void TGtkBackend::OnMonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer data) {
  static_cast<TGtkBackend*>(data)->QueueMonitorsReport();
}

void TGtkBackend::OnScreenChanged(GdkScreen*, gpointer data) { static_cast<TGtkBackend*>(data)->QueueMonitorsReport(); }

void TGtkBackend::QueueMonitorsReport() {
  if (!FMonitorsSource.Pending())
    FMonitorsSource.Idle(G_PRIORITY_DEFAULT_IDLE, [this] { Guard([&] { ReportMonitorsChanged(); }); });
}

// ---------------------------------------------------------------- dialogs

// Each answer is the response id of its button.
constexpr gint ResponseOf(TMessageBoxResult result) { return gint(result); }

std::optional<TMessageBoxResult> TGtkBackend::MessageBoxImpl(INativeWindow* owner, const std::string& text,
                                                             const std::string& caption, TMessageBoxKind kind) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  const char* icon = nullptr;
  switch (kind.Icon) {
    case TMessageBoxIcon::Error:
      type = GTK_MESSAGE_ERROR;
      icon = "dialog-error";
      break;
    case TMessageBoxIcon::Question:
      type = GTK_MESSAGE_QUESTION;
      icon = "dialog-question";
      break;
    case TMessageBoxIcon::Warning:
      type = GTK_MESSAGE_WARNING;
      icon = "dialog-warning";
      break;
    case TMessageBoxIcon::Information:
      type = GTK_MESSAGE_INFO;
      icon = "dialog-information";
      break;
    case TMessageBoxIcon::None:
      break;
  }
  GtkWindow* parent = GtkWindowOf(owner);
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  if (icon) {
    // GTK 3 message dialogs show an icon only when given one; the platform's boxes show theirs.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(image);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

  using R = TMessageBoxResult;
  const gint ok = ResponseOf(R::Ok), cancel = ResponseOf(R::Cancel), yes = ResponseOf(R::Yes), no = ResponseOf(R::No);
  // The buttons speak the desktop's language, in the toolkit's own words for them (its
  // translations, bound when it started); the message and the title stay as given.
  const auto label = [](const char* text) { return g_dgettext("gtk30", text); };
  switch (kind.Buttons) {
    case TMessageBoxButtons::OkCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), label("_Cancel"), cancel, label("_OK"), ok, nullptr);
      break;
    case TMessageBoxButtons::YesNoCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), label("_Cancel"), cancel, label("_No"), no, label("_Yes"), yes,
                             nullptr);
      break;
    case TMessageBoxButtons::YesNo:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), label("_No"), no, label("_Yes"), yes, nullptr);
      break;
    case TMessageBoxButtons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("_OK"), ok);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), ResponseOf(kind.DefaultResult()));

  // gtk_dialog_run nests the main loop: our idle and timer sources keep running meanwhile.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  RethrowPending();
  // Esc and the window's close button answer a negative response: no button.
  if (response <= 0) return std::nullopt;
  return R(response);
}

bool TGtkBackend::OpenUrlImpl(const std::string& url) { return OpenInDefaultHandler(url.c_str()); }

namespace {

// The text a selection holds, empty when it holds none.
String SelectionTextOf(GdkAtom selection) {
  GtkClipboard* clipboard = gtk_clipboard_get(selection);
  // UTF-8 text is read as the bytes it is: a NUL inside does not end it, and ill-formed
  // sequences become U+FFFD rather than being read as another encoding.
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"));
  if (data) {
    const gint length = gtk_selection_data_get_length(data);
    const bool bytes = length >= 0 && gtk_selection_data_get_format(data) == 8;
    String result;
    if (bytes)
      result = Utf8ToString({reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), size_t(length)});
    gtk_selection_data_free(data);
    if (bytes) return result;
  }
  // Other text types, converted by the toolkit.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return {};
  String result = Utf8ToString(text);
  g_free(text);
  return result;
}

}  // namespace

String TGtkBackend::ClipboardText() {
  String text = SelectionTextOf(GDK_SELECTION_CLIPBOARD);
  RethrowPending();
  return text;
}

String SelectedText() {
  String text = SelectionTextOf(GDK_SELECTION_PRIMARY);
  const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 32; });
  return blank ? SelectionTextOf(GDK_SELECTION_CLIPBOARD) : text;
}

void TGtkBackend::SetClipboardText(const String& text) {
  const std::string utf8 = StringToUtf8(text);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), gint(utf8.size()));
}

namespace {

struct TMenuRun {
  int Chosen = -1;
  bool Closed = false;
};

void OnMenuItemActivate(GtkMenuItem* item, gpointer data) {
  static_cast<TMenuRun*>(data)->Chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "velbrook-index"));
}

void OnMenuDeactivate(GtkMenuShell*, gpointer data) { static_cast<TMenuRun*>(data)->Closed = true; }

}  // namespace

int TGtkBackend::PopupMenu(INativeWindow* window, const std::vector<TMenuItemSpec>& items, TPoint client) {
  auto* native = dynamic_cast<TGtkNativeWindow*>(window);
  if (!native || items.empty()) return -1;
  TMenuRun run;
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  std::vector<std::pair<GtkWidget*, gulong>> handlers;
  for (size_t i = 0; i < items.size(); ++i) {
    GtkWidget* item = items[i].Caption.empty()
                          ? gtk_separator_menu_item_new()
                          : gtk_menu_item_new_with_mnemonic(StringToUtf8(items[i].Caption).c_str());
    gtk_widget_set_sensitive(item, items[i].Enabled);
    g_object_set_data(G_OBJECT(item), "velbrook-index", GINT_TO_POINTER(int(i)));
    handlers.emplace_back(item, g_signal_connect(item, "activate", G_CALLBACK(OnMenuItemActivate), &run));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  handlers.emplace_back(menu, g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuDeactivate), &run));
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), native->DrawingArea(), nullptr);

  const GdkRectangle at{client.X, client.Y, 1, 1};
  // The event that asked for the menu: the one being handled, else the latest press.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) trigger = native->LatestPressEvent();
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(native->DrawingArea()), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  if (trigger) gdk_event_free(trigger);
  // The menu may fail to pop up (no grab): then it never shows and never deactivates.
  if (!gtk_widget_get_visible(menu)) run.Closed = true;
  // An item's "activate" comes in the same event as the menu's "deactivate", so the choice is
  // known once the loop returns after the close.
  while (!run.Closed) g_main_context_iteration(nullptr, TRUE);

  for (auto& [object, id] : handlers) g_signal_handler_disconnect(object, id);
  gtk_menu_detach(GTK_MENU(menu));
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  RethrowPending();
  return run.Chosen;
}

void TGtkBackend::Beep() { gdk_display_beep(gdk_display_get_default()); }

// ---------------------------------------------------------------- the web-view module

static std::vector<std::string> WebViewModuleCandidates() {
  const std::string bin = ExecutableDir();
  std::vector<std::string> paths;
#ifdef VELBROOK_WEBVIEW_RELATIVE_DIR
  // An install, wherever its prefix was moved to.
  paths.push_back(bin + "/" VELBROOK_WEBVIEW_RELATIVE_DIR "/" VELBROOK_WEBVIEW_MODULE);
#endif
#ifdef VELBROOK_WEBVIEW_INSTALL_DIR
  paths.push_back(VELBROOK_WEBVIEW_INSTALL_DIR "/" VELBROOK_WEBVIEW_MODULE);
#endif
  // The build tree.
  paths.push_back(bin + "/" VELBROOK_WEBVIEW_MODULE);
  return paths;
}

// The process's one loader: a load may begin before the display is opened and the backend made.
static TWebViewModuleLoader& WebViewModule() {
  static TWebViewModuleLoader loader;
  return loader;
}

void TGtkBackend::PreloadWebViewModule(std::function<void()> onLoaded) {
  WebViewModule().Start(WebViewModuleCandidates(), std::move(onLoaded));
}

const VelbrookWebViewApi& TGtkBackend::WebViewApi() {
  const VelbrookWebViewApi& api = WebViewModule().Api(WebViewModuleCandidates());
  // The user's data or cache folder had a private one put in its place at start-up: website
  // data put there would go when the program ends, so it stays in memory, as the engine says.
  static const bool told = [&api] {
    if (!UserFolderProblem().empty()) api.KeepDataInMemory(UserFolderProblem().c_str());
    return true;
  }();
  (void)told;
  return api;
}

void PreloadWebView() { WebViewModule().Start(WebViewModuleCandidates(), nullptr); }

}  // namespace vcl::gtk
