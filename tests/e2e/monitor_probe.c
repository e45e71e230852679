/* A plain GTK window for the end-to-end tests of several monitors: it prints the monitors as
 * the toolkit sees them and the monitor its window is on, before any code of ours is involved.
 *
 *   monitor_probe X Y
 *
 * Shows a 200 x 100 window titled "monitor probe" moved to (X, Y). Output lines:
 *   monitor N X Y W H WX WY WW WH primary|-   one per monitor (geometry, then work area)
 *   monitors-end                             after each listing
 *   window N                                 the window's monitor, once mapped and on "where"
 * A listing is printed at start and again when the monitors change. stdin: "where", "quit". */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GtkWidget* window;

static void list_monitors(void) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    printf("monitor %d %d %d %d %d %d %d %d %d %s\n", i, g.x, g.y, g.width, g.height, w.x, w.y, w.width, w.height,
           m == primary ? "primary" : "-");
  }
  printf("monitors-end\n");
  fflush(stdout);
}

static void say_where(void) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    if (gdk_display_get_monitor(display, i) == m) printf("window %d\n", i);
  fflush(stdout);
}

static gboolean on_map(GtkWidget* w, GdkEvent* e, gpointer data) {
  (void)w, (void)e, (void)data;
  say_where();
  return FALSE;
}

static void on_changed(GdkScreen* screen, gpointer data) {
  (void)screen, (void)data;
  list_monitors();
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  gchar* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (strncmp(line, "where", 5) == 0) say_where();
  if (strncmp(line, "quit", 4) == 0) gtk_main_quit();
  g_free(line);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) return 2;
  list_monitors();
  g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(on_changed), NULL);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "monitor probe");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_input, NULL);
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}
