// A bare, warm WebKit program for the page-load benchmark: it makes its web view first (in a
// 980 x 820 window, hardware acceleration off, as the program sets it), then loads each
// address read from stdin, one per line. Started with an address as its argument, it loads that
// address at once, as a bare program given the address on its command line. Prints, with
// g_get_monotonic_time (CLOCK_MONOTONIC microseconds):
//   ready US               the view exists and its window has drawn
//   load-started US        an address was handed to the view
//   load-finished US       the load finished
//   page-drawn US          the view drew itself for the first time after the page committed
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

struct TState {
  WebKitWebView* View = nullptr;
  bool ReadyReported = false;
  bool Committed = false;
  bool DrawnReported = true;
};

void Report(const char* what) {
  std::printf("%s %lld\n", what, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<TState*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    state->Committed = true;
    state->DrawnReported = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    Report("load-finished");
  }
}

gboolean OnViewDrawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* state = static_cast<TState*>(data);
  if (!state->ReadyReported) {
    state->ReadyReported = true;
    Report("ready");
  }
  if (state->Committed && !state->DrawnReported) {
    state->DrawnReported = true;
    Report("page-drawn");
  }
  return FALSE;
}

gboolean OnStdin(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* state = static_cast<TState*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (line) {
    std::string address(line, length);
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
    if (!address.empty()) {
      state->Committed = false;
      Report("load-started");
      webkit_web_view_load_uri(state->View, address.c_str());
    }
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "velbrook_webkit_reference: cannot open a display\n");
    return 2;
  }
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), "velbrook-reference", nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "velbrook-reference", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  TState state;
  state.View =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(state.View, "load-changed", G_CALLBACK(OnLoadChanged), &state);
  g_signal_connect_after(state.View, "draw", G_CALLBACK(OnViewDrawn), &state);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Velbrook web reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.View));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  if (argc > 1 && argv[1][0]) {
    Report("load-started");
    webkit_web_view_load_uri(state.View, argv[1]);
  }

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &OnStdin, &state);
  g_io_channel_unref(in);
  gtk_main();
  g_object_unref(context);
  return 0;
}
