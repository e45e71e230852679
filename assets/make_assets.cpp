// make_assets: draws the program's PNG artwork into a folder.
//
//   make_assets OUTDIR
//
// Everything is drawn with cairo (shapes) and pango (text) from fixed
// colours, fixed font names and no randomness, so running it again gives the
// same pictures on the same fonts.
//
// Every picture is drawn once per scale in kScales: name.png at 1x and
// name@2x.png with twice the pixels each way. A drawing function takes the
// scale, makes its surface with NewSurface(..., scale) and then draws in the
// 1x picture's coordinates; cairo's device scale puts that on the finer
// pixels, so the 2x picture is drawn afresh, never enlarged.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AppIcon.h"

namespace {

// ---------------------------------------------------------------------------
// Small RAII wrappers

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

constexpr int kScales[] = {1, 2};

// A surface for a width x height picture at a scale: scale times the pixels
// each way, drawn on in the 1x picture's coordinates.
Surface NewSurface(cairo_format_t format, int width, int height, int scale) {
    Surface s(cairo_image_surface_create(format, width * scale, height * scale));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create a surface");
    cairo_surface_set_device_scale(s.get(), scale, scale);
    return s;
}

int ScaleOf(const Surface& s) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(s.get(), &sx, &sy);
    return static_cast<int>(std::lround(sx));
}

Context NewContext(const Surface& s) { return Context(cairo_create(s.get())); }

struct Rgb {
    double r, g, b;
};

constexpr Rgb FromBytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void SetSource(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void AddStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// A glyph is drawn as a filled shape (paths or text) in whatever the current
// source is; the caller decides colour and where it lands.
using Shape = std::function<void(cairo_t*)>;

// ---------------------------------------------------------------------------
// Soft shadow: the shape's coverage, blurred with a small Gaussian.

Surface CoverageOf(const Shape& shape, int width, int height, int scale) {
    Surface mask = NewSurface(CAIRO_FORMAT_A8, width, height, scale);
    Context cr = NewContext(mask);
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    shape(cr.get());
    cairo_surface_flush(mask.get());
    return mask;
}

// sigma and the offset are in the picture's 1x pixels; the blur works on the
// mask's own pixels.
Surface Blurred(const Surface& mask, double sigma, int dx, int dy) {
    const int scale = ScaleOf(mask);
    sigma *= scale;
    dx *= scale;
    dy *= scale;
    const int w = cairo_image_surface_get_width(mask.get());
    const int h = cairo_image_surface_get_height(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    const unsigned char* src = cairo_image_surface_get_data(mask.get());

    const int radius = static_cast<int>(std::ceil(sigma * 3.0));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    for (double& k : kernel)
        k /= sum;

    auto at = [&](const std::vector<double>& v, int x, int y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0 : v[y * w + x];
    };
    std::vector<double> in(w * h), mid(w * h), out(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[y * w + x] = src[y * stride + x] / 255.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -radius; i <= radius; ++i)
                a += kernel[i + radius] * at(in, x + i, y);
            mid[y * w + x] = a;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -radius; i <= radius; ++i)
                a += kernel[i + radius] * at(mid, x, y + i);
            out[y * w + x] = a;
        }

    Surface result = NewSurface(CAIRO_FORMAT_A8, w / scale, h / scale, scale);
    cairo_surface_flush(result.get());
    unsigned char* dst = cairo_image_surface_get_data(result.get());
    const int dstStride = cairo_image_surface_get_stride(result.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = at(out, x - dx, y - dy);
            dst[y * dstStride + x] = static_cast<unsigned char>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
        }
    cairo_surface_mark_dirty(result.get());
    return result;
}

struct ShadowStyle {
    double sigma;
    int dx, dy;
    double alpha;
};

// Paints the shape in `ink` over a blurred dark copy of itself.
void PaintShadowed(cairo_t* cr, const Shape& shape, Rgb ink, ShadowStyle shadow, int width, int height) {
    double scale = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scale, &sy);
    Surface mask = CoverageOf(shape, width, height, static_cast<int>(std::lround(scale)));
    Surface soft = Blurred(mask, shadow.sigma, shadow.dx, shadow.dy);
    cairo_set_source_rgba(cr, 0, 0, 0, shadow.alpha);
    cairo_mask_surface(cr, soft.get(), 0, 0);
    SetSource(cr, ink);
    cairo_mask_surface(cr, mask.get(), 0, 0);
}

// ---------------------------------------------------------------------------
// Text

struct TextStyle {
    const char* font;  // a Pango font description, e.g. "DejaVu Sans Condensed Bold 13px"
    cairo_hint_style_t hinting;
};

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

Layout NewLayout(cairo_t* cr, const char* text, TextStyle style) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, style.hinting);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    Layout layout(pango_cairo_create_layout(cr), g_object_unref);
    PangoFontDescription* desc = pango_font_description_from_string(style.font);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout.get(), text, -1);
    return layout;
}

// Draws the text with its ink box centred on (cx, cy), snapped to whole pixels.
void ShowTextCentred(cairo_t* cr, const char* text, TextStyle style, double cx, double cy) {
    Layout layout = NewLayout(cr, text, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    const double x = std::round(cx - ink.width / 2.0) - ink.x;
    const double y = std::round(cy - ink.height / 2.0) - ink.y;
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
}

// ---------------------------------------------------------------------------
// The pictures

constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kBarFill = FromBytes(0, 166, 218);
constexpr Rgb kBarLine = FromBytes(0, 156, 205);

// name.png at 1x, name@2x.png at 2x, ...
std::string ScaledName(const std::string& name, int scale) {
    if (scale == 1)
        return name;
    const size_t dot = name.rfind('.');
    const std::string suffix = "@" + std::to_string(scale) + "x";
    return dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

// Draws the picture at every scale and writes each under its name.
void Save(const std::function<Surface(int scale)>& draw, const std::filesystem::path& dir, const std::string& name) {
    for (int scale : kScales) {
        const Surface s = draw(scale);
        const std::string file = (dir / ScaledName(name, scale)).string();
        if (cairo_surface_write_to_png(s.get(), file.c_str()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("cannot write " + file);
    }
}

// The title and bottom bars share this one: a flat fill, and a one-pixel line
// along the left, right and bottom edges (the top edge meets the screen edge).
Surface DrawBar(int scale) {
    constexpr int w = 1000, h = 40;
    Surface s = NewSurface(CAIRO_FORMAT_RGB24, w, h, scale);
    Context cr = NewContext(s);
    SetSource(cr.get(), kBarFill);
    cairo_paint(cr.get());
    SetSource(cr.get(), kBarLine);
    cairo_rectangle(cr.get(), 0, 0, 1, h);
    cairo_rectangle(cr.get(), w - 1, 0, 1, h);
    cairo_rectangle(cr.get(), 0, h - 1, w, 1);
    cairo_fill(cr.get());
    return s;
}

Surface DrawLogo(int scale) {
    constexpr int w = 62, h = 21;
    Surface s = NewSurface(CAIRO_FORMAT_ARGB32, w, h, scale);
    Context cr = NewContext(s);
    const TextStyle style{"DejaVu Sans Condensed Bold 13px", CAIRO_HINT_STYLE_SLIGHT};
    Shape word = [&](cairo_t* c) { ShowTextCentred(c, "Velbrook", style, w / 2.0 - 0.5, h / 2.0 - 0.5); };
    PaintShadowed(cr.get(), word, kWhite, {0.9, 1, 1, 0.55}, w, h);
    return s;
}

// The query button: a rounded pill with the word 查询.
struct PillColours {
    Rgb top, bottom;  // the fill's vertical gradient
    Rgb border;
    Rgb highlight;  // a one-pixel inner line under the top border
};

Surface DrawQuery(PillColours colours, int scale) {
    constexpr int w = 60, h = 20;
    Surface s = NewSurface(CAIRO_FORMAT_ARGB32, w, h, scale);
    Context c = NewContext(s);
    cairo_t* cr = c.get();

    auto pill = [cr](double x0, double y0, double x1, double y1) {
        const double r = (y1 - y0) / 2.0;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, M_PI / 2);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI / 2, 3 * M_PI / 2);
        cairo_close_path(cr);
    };

    // Fill, inset half a pixel so that the 1px border lands on whole pixels.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0.5, 0, h - 0.5);
    AddStop(fill, 0, colours.top);
    AddStop(fill, 1, colours.bottom);
    pill(0.5, 0.5, w - 0.5, h - 0.5);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_line_width(cr, 1);
    SetSource(cr, colours.border);
    cairo_stroke(cr);

    // A soft inner highlight along the upper half.
    cairo_save(cr);
    pill(1.5, 1.5, w - 1.5, h - 1.5);
    cairo_clip(cr);
    cairo_pattern_t* shine = cairo_pattern_create_linear(0, 1.5, 0, h / 2.0);
    AddStop(shine, 0, colours.highlight, 0.9);
    AddStop(shine, 1, colours.highlight, 0.0);
    pill(1.5, 1.5, w - 1.5, h - 1.5);
    cairo_set_source(cr, shine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);

    SetSource(cr, FromBytes(12, 74, 140));
    ShowTextCentred(cr, "查询", {"WenQuanYi Zen Hei Sharp Bold 12px", CAIRO_HINT_STYLE_FULL}, w / 2.0, h / 2.0);
    return s;
}

// ---------------------------------------------------------------------------
// Title-bar buttons: 28 x 31, the glyph in a box of 10 x 10 pixels whose
// top-left pixel is (kGx, kGy).

constexpr int kButtonW = 28, kButtonH = 31;
constexpr int kGx = 9, kGy = 10, kGlyph = 10;

// A window outline covering pixels [x, x+w) x [y, y+h): 1px sides and
// bottom, a 2px title edge.
void WindowOutline(cairo_t* cr, int x, int y, int w, int h) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, x, y, w, h);
    cairo_rectangle(cr, x + 1, y + 2, w - 2, h - 3);
    cairo_fill(cr);
}

const Shape kMinimize = [](cairo_t* cr) {
    cairo_rectangle(cr, kGx, kGy + 7, kGlyph, 2);
    cairo_fill(cr);
};

const Shape kMaximize = [](cairo_t* cr) { WindowOutline(cr, kGx, kGy, kGlyph, 9); };

const Shape kRestore = [](cairo_t* cr) {
    // The back window peeks out above and to the right of the front one.
    constexpr int fw = 8, fh = 7, off = 2;
    cairo_save(cr);
    cairo_rectangle(cr, kGx, kGy, kGlyph, 9);
    cairo_rectangle(cr, kGx, kGy + off, fw, fh);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    WindowOutline(cr, kGx + off, kGy, fw, fh);
    cairo_restore(cr);
    WindowOutline(cr, kGx, kGy + off, fw, fh);
};

const Shape kClose = [](cairo_t* cr) {
    constexpr double inset = 0.6;
    cairo_set_line_width(cr, 1.7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, kGx + inset, kGy + inset - 0.5);
    cairo_line_to(cr, kGx + kGlyph - inset, kGy + kGlyph - inset - 0.5);
    cairo_move_to(cr, kGx + kGlyph - inset, kGy + inset - 0.5);
    cairo_line_to(cr, kGx + inset, kGy + kGlyph - inset - 0.5);
    cairo_stroke(cr);
};

enum class ButtonState { Normal, Over, Down };

// A state's backdrop: a colour that fades out towards the bottom, with a
// one-pixel edge down each side that fades the same way.
struct Backdrop {
    Rgb fill;
    double fillAlpha;  // at the top
    Rgb edge;
    double edgeAlpha;  // at the top
};

constexpr Backdrop kOverBackdrop{FromBytes(150, 235, 255), 0.6, kWhite, 0.3};
constexpr Backdrop kCloseOverBackdrop{FromBytes(228, 48, 44), 0.95, FromBytes(255, 150, 140), 0.5};
constexpr Backdrop kDownBackdrop{FromBytes(0, 84, 150), 0.75, FromBytes(0, 60, 120), 0.5};

void FillFading(cairo_t* cr, double x, double width, Rgb colour, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kButtonH);
    AddStop(p, 0.0, colour, alpha);
    AddStop(p, 0.4, colour, alpha * 0.75);
    AddStop(p, 0.75, colour, alpha * 0.3);
    AddStop(p, 1.0, colour, 0.0);
    cairo_rectangle(cr, x, 0, width, kButtonH);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void PaintBackdrop(cairo_t* cr, const Backdrop& b) {
    FillFading(cr, 0, kButtonW, b.fill, b.fillAlpha);
    FillFading(cr, 0, 1, b.edge, b.edgeAlpha);
    FillFading(cr, kButtonW - 1, 1, b.edge, b.edgeAlpha);
}

Surface DrawButton(const Shape& glyph, ButtonState state, bool danger, int scale) {
    Surface s = NewSurface(CAIRO_FORMAT_ARGB32, kButtonW, kButtonH, scale);
    Context cr = NewContext(s);
    if (state == ButtonState::Over)
        PaintBackdrop(cr.get(), danger ? kCloseOverBackdrop : kOverBackdrop);
    else if (state == ButtonState::Down)
        PaintBackdrop(cr.get(), kDownBackdrop);
    PaintShadowed(cr.get(), glyph, kWhite, {0.8, 0, 1, 0.45}, kButtonW, kButtonH);
    return s;
}

// The new-lookup button of browser mode: a magnifier, a ring with a handle
// towards the bottom right, in the glyph box of the other title-bar buttons.
const Shape kMagnifier = [](cairo_t* cr) {
    constexpr double cx = kGx + 4.0, cy = kGy + 4.0, r = 3.4;
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx + r * 0.75 + 0.6, cy + r * 0.75 + 0.6);
    cairo_line_to(cr, kGx + kGlyph - 0.6, kGy + kGlyph - 0.6);
    cairo_stroke(cr);
};

void WriteNewLookupButton(const std::filesystem::path& dir) {
    Save([](int scale) { return DrawButton(kMagnifier, ButtonState::Normal, false, scale); }, dir, "search_normal.png");
    Save([](int scale) { return DrawButton(kMagnifier, ButtonState::Over, false, scale); }, dir, "search_over.png");
    Save([](int scale) { return DrawButton(kMagnifier, ButtonState::Down, false, scale); }, dir, "search_down.png");
}

void WriteAll(const std::filesystem::path& dir) {
    Save(DrawBar, dir, "bar.png");
    Save(DrawLogo, dir, "logo.png");
    const PillColours queryNormal{FromBytes(226, 244, 253), FromBytes(180, 222, 244), FromBytes(88, 160, 204), kWhite};
    const PillColours queryOver{kWhite, FromBytes(236, 246, 252), FromBytes(96, 170, 212), kWhite};
    Save([&](int scale) { return DrawQuery(queryNormal, scale); }, dir, "query_normal.png");
    Save([&](int scale) { return DrawQuery(queryOver, scale); }, dir, "query_over.png");

    struct Button {
        const char* name;
        const Shape* glyph;
        bool danger;
    };
    const Button buttons[] = {
        {"min", &kMinimize, false},
        {"max", &kMaximize, false},
        {"restore", &kRestore, false},
        {"close", &kClose, true},
    };
    const std::pair<ButtonState, const char*> states[] = {
        {ButtonState::Normal, "normal"},
        {ButtonState::Over, "over"},
        {ButtonState::Down, "down"},
    };
    for (const Button& b : buttons)
        for (auto [state, suffix] : states) {
            const std::string name = std::string(b.name) + "_" + suffix + ".png";
            Save([&](int scale) { return DrawButton(*b.glyph, state, b.danger, scale); }, dir, name);
        }
    WriteNewLookupButton(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        WriteAll(dir);
        WriteAppIcon(dir / "icons" / "hicolor", "com.velbrook.Velbrook");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
