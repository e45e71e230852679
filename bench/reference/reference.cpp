// The floor our start-up is measured against: a bare GTK 3 program that shows an undecorated
// 381 x 179 window painting what the lookup window's first frame shows but its pictures (the
// bars, the border, the name box, and its three texts in the faces it draws them in) with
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

// A line of text in a font and colour, in Chinese, with its top left corner at x, y.
void ShowText(cairo_t* cr, const char* font, const char* text, double x, double y, int r, int g, int b) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_context_set_language(pango_layout_get_context(layout), pango_language_from_string("zh-cn"));
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, text, -1);
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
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

  // The texts of the window's first frame in the faces it shows them in: the title in a bold
  // Song face, the name box's grey tip in the sans face with its CJK fallback, the site's address.
  Fill(cr, 72, 82, 169, 21, 128, 223, 255);
  Fill(cr, 73, 83, 167, 19, 255, 255, 255);
  ShowText(cr, "AR PL UMing CN Bold 12px", "Velbrook 增强版", 17, 10, 205, 239, 180);
  ShowText(cr, "DejaVu Sans, WenQuanYi Zen Hei 11px", "输入旺旺名称", 75, 86, 128, 128, 128);
  ShowText(cr, "AR PL UMing CN 14px", "www.velbrook.com", 247, 160, 206, 222, 240);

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
