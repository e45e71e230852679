// The web-view module: WebKitGTK views for the GTK backend, behind the C table of
// WebViewModule.h. Only this module links the web engine.
#include <glib/gstdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/GtkOpenAddress.h"
#include "platform/gtk/webview/HandOff.h"
#include "platform/gtk/webview/WebViewModule.h"
#include "platform/gtk/webview/WebViewPages.h"

namespace {

// Whether the folder can hold website data: made if missing, and a small file can be written
// into it (a file in its place, a read-only mount or a full disk all fail here). Says why not.
bool UsableFolder(const char* folder, std::string& why) {
  if (g_mkdir_with_parents(folder, 0700) != 0 || !g_file_test(folder, G_FILE_TEST_IS_DIR)) {
    why = std::string(folder) + ": " + g_strerror(errno);
    return false;
  }
  gchar* probe = g_build_filename(folder, ".velbrook-probe-XXXXXX", nullptr);
  const int fd = g_mkstemp(probe);
  bool written = false;
  if (fd >= 0) {
    // A full file system refuses the first block of a new file.
    char block[4096] = {};
    written = write(fd, block, sizeof block) == ssize_t(sizeof block) && fsync(fd) == 0;
    if (!written) why = std::string(folder) + ": " + g_strerror(errno);
    close(fd);
    g_unlink(probe);
  } else {
    why = std::string(folder) + ": " + g_strerror(errno);
  }
  g_free(probe);
  return written;
}

// Why the website data is kept in memory this run (empty: it is kept in its folders).
std::string& InMemoryReason() {
  static std::string reason;
  return reason;
}

// One web context for the program: its own website data under the user's data and cache
// folders (in memory for the run when either cannot be used), TLS errors failing the load, the
// web process sandboxed.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), "velbrook", nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "velbrook", nullptr);
    std::string why = InMemoryReason();
    WebKitWebsiteDataManager* manager = nullptr;
    if (why.empty() && UsableFolder(dataDir, why) && UsableFolder(cacheDir, why)) {
      manager =
          webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    } else {
      InMemoryReason() = why;
      g_printerr("velbrook: website data is kept in memory for this run (%s)\n", why.c_str());
      manager = webkit_website_data_manager_new_ephemeral();
    }
    g_free(dataDir);
    g_free(cacheDir);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Always: the program's start-up has put a private folder in place of any user folder the
    // sandbox could not bind. WebKit's own switch WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
    // still lets a test environment that cannot run the sandbox opt out.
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

struct VelbrookWebView;

// A question to the web process (a script that does nothing, in a world of its own): a process
// that loops in a page's script, or waits on a page's dialog, does not answer it.
struct VelbrookWebViewPing {
  VelbrookWebView* Self;  // null once the view has gone, or no longer waits for the answer
};

struct VelbrookWebView {
  GtkOverlay* Overlay = nullptr;      // weak
  WebKitWebView* View = nullptr;      // our own reference
  GtkWidget* ProgressLine = nullptr;  // owned by the overlay
  GdkRectangle Bounds{0, 0, 0, 0};
  // Whether the backend wants the view shown. A view shown while a lookup's page is coming is
  // held back until that page commits or its load ends: the window's own drawing shows there
  // meanwhile, rather than the page the view showed last (another name's) or frames of a blank
  // page drawn at each size the window passes through.
  bool Shown = false;
  std::vector<std::pair<gpointer, gulong>> Handlers;
  // Lets through what pages hand to the desktop, at most once a second.
  vcl::gtk::THandOffGate HandOffs;
  int Crashes = 0;  // since the last navigation the program asked for
  std::string Address;
  VelbrookWebViewEvents Events{};
  GdkRGBA ProgressColor{0.0, 0.65, 0.85, 1.0};
  bool Loading = false;
  bool StoppedByUser = false;  // Stop was asked for since the latest load began
  // A lookup whose address differs from the page shown only after '#': the engine moves
  // within the page, and the page is then loaded again as a new one.
  std::string ReloadWhenAt;
  std::string ErrorPageFor;                     // the address whose error page was shown last
  bool ErrorPagePending = false;                // our error page is the load in progress
  bool ShowingErrorPage = false;                // the page shown is our error page for ErrorPageFor
  WebKitUserContentManager* Content = nullptr;  // our own reference
  bool Warmed = false;
  // A hidden page sharing this view's web process, whose blank load started the process ahead
  // of the first lookup; let go once the view shows a page of its own.
  WebKitWebView* WarmView = nullptr;  // our own reference

  // A new lookup always wins: the address asked for last (pending while the page shown is left
  // for it), and whether the web process has answered since it was asked.
  std::string Wanted;
  bool WantedPending = false;
  bool LookupLoading = false;           // the lookup's page has not come yet: the page shown may not ask to stay
  bool ProcessUp = false;               // the view's web process has shown a page (and was not ended since)
  guint AnswerTimer = 0;                // how long the web process may take to answer a lookup
  VelbrookWebViewPing* Ping = nullptr;  // the question the web process has not answered yet
  bool Answered = true;

  // The page's script dialogs: the one showing (ours, answered asynchronously), how many came
  // since the page was shown, and whether the user stopped them.
  WebKitScriptDialog* ScriptDialog = nullptr;  // our reference while Dialog shows
  GtkWidget* Dialog = nullptr;
  GtkWidget* DialogEntry = nullptr;  // a prompt's answer
  GtkWidget* DialogStop = nullptr;   // the check box that stops more dialogs
  int Dialogs = 0;
  bool DialogsStopped = false;
  gint64 LastDialogUs = 0;

  // The latest key or button the user pressed in the view; a print request is let through only
  // right after one, and uses it up.
  gint64 LastInputUs = 0;
  bool InputUsed = true;

  // Says once, over the page, that the website data is kept in memory this run.
  GtkWidget* Status = nullptr;  // owned by the overlay
  guint StatusTimer = 0;
  bool StatusShown = false;
};

namespace {

// The message channel of the error page's retry button.
#define kRetryChannel "velbrookRetry"

// The progress line's height in pixels, along the top of the view.
constexpr int kProgressLineHeight = 3;

gboolean OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (widget == GTK_WIDGET(self->View)) {
    *allocation = self->Bounds;
    return TRUE;
  }
  if (self->ProgressLine && widget == self->ProgressLine) {
    *allocation = {self->Bounds.x, self->Bounds.y, self->Bounds.width,
                   std::min(kProgressLineHeight, self->Bounds.height)};
    return TRUE;
  }
  if (self->Status && widget == self->Status) {
    int natural = 0, height = 0;
    gtk_widget_get_preferred_width(widget, nullptr, &natural);
    gtk_widget_get_preferred_height(widget, nullptr, &height);
    const int width = std::min(natural, self->Bounds.width);
    *allocation = {self->Bounds.x, self->Bounds.y + std::max(0, self->Bounds.height - height), width, height};
    return TRUE;
  }
  return FALSE;
}

// Hands what the page asked to open to the desktop's default handler when the user's gesture
// asked for it and nothing was handed on in the last second; mail addresses lose any file to
// attach. A page's own timers and scripts start nothing.
void HandOff(VelbrookWebView* self, WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  if (!self->HandOffs.Pass(g_get_monotonic_time())) return;
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!address) return;
  const std::string handed = HasScheme(address, "mailto") ? vcl::gtk::WithoutMailAttachments(address) : address;
  vcl::gtk::OpenInDefaultHandler(handed.c_str());
}

// Pages may not open windows of their own, and mailto: links have no page to show here: both
// are handed off (or ignored) instead.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !HasScheme(address, "mailto")) return FALSE;
  HandOff(static_cast<VelbrookWebView*>(data), action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  HandOff(static_cast<VelbrookWebView*>(data), action);
  return nullptr;
}

// ---------------------------------------------------------------- script dialogs

// A page that raised a dialog this recently is taken to be raising them in a loop.
constexpr gint64 kDialogLoopUs = 2'000'000;

// Destroys our dialog window, if the window it stands over has not taken it along already.
void DestroyDialogWindow(VelbrookWebView* self) {
  self->DialogEntry = self->DialogStop = nullptr;
  GtkWidget* widget = self->Dialog;
  if (!widget) return;
  g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&self->Dialog));
  self->Dialog = nullptr;
  gtk_widget_destroy(widget);
}

// Answers the page's dialog as Escape would (a leave-page question: leave, when a lookup is
// waiting) and closes ours.
void CloseScriptDialog(VelbrookWebView* self) {
  if (!self->ScriptDialog) return;
  WebKitScriptDialog* dialog = std::exchange(self->ScriptDialog, nullptr);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, self->WantedPending || self->LookupLoading ? TRUE : FALSE);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  DestroyDialogWindow(self);
}

void OnScriptDialogResponse(GtkDialog*, int response, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  WebKitScriptDialog* dialog = self->ScriptDialog;
  if (!dialog) return;
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, ok ? TRUE : FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      if (ok && self->DialogEntry)
        webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(self->DialogEntry)));
      break;
    default:
      break;
  }
  if (self->DialogStop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->DialogStop)))
    self->DialogsStopped = true;
  self->ScriptDialog = nullptr;
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  DestroyDialogWindow(self);
}

// The program's keys (those with Ctrl or Alt: Ctrl+L, reload, back) work while a page's dialog
// has the keyboard, as they do in the page.
gboolean OnScriptDialogKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (!(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) || !self->Events.Key) return FALSE;
  return self->Events.Key(self->Events.Data, event) ? TRUE : FALSE;
}

// The page's dialog as a window of the program's own, in the window's language, beside the
// window rather than modal to it: a new lookup, or the window's own buttons, still work.
void ShowScriptDialog(VelbrookWebView* self, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(self->View));
  GtkWidget* widget = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, leave ? "要离开此网站吗？" : "网页消息");
  if (top && gtk_widget_is_toplevel(top)) gtk_window_set_transient_for(window, GTK_WINDOW(top));
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, 360, -1);
  GtkDialog* box = GTK_DIALOG(widget);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(box, leave ? "留下(_S)" : "取消(_C)", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(box, leave ? "离开(_L)" : "确定(_O)", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  GtkWidget* content = gtk_dialog_get_content_area(box);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  const char* message = leave ? "您所做的更改可能不会保存。" : webkit_script_dialog_get_message(dialog);
  gchar* text = g_utf8_make_valid(message ? message : "", -1);
  GtkWidget* label = gtk_label_new(text);
  g_free(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(content), label);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    self->DialogEntry = gtk_entry_new();
    const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(self->DialogEntry), given ? given : "");
    gtk_entry_set_activates_default(GTK_ENTRY(self->DialogEntry), TRUE);
    gtk_container_add(GTK_CONTAINER(content), self->DialogEntry);
  }
  // From the second dialog of a page on, as desktop browsers do.
  if (self->Dialogs >= 2 && !leave) {
    self->DialogStop = gtk_check_button_new_with_label("阻止此页面创建更多对话框");
    gtk_container_add(GTK_CONTAINER(content), self->DialogStop);
  }
  g_signal_connect(widget, "response", G_CALLBACK(&OnScriptDialogResponse), self);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(&OnScriptDialogKey), self);
  self->ScriptDialog = webkit_script_dialog_ref(dialog);
  self->Dialog = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&self->Dialog));
  gtk_widget_show_all(widget);
  if (self->DialogEntry) gtk_widget_grab_focus(self->DialogEntry);
}

// Dialogs of a hidden page, of a page being left for a lookup, or of a page whose dialogs the
// user stopped, are answered at once as Escape would, and show nothing.
gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  self->Answered = true;
  const bool leave = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  if (!leave) self->LastDialogUs = g_get_monotonic_time();
  if (self->WantedPending || self->LookupLoading || self->DialogsStopped || self->ScriptDialog ||
      !gtk_widget_get_visible(GTK_WIDGET(view))) {
    if (leave) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (!leave) ++self->Dialogs;
  ShowScriptDialog(self, dialog);
  return TRUE;
}

// ---------------------------------------------------------------- print

// Printing needs the user: a key or a button pressed in the page within the last second, used
// up by the print it lets through. A page's own timers open nothing, and cannot open the
// dialog again once the user closed it.
gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  constexpr gint64 kGestureUs = 1'000'000;
  // A page that is not on screen (the compact window is back) prints nothing.
  const bool gesture = !self->InputUsed && g_get_monotonic_time() - self->LastInputUs < kGestureUs &&
                       gtk_widget_is_drawable(GTK_WIDGET(self->View));
  self->InputUsed = true;
  if (gesture) return FALSE;  // the engine's print dialog
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "print refused: no user gesture");
  return TRUE;
}

// ---------------------------------------------------------------- error pages

// Shows our own page in place of the address that could not be shown; reloading it (its retry
// button, F5) loads the address again.
void ShowErrorPage(VelbrookWebView* self, velbrook::TLoadProblem problem, const std::string& address,
                   unsigned certificateFlags, const std::string& detail) {
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "load problem %s: %.200s", velbrook::LoadProblemName(problem), address.c_str());
  const std::string page = velbrook::LoadErrorPage(problem, address, certificateFlags, detail);
  self->ErrorPageFor = address;
  self->ErrorPagePending = true;
  if (address.empty())
    webkit_web_view_load_html(self->View, page.c_str(), nullptr);
  else
    webkit_web_view_load_alternate_html(self->View, page.c_str(), address.c_str(), nullptr);
}

velbrook::TLoadProblem ProblemOf(const GError* error) {
  using velbrook::TLoadProblem;
  if (error->domain == G_RESOLVER_ERROR) return TLoadProblem::NotFound;
  if (error->domain == G_TLS_ERROR) return TLoadProblem::Certificate;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT:
        return TLoadProblem::TimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return TLoadProblem::NoAnswer;
      default:
        return TLoadProblem::Other;
    }
  }
  if (error->domain == SOUP_SESSION_ERROR && error->code == SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS)
    return TLoadProblem::TooManyRedirects;
  // The engine's own redirect limit comes without a domain of its own; only its words say it.
  if (error->message && g_strrstr(error->message, "redirection")) return TLoadProblem::TooManyRedirects;
  return TLoadProblem::Other;
}

void LookupEnded(VelbrookWebView* self);

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, const char* address, GError* error, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  LookupEnded(self);
  const std::string tried = address ? address : "";
  // A load replaced by another one, or turned into a download, is no error.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return TRUE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    // The user stopped a page that had not come yet: say so, with the way to try again.
    if (self->StoppedByUser && event == WEBKIT_LOAD_STARTED)
      ShowErrorPage(self, velbrook::TLoadProblem::Stopped, tried, 0, "");
    return TRUE;
  }
  // The certificate's own report has shown its page already.
  if (error->domain == G_TLS_ERROR && self->ErrorPageFor == tried) return TRUE;
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "load failed: %s %d %s", g_quark_to_string(error->domain), error->code,
        error->message ? error->message : "");
  ShowErrorPage(self, ProblemOf(error), tried, 0, error->message ? error->message : "");
  return TRUE;
}

// The TLS policy fails such loads: the page tells why, and offers no way past it.
gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, const char* address, GTlsCertificate*, GTlsCertificateFlags errors,
                                   gpointer data) {
  ShowErrorPage(static_cast<VelbrookWebView*>(data), velbrook::TLoadProblem::Certificate, address ? address : "",
                static_cast<unsigned>(errors), "");
  return TRUE;
}

// A crashed web process: load the page again once; after a second crash show our error page
// rather than a dead area.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  self->ProcessUp = false;
  CloseScriptDialog(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  ++self->Crashes;
  const char* current = webkit_web_view_get_uri(view);
  const std::string address = current && *current ? current : self->Address;
  if (self->Crashes == 1 && !address.empty())
    webkit_web_view_load_uri(view, address.c_str());
  else
    ShowErrorPage(self, velbrook::TLoadProblem::Crashed, address, 0, "");
}

// ---------------------------------------------------------------- status

// How long the status line over the page's bottom edge shows.
constexpr guint kStatusMs = 10'000;

// Says once, along the bottom of the first page shown, that the website data is kept in memory
// this run (the folders could not be used); the standard error has said it already.
void ShowStatus(VelbrookWebView* self) {
  if (self->StatusShown || InMemoryReason().empty() || !self->Overlay || !self->ProcessUp ||
      !gtk_widget_get_visible(GTK_WIDGET(self->View)))
    return;
  self->StatusShown = true;
  const std::string text = "网站数据本次只保存在内存中，关闭后不保留（" + InMemoryReason() + "）";
  gchar* valid = g_utf8_make_valid(text.c_str(), -1);
  self->Status = gtk_label_new(valid);
  g_free(valid);
  g_object_add_weak_pointer(G_OBJECT(self->Status), reinterpret_cast<gpointer*>(&self->Status));
  gtk_label_set_ellipsize(GTK_LABEL(self->Status), PANGO_ELLIPSIZE_MIDDLE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "label { background: #fffbe6; color: #333; border: 1px solid #c8c8c8; "
                                  "padding: 3px 8px; }",
                                  -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(self->Status), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_overlay_add_overlay(self->Overlay, self->Status);
  gtk_overlay_set_overlay_pass_through(self->Overlay, self->Status, TRUE);
  gtk_widget_show(self->Status);
  self->StatusTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStatusMs,
      +[](gpointer data) {
        auto* self = static_cast<VelbrookWebView*>(data);
        if (self->Status) gtk_widget_destroy(self->Status);
        return G_SOURCE_REMOVE;
      },
      self, +[](gpointer data) { static_cast<VelbrookWebView*>(data)->StatusTimer = 0; });
}

// ---------------------------------------------------------------- progress line

void UpdateProgressLine(VelbrookWebView* self) {
  if (!self->ProgressLine) return;
  gtk_widget_set_visible(self->ProgressLine, self->Loading && self->Shown);
  gtk_widget_queue_draw(self->ProgressLine);
}

// Puts a view held back (see Shown) in sight, and tells the backend.
void Reveal(VelbrookWebView* self) {
  GtkWidget* view = GTK_WIDGET(self->View);
  if (!self->Shown || gtk_widget_get_visible(view)) return;
  gtk_widget_show(view);
  ShowStatus(self);
  if (self->Events.Shown) self->Events.Shown(self->Events.Data);
}

// The lookup's page has come, or its load has ended without one.
void LookupEnded(VelbrookWebView* self) {
  self->LookupLoading = false;
  Reveal(self);
}

gboolean OnProgressLineDraw(GtkWidget* line, cairo_t* cr, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  const double progress = std::clamp(webkit_web_view_get_estimated_load_progress(self->View), 0.05, 1.0);
  const int width = gtk_widget_get_allocated_width(line);
  gdk_cairo_set_source_rgba(cr, &self->ProgressColor);
  cairo_rectangle(cr, 0, 0, std::round(progress * width), gtk_widget_get_allocated_height(line));
  cairo_fill(cr);
  return TRUE;
}

void OnProgressChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (self->ProgressLine) gtk_widget_queue_draw(self->ProgressLine);
}

// A lookup that only moved within the page shown (a load that commits nothing): load the
// page afresh, so that the site sees the lookup.
void ReloadAfterMoveWithinPage(VelbrookWebView* self) {
  if (self->ReloadWhenAt.empty()) return;
  const char* now = webkit_web_view_get_uri(self->View);
  const bool moved = now && self->ReloadWhenAt == now;
  self->ReloadWhenAt.clear();
  if (moved) webkit_web_view_reload(self->View);
}

void OnIsLoadingChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  const bool loading = webkit_web_view_is_loading(self->View);
  if (loading == self->Loading) return;
  self->Loading = loading;
  if (!loading) {
    ReloadAfterMoveWithinPage(self);
    Reveal(self);
  }
  UpdateProgressLine(self);
  if (self->Events.Loading) self->Events.Loading(self->Events.Data, loading ? 1 : 0);
}

void DropWarmView(VelbrookWebView* self) {
  if (!self->WarmView) return;
  gtk_widget_destroy(GTK_WIDGET(self->WarmView));
  g_object_unref(self->WarmView);
  self->WarmView = nullptr;
}

void ShowStatus(VelbrookWebView* self);

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  self->ProcessUp = true;
  if (event == WEBKIT_LOAD_COMMITTED) {
    LookupEnded(self);
    // A new page: its dialogs count afresh.
    self->Dialogs = 0;
    self->DialogsStopped = false;
    self->LastDialogUs = 0;
    ShowStatus(self);
  }
  if (event == WEBKIT_LOAD_STARTED) {
    self->StoppedByUser = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    DropWarmView(self);
    self->ReloadWhenAt.clear();  // a real load: the page is new already
    self->ShowingErrorPage = self->ErrorPagePending;
    self->ErrorPagePending = false;
  }
}

// While our error page shows, loads the address it stands for again, from the network (a
// reload would only show the error page again); false when another page shows.
bool RetryErrorPage(VelbrookWebView* self) {
  if (!self->ShowingErrorPage || self->ErrorPageFor.empty()) return false;
  const char* shown = webkit_web_view_get_uri(self->View);
  if (!shown || self->ErrorPageFor != shown) return false;
  self->StoppedByUser = false;
  webkit_web_view_load_uri(self->View, self->ErrorPageFor.c_str());
  return true;
}

// The error page's retry button. Any page could send this message, with anything in it: all
// it can do is load the address of the error page shown again.
void OnRetryMessage(WebKitUserContentManager*, JSCValue*, gpointer data) {
  RetryErrorPage(static_cast<VelbrookWebView*>(data));
}

// ---------------------------------------------------------------- lookups

bool SameIgnoringFragment(const std::string& a, const std::string& b) {
  return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
}

// ---------------------------------------------------------------- keys and buttons

// Keys and buttons go to the program first: browser keys work while the page has the focus.
// Only what reaches the page is the user's gesture there: a key or button the program takes
// (Ctrl+L, the back button), or a modifier pressed alone, lets the page print or download nothing.
gboolean OnViewKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (self->Events.Key && self->Events.Key(self->Events.Data, event)) return TRUE;
  // A modifier alone (the Ctrl of Ctrl+L) is no gesture either.
  if (!event->is_modifier) {
    self->LastInputUs = g_get_monotonic_time();
    self->InputUsed = false;
  }
  return FALSE;
}

gboolean OnViewButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (self->Events.Button && self->Events.Button(self->Events.Data, event)) return TRUE;
  self->LastInputUs = g_get_monotonic_time();
  self->InputUsed = false;
  return FALSE;
}

// ---------------------------------------------------------------- downloads

std::string DownloadsFolder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

// Downloads ask one at a time: those that come while the save dialog shows are refused, and so
// are those a page starts after the user refused one, until the user presses something in a
// page again. They are counted in the debug log.
struct TSaveGate {
  bool Open = false;
  bool Refused = false;
  int Dropped = 0;
};

TSaveGate& SaveGate() {
  static TSaveGate gate;
  return gate;
}

void OnSaveResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* download = WEBKIT_DOWNLOAD(data);
  SaveGate().Open = false;
  SaveGate().Refused = response != GTK_RESPONSE_ACCEPT;
  gchar* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (uri) {
    // The dialog has asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Asks where to save, in the desktop's save dialog, while the window carries on; the file is
// only saved, never opened.
gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  TSaveGate& gate = SaveGate();
  const bool byUser = g_object_get_data(G_OBJECT(download), "velbrook-by-user") != nullptr;
  if (gate.Open || (gate.Refused && !byUser)) {
    ++gate.Dropped;
    g_log("Velbrook", G_LOG_LEVEL_DEBUG, "download refused (%d so far): %s", gate.Dropped,
          gate.Open ? "a save dialog shows" : "the user refused the last one");
    webkit_download_cancel(download);
    return TRUE;
  }
  gate.Open = true;
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new("保存文件", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "取消(_C)",
                                                  GTK_RESPONSE_CANCEL, "保存(_S)", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, DownloadsFolder().c_str());
  gchar* valid = g_utf8_make_valid(suggested ? suggested : "", -1);
  gtk_file_chooser_set_current_name(chooser, velbrook::SafeDownloadName(valid).c_str());
  g_free(valid);
  g_signal_connect_data(dialog, "response", G_CALLBACK(OnSaveResponse), g_object_ref(download),
                        reinterpret_cast<GClosureNotify>(+[](gpointer d, GClosure*) { g_object_unref(d); }),
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (webkit_download_get_web_view(download) != self->View) return;
  // A key or a button pressed in the page shortly before: the user's own download.
  constexpr gint64 kGestureUs = 2'000'000;
  if (self->LastInputUs && g_get_monotonic_time() - self->LastInputUs < kGestureUs) {
    g_object_set_data(G_OBJECT(download), "velbrook-by-user", GINT_TO_POINTER(1));
    SaveGate().Refused = false;
  }
  // Handled by the download itself, which holds nothing of ours.
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

// ---------------------------------------------------------------- the table

void OnResponsiveChanged(GObject*, GParamSpec*, gpointer data);

template <class F>
void Connect(VelbrookWebView* self, gpointer instance, const char* signal, F callback) {
  self->Handlers.emplace_back(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), self));
}

void AddProgressLine(VelbrookWebView* self, GtkOverlay* overlay) {
  self->ProgressLine = gtk_drawing_area_new();
  g_object_add_weak_pointer(G_OBJECT(self->ProgressLine), reinterpret_cast<gpointer*>(&self->ProgressLine));
  gtk_widget_set_no_show_all(self->ProgressLine, TRUE);
  Connect(self, self->ProgressLine, "draw", &OnProgressLineDraw);
  gtk_overlay_add_overlay(overlay, self->ProgressLine);
  gtk_overlay_set_overlay_pass_through(overlay, self->ProgressLine, TRUE);
}

void AddRetryChannel(VelbrookWebView* self) {
  webkit_user_content_manager_register_script_message_handler(self->Content, kRetryChannel);
  Connect(self, self->Content, "script-message-received::" kRetryChannel, &OnRetryMessage);
}

VelbrookWebView* Create(GtkOverlay* overlay) {
  auto* self = new VelbrookWebView;
  self->Overlay = overlay;
  g_object_add_weak_pointer(G_OBJECT(overlay), reinterpret_cast<gpointer*>(&self->Overlay));
  WebKitSettings* settings = NewSettings();
  self->Content = webkit_user_content_manager_new();
  self->View = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "settings", settings,
                                            "user-content-manager", self->Content, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(self->View);
  AddRetryChannel(self);
  Connect(self, self->View, "decide-policy", &OnDecidePolicy);
  Connect(self, self->View, "create", &OnCreate);
  Connect(self, self->View, "web-process-terminated", &OnWebProcessTerminated);
  Connect(self, self->View, "load-failed", &OnLoadFailed);
  Connect(self, self->View, "load-failed-with-tls-errors", &OnLoadFailedWithTlsErrors);
  Connect(self, self->View, "load-changed", &OnLoadChanged);
  Connect(self, self->View, "notify::is-loading", &OnIsLoadingChanged);
  Connect(self, self->View, "notify::estimated-load-progress", &OnProgressChanged);
  Connect(self, self->View, "key-press-event", &OnViewKeyPress);
  Connect(self, self->View, "button-press-event", &OnViewButtonPress);
  Connect(self, self->View, "script-dialog", &OnScriptDialog);
  Connect(self, self->View, "print", &OnPrint);
  Connect(self, self->View, "notify::is-web-process-responsive", &OnResponsiveChanged);
  Connect(self, SharedContext(), "download-started", &OnDownloadStarted);
  Connect(self, overlay, "get-child-position", &OnChildPosition);
  gtk_widget_set_no_show_all(GTK_WIDGET(self->View), TRUE);
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(self->View));
  AddProgressLine(self, overlay);
  return self;
}

void SetEvents(VelbrookWebView* self, const VelbrookWebViewEvents* events) {
  self->Events = events ? *events : VelbrookWebViewEvents{};
}

void ResolveHost(const char* siteAddress) {
  if (GUri* uri = siteAddress ? g_uri_parse(siteAddress, G_URI_FLAGS_NONE, nullptr) : nullptr) {
    const char* host = g_uri_get_host(uri);
    if (host && *host) webkit_web_context_prefetch_dns(SharedContext(), host);
    g_uri_unref(uri);
  }
}

// Takes effect only before the web context is made (Begin, a first view or a host resolved).
void KeepDataInMemory(const char* why) {
  if (why && *why) InMemoryReason() = why;
}

// The engine's set-up before its first view, a step of its own so that no single step holds the
// loop long: the web context and the view's type.
void Begin() {
  static bool begun = false;
  if (begun) return;
  begun = true;
  SharedContext();
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);  // kept: the module is never unloaded
}

// Readies the engine for the first lookup: the network process resolves the site's host, and
// a hidden page related to the view (so sharing its web process) loads a blank page, which
// starts the web process. Nothing is sent to the site and the view's own history stays empty.
void Warm(VelbrookWebView* self, const char* siteAddress) {
  if (self->Warmed) return;
  self->Warmed = true;
  ResolveHost(siteAddress);
  // The view has its process already once it has loaded anything.
  if (webkit_web_view_get_uri(self->View) || webkit_web_view_is_loading(self->View)) return;
  WebKitSettings* settings = NewSettings();
  self->WarmView =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", self->View, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(self->WarmView);
  webkit_web_view_load_uri(self->WarmView, "about:blank");
}

// How long the web process may take to answer a lookup before it is ended and replaced.
constexpr guint kAnswerMs = 1500;

void OnPingAnswer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* ping = static_cast<VelbrookWebViewPing*>(data);
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  if (ping->Self) {
    ping->Self->Answered = true;
    ping->Self->Ping = nullptr;
  }
  delete ping;
}

// Ends the view's web process (a page looping in its script or in dialogs); the next load starts
// a new one.
void ReplaceWebProcess(VelbrookWebView* self, const char* why) {
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "web process replaced: %s (for %.200s)", why, self->Wanted.c_str());
  self->ProcessUp = false;
  self->Answered = true;
  self->LastDialogUs = 0;
  if (self->Ping) {
    self->Ping->Self = nullptr;
    self->Ping = nullptr;
  }
  CloseScriptDialog(self);
  webkit_web_view_terminate_web_process(self->View);
}

void StartWanted(VelbrookWebView* self);

gboolean OnAnswerTimer(gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  if (!self->Answered) {
    ReplaceWebProcess(self, "no answer to a lookup");
    // The lookup asked for last, in the new process.
    self->WantedPending = true;
    StartWanted(self);
  }
  return G_SOURCE_REMOVE;
}

void WatchForAnswer(VelbrookWebView* self) {
  if (!self->ProcessUp) return;
  if (!self->Ping) {
    self->Answered = false;
    self->Ping = new VelbrookWebViewPing{self};
    webkit_web_view_evaluate_javascript(self->View, "0", -1, "velbrook-ping", nullptr, nullptr, &OnPingAnswer,
                                        self->Ping);
  }
  if (self->AnswerTimer) g_source_remove(self->AnswerTimer);
  self->AnswerTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAnswerMs, &OnAnswerTimer, self,
      +[](gpointer data) { static_cast<VelbrookWebView*>(data)->AnswerTimer = 0; });
}

void OnResponsiveChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<VelbrookWebView*>(data);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(self->View);
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "web process %s", responsive ? "answers again" : "does not answer");
  if (!responsive && !self->Answered && self->ProcessUp) {
    ReplaceWebProcess(self, "the engine found it unresponsive");
    self->WantedPending = true;
    StartWanted(self);
  }
}

void OnReloadAsDone(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
}

// Loads the page shown afresh at address, a move within it and a reload in one step of the page
// itself (in a script world of our own, which the page's scripts cannot change): lookups that
// come one after another are carried out in the order they came, the last one winning. A page
// of another origin cannot take the move; it is left for the address instead.
void ReloadAs(VelbrookWebView* self, const std::string& address) {
  static const char kBody[] =
      "try { if (location.href !== address) history.pushState(null, '', address); location.reload(); }"
      " catch (e) { location.href = address; }";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "address", "s", address.c_str());
  webkit_web_view_call_async_javascript_function(self->View, kBody, -1, g_variant_dict_end(&arguments),
                                                 "velbrook-lookup", nullptr, nullptr, &OnReloadAsDone, nullptr);
}

// Starts the lookup asked for last as a new load of its page.
void StartWanted(VelbrookWebView* self) {
  if (!self->WantedPending) return;
  self->WantedPending = false;
  self->LookupLoading = true;
  self->Address = self->Wanted;
  self->ReloadWhenAt.clear();
  const char* shown = self->ProcessUp ? webkit_web_view_get_uri(self->View) : nullptr;
  // The page of the site shown (or coming): the page itself moves and reloads. An address too
  // long for a page's history takes the engine's own move and reload below.
  constexpr size_t kLongestMovedAddress = 8192;
  if (shown && !self->ShowingErrorPage && !self->ErrorPagePending && self->Address.size() <= kLongestMovedAddress &&
      SameIgnoringFragment(self->Address, shown)) {
    ReloadAs(self, self->Address);
    return;
  }
  // The same address again, or one that differs only after '#': the engine would only move
  // within the page; each lookup is a new load of the page instead.
  if (shown && !webkit_web_view_is_loading(self->View) && self->Address == shown) {
    if (!RetryErrorPage(self)) webkit_web_view_reload(self->View);
    return;
  }
  // Also while the page shown is still loading (its subresources): the move within it comes
  // first and the reload once the load ends; a load that commits a page of its own cancels it.
  if (shown && self->Address.find('#') != std::string::npos && SameIgnoringFragment(self->Address, shown))
    self->ReloadWhenAt = self->Address;
  webkit_web_view_load_uri(self->View, self->Address.c_str());
}

// Every lookup wins over the page shown, whatever it does: its dialog is closed, and a web
// process busy with its dialogs, or that has stopped answering, is replaced. Lookups are carried
// out in the order they come, so of a burst the last is the page shown.
void Navigate(VelbrookWebView* self, const char* address) {
  self->Wanted = address ? address : "";
  g_log("Velbrook", G_LOG_LEVEL_DEBUG, "lookup asked: %.200s", self->Wanted.c_str());
  self->WantedPending = true;
  self->Crashes = 0;
  self->StoppedByUser = false;
  // A gesture belongs to the page it was made in: the new page's timers cannot spend it.
  self->LastInputUs = 0;
  self->InputUsed = true;
  const bool dialogLoop =
      self->ScriptDialog || (self->LastDialogUs && g_get_monotonic_time() - self->LastDialogUs < kDialogLoopUs);
  CloseScriptDialog(self);
  if (self->ProcessUp && (dialogLoop || !webkit_web_view_get_is_web_process_responsive(self->View)))
    ReplaceWebProcess(self, dialogLoop ? "the page raises dialogs" : "the engine found it unresponsive");
  WatchForAnswer(self);
  StartWanted(self);
}

void Reload(VelbrookWebView* self, int fromNetwork) {
  self->StoppedByUser = false;
  if (RetryErrorPage(self)) return;
  if (fromNetwork)
    webkit_web_view_reload_bypass_cache(self->View);
  else
    webkit_web_view_reload(self->View);
}

void GoBack(VelbrookWebView* self) {
  if (webkit_web_view_can_go_back(self->View)) webkit_web_view_go_back(self->View);
}

void GoForward(VelbrookWebView* self) {
  if (webkit_web_view_can_go_forward(self->View)) webkit_web_view_go_forward(self->View);
}

void Stop(VelbrookWebView* self) {
  self->ReloadWhenAt.clear();
  if (!webkit_web_view_is_loading(self->View)) return;
  self->StoppedByUser = true;
  webkit_web_view_stop_loading(self->View);
}

void SetZoom(VelbrookWebView* self, double factor) { webkit_web_view_set_zoom_level(self->View, factor); }

void SetProgressColor(VelbrookWebView* self, unsigned rgb) {
  self->ProgressColor = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
  if (self->ProgressLine) gtk_widget_queue_draw(self->ProgressLine);
}

void Focus(VelbrookWebView* self) {
  if (gtk_widget_get_visible(GTK_WIDGET(self->View))) gtk_widget_grab_focus(GTK_WIDGET(self->View));
}

void SetBounds(VelbrookWebView* self, int x, int y, int width, int height) {
  self->Bounds = {x, y, std::max(0, width), std::max(0, height)};
  gtk_widget_queue_resize(GTK_WIDGET(self->View));
  if (self->ProgressLine) gtk_widget_queue_resize(self->ProgressLine);
}

void SetVisible(VelbrookWebView* self, int visible) {
  GtkWidget* view = GTK_WIDGET(self->View);
  // A hidden page's dialog goes with it (answered as Escape would).
  if (!visible) CloseScriptDialog(self);
  // A hidden view keeps no keyboard focus, nor does anything inside it (the engine's own
  // widgets): the window's own area takes it back.
  GtkWidget* top = gtk_widget_get_toplevel(view);
  GtkWidget* focus = top && gtk_widget_is_toplevel(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  const bool hadFocus = gtk_widget_has_focus(view) || gtk_widget_is_focus(view) ||
                        (focus && (focus == view || gtk_widget_is_ancestor(focus, view)));
  self->Shown = visible != 0;
  if (!visible || !self->LookupLoading) gtk_widget_set_visible(view, visible != 0);
  UpdateProgressLine(self);
  if (visible) ShowStatus(self);
  if (!visible && hadFocus && self->Overlay) {
    if (GtkWidget* area = gtk_bin_get_child(GTK_BIN(self->Overlay))) gtk_widget_grab_focus(area);
  }
}

void Destroy(VelbrookWebView* self) {
  CloseScriptDialog(self);
  if (self->Ping) self->Ping->Self = nullptr;
  if (self->AnswerTimer) g_source_remove(self->AnswerTimer);
  if (self->StatusTimer) g_source_remove(self->StatusTimer);
  for (auto& [instance, id] : self->Handlers) {
    // The overlay may have gone with its window already (and taken its handlers, and the
    // progress line, with it).
    if (instance == static_cast<gpointer>(self->Overlay) || instance == static_cast<gpointer>(self->View) ||
        instance == static_cast<gpointer>(SharedContext()) || instance == static_cast<gpointer>(self->Content) ||
        (self->ProgressLine && instance == static_cast<gpointer>(self->ProgressLine)))
      g_signal_handler_disconnect(instance, id);
  }
  if (self->Status) {
    g_object_remove_weak_pointer(G_OBJECT(self->Status), reinterpret_cast<gpointer*>(&self->Status));
    gtk_widget_destroy(self->Status);
  }
  if (self->ProgressLine) {
    g_object_remove_weak_pointer(G_OBJECT(self->ProgressLine), reinterpret_cast<gpointer*>(&self->ProgressLine));
    gtk_widget_destroy(self->ProgressLine);
  }
  if (self->Overlay) g_object_remove_weak_pointer(G_OBJECT(self->Overlay), reinterpret_cast<gpointer*>(&self->Overlay));
  DropWarmView(self);
  gtk_widget_destroy(GTK_WIDGET(self->View));
  g_object_unref(self->View);
  g_object_unref(self->Content);
  delete self;
}

const VelbrookWebViewApi kApi = {
    VELBROOK_WEBVIEW_API_VERSION,
    &Create,
    &SetEvents,
    &Warm,
    &Navigate,
    &Reload,
    &GoBack,
    &GoForward,
    &Stop,
    &SetZoom,
    &SetProgressColor,
    &Focus,
    &SetBounds,
    &SetVisible,
    &Destroy,
    &Begin,
    &ResolveHost,
    &KeepDataInMemory,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VelbrookWebViewApi* velbrook_webview_api(void) { return &kApi; }
