// The program's icon: a rounded square in the title bar's blue with a white magnifying glass,
// a white star in its lens at the larger sizes. Drawn per size, with strokes and edges on whole
// pixels, so that the small sizes stay crisp; the SVG is the 256-pixel drawing as paths.

#include "assets/AppIcon.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

struct Colour {
  double r, g, b;
};

constexpr Colour kBarFill{0 / 255.0, 166 / 255.0, 218 / 255.0};
constexpr Colour kBarTop{30 / 255.0, 184 / 255.0, 232 / 255.0};
constexpr Colour kBarLine{0 / 255.0, 140 / 255.0, 190 / 255.0};

// The drawing's measures for one size, in pixels.
struct Measures {
  double inset;         // from the canvas edge to the tile
  double radius;        // of the tile's corners
  double lensX, lensY;  // centre of the lens
  double lensR;         // radius of the lens ring's centre line
  double ring;          // width of the ring
  double handle;        // width of the handle
  double handleEnd;     // how far the handle reaches along the diagonal from the lens centre
  bool star;
};

// Sizes below 48 get hand-set measures: whole-pixel strokes centred where they fill whole
// pixels. Larger sizes scale the 256-pixel drawing.
Measures MeasuresFor(int size) {
  switch (size) {
    case 16:
      return {1, 3, 6.5, 6.5, 3.5, 2, 2.5, 8.2, false};
    case 24:
      return {1, 4.5, 10, 10, 5.5, 3, 3.5, 12.5, false};
    case 32:
      return {1, 6, 13, 13, 7, 4, 5, 16.5, false};
    default: {
      const double k = size / 256.0;
      return {16 * k, 50 * k, 110 * k, 110 * k, 56 * k, 22 * k, 30 * k, 126 * k, true};
    }
  }
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Star(cairo_t* cr, double cx, double cy, double outer) {
  const double inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = i % 2 ? inner : outer;
    if (i == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void Draw(cairo_t* cr, int size) {
  const Measures m = MeasuresFor(size);
  const double tile = size - 2 * m.inset;

  // The tile: the bar's blue, a touch lighter at the top, with the bar's darker edge line.
  RoundedRect(cr, m.inset, m.inset, tile, tile, m.radius);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, m.inset, 0, m.inset + tile);
  cairo_pattern_add_color_stop_rgb(fill, 0, kBarTop.r, kBarTop.g, kBarTop.b);
  cairo_pattern_add_color_stop_rgb(fill, 0.55, kBarFill.r, kBarFill.g, kBarFill.b);
  cairo_pattern_add_color_stop_rgb(fill, 1, kBarFill.r * 0.92, kBarFill.g * 0.92, kBarFill.b * 0.92);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  if (size >= 24) {
    const double line = std::max(1.0, size / 128.0);
    cairo_set_line_width(cr, line);
    cairo_set_source_rgb(cr, kBarLine.r, kBarLine.g, kBarLine.b);
    cairo_save(cr);
    cairo_clip(cr);
    RoundedRect(cr, m.inset, m.inset, tile, tile, m.radius);
    cairo_set_line_width(cr, 2 * line);  // half of it falls outside the clip
    cairo_stroke(cr);
    cairo_restore(cr);
  } else {
    cairo_new_path(cr);
  }

  // The magnifying glass in white.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, m.ring);
  cairo_arc(cr, m.lensX, m.lensY, m.lensR, 0, 2 * M_PI);
  cairo_stroke(cr);
  const double diag = std::sqrt(0.5);
  const double from = m.lensR + m.ring / 2 - 0.5;
  cairo_set_line_width(cr, m.handle);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, m.lensX + from * diag, m.lensY + from * diag);
  cairo_line_to(cr, m.lensX + m.handleEnd * diag, m.lensY + m.handleEnd * diag);
  cairo_stroke(cr);
  if (m.star) {
    Star(cr, m.lensX, m.lensY + m.lensR * 0.06, m.lensR * 0.62);
    cairo_fill(cr);
  }
}

void Check(cairo_surface_t* surface, const std::string& what) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw " + what);
}

}  // namespace

void WriteAppIcon(const std::filesystem::path& hicolorDir, const std::string& iconName) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = hicolorDir / folder / "apps";
    std::filesystem::create_directories(dir);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    Check(surface, folder);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, size);
    cairo_destroy(cr);
    const std::string file = (dir / (iconName + ".png")).string();
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) throw std::runtime_error("cannot write " + file);
  }

  const std::filesystem::path dir = hicolorDir / "scalable" / "apps";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (iconName + ".svg")).string();
  cairo_surface_t* svg = cairo_svg_surface_create(file.c_str(), 256, 256);
  Check(svg, file);
  cairo_svg_surface_set_document_unit(svg, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(svg);
  Draw(cr, 256);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  const bool written = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(svg);
  if (!written) throw std::runtime_error("cannot write " + file);
}
