// The floor our start-up is measured against: a bare GTK 3 program that shows an undecorated
// 381 x 179 window painting the lookup window's bars, border and a line of CJK text with
// cairo and pango, and nothing else.
//
//   velbrook_reference [--exit-after-first-frame]
//
// Prints "first-frame US" (g_get_monotonic_time, CLOCK_MONOTONIC microseconds) once its first
// frame has been drawn, so a script can measure exec -> first frame.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 381, kHeight = 179;

struct TState {
  bool ExitAfterFirstFrame = false;
  bool Reported = false;
  gulong AfterPaint = 0;
  GdkFrameClock* Clock = nullptr;
};

void Fill(cairo_t* cr, double x, double y, double w, double h, int r, int g, int b) {
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void OnAfterPaint(GdkFrameClock* clock, gpointer data) {
  auto* state = static_cast<TState*>(data);
  g_signal_handler_disconnect(clock, state->AfterPaint);
  state->AfterPaint = 0;
  std::printf("first-frame %lld\n", static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
  if (state->ExitAfterFirstFrame) gtk_main_quit();
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* state = static_cast<TState*>(data);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  Fill(cr, 0, 0, w, h, 238, 253, 255);
  Fill(cr, 0, 0, w, 31, 0, 166, 218);
  Fill(cr, 0, h - 22, w, 22, 0, 166, 218);
  cairo_set_source_rgb(cr, 128 / 255.0, 223 / 255.0, 1.0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("AR PL UMing CN 9");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoContext* context = pango_layout_get_context(layout);
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, "旺旺信誉查询 Velbrook 增强版", -1);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 8, 8);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);

  if (!state->Reported) {
    state->Reported = true;
    state->Clock = gtk_widget_get_frame_clock(widget);
    state->AfterPaint = g_signal_connect(state->Clock, "after-paint", G_CALLBACK(OnAfterPaint), state);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  TState state;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--exit-after-first-frame") == 0) state.ExitAfterFirstFrame = true;
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "velbrook_reference: cannot open a display\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Velbrook reference");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &state);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
