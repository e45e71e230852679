// Text on the canvas: which faces a font name stands for, measuring, and drawing with pango.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/Graphics.h"

namespace vcl {

namespace {

struct TFamilyAlias {
  const char16_t* Name;
  const char16_t* Family;
};

// Font names as forms write them, and the faces of this system that stand in for them.
constexpr TFamilyAlias FamilyAliases[] = {
    {u"宋体", u"AR PL UMing CN"},
    {u"新宋体", u"AR PL UMing CN"},
    {u"SimSun", u"AR PL UMing CN"},
    {u"NSimSun", u"AR PL UMing CN"},
    {u"楷体", u"AR PL UMing CN"},
    {u"KaiTi", u"AR PL UMing CN"},
    {u"黑体", u"WenQuanYi Zen Hei"},
    {u"SimHei", u"WenQuanYi Zen Hei"},
    {u"微软雅黑", u"WenQuanYi Zen Hei"},
    {u"Microsoft YaHei", u"WenQuanYi Zen Hei"},
    {u"Tahoma", u"DejaVu Sans"},
    {u"MS Sans Serif", u"DejaVu Sans"},
    {u"Microsoft Sans Serif", u"DejaVu Sans"},
    {u"MS Shell Dlg", u"DejaVu Sans"},
    {u"MS Shell Dlg 2", u"DejaVu Sans"},
    {u"Segoe UI", u"DejaVu Sans"},
    {u"Arial", u"DejaVu Sans"},
    {u"Verdana", u"DejaVu Sans"},
    {u"Times New Roman", u"DejaVu Serif"},
    {u"Courier New", u"DejaVu Sans Mono"},
    {u"Courier", u"DejaVu Sans Mono"},
    {u"Consolas", u"DejaVu Sans Mono"},
};

bool SameName(const String& a, const char16_t* b) {
  String bs = b;
  if (a.size() != bs.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(bs[i])) return false;
  return true;
}

// The program's own font configuration: every font of the machine (so that any script finds a
// face) but the X server's bitmap and Type 1 fonts, which the text engine cannot draw, read from
// fontconfig's caches, with none of the desktop's substitution rules but the
// generic families and the one that makes a bold face from a regular one. Any other family ends
// in sans-serif, whose faces carry what a face lacks: Chinese in a Latin face comes from the
// CJK sans. Faster to set up and to match than the desktop's configuration, and the same
// wherever the program runs; the machine's files are only read.
constexpr char OwnFontConfig[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont><rejectfont><glob>/usr/share/fonts/X11/*</glob></rejectfont></selectfont>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Zen Hei</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family><family>AR PL UMing CN</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family><family>WenQuanYi Zen Hei Mono</family></prefer></alias>
  <alias><family>Sans</family><default><family>sans-serif</family></default></alias>
  <alias><family>Serif</family><default><family>serif</family></default></alias>
  <alias><family>Monospace</family><default><family>monospace</family></default></alias>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more"><const>medium</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>)";

// Null when the configuration cannot be made or holds no fonts: the desktop's is used then.
FcConfig* CreateOwnFontConfig() {
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(OwnFontConfig), FcFalse) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  if (!fonts || fonts->nfont == 0) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

PangoFontDescription* DescribeFont(const TFont& font);

// Pango, set up once for the process: a font map of our own on our own font configuration,
// used only for what the class library draws. The process's current configuration stays the
// desktop's, with the user's settings, for the toolkit's dialogs, menus and tooltips and for
// the web view; fontconfig loads it only when one of those first asks for a font. Hinted
// metrics so that advances are whole pixels, grey antialiasing, Chinese as the language that
// picks CJK glyph shapes.
class TTextEngine {
 public:
  TTextEngine() {
    FcConfig* config = CreateOwnFontConfig();
    // The first fontconfig font map of the process starts pango's set-up of fontconfig on a
    // thread of its own, which loads the process's current configuration: the desktop's,
    // unless one is current already. Ours stands in until that set-up is done, and then the
    // process has no current configuration again, so the desktop's is loaded only when the
    // desktop's own text first asks for it.
    const bool standIn = config && !g_type_class_peek(PANGO_TYPE_FC_FONT_MAP);
    if (standIn) FcConfigSetCurrent(config);
    FFontMap = pango_cairo_font_map_new();
    if (config) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(FFontMap), config);  // takes its own reference
      FcConfigDestroy(config);
    }
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(FFontMap), ScreenPixelsPerInch);
    FContext = pango_font_map_create_context(FFontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    FHintedMetrics = cairo_font_options_get_hint_metrics(options) != CAIRO_HINT_METRICS_OFF;
    pango_cairo_context_set_font_options(FContext, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(FContext, pango_language_from_string("zh-cn"));
    pango_context_set_round_glyph_positions(FContext, TRUE);
    if (standIn) {
      // Loading a font waits for pango's set-up. The font every control starts with: the first
      // frame draws in it, so its faces are matched once, here.
      PangoFontDescription* desc = DescribeFont(TFont());
      if (PangoFont* font = pango_font_map_load_font(FFontMap, FContext, desc)) g_object_unref(font);
      pango_font_description_free(desc);
      FcConfigSetCurrent(nullptr);
    }
  }
  ~TTextEngine() {
    g_object_unref(FContext);
    g_object_unref(FFontMap);
  }
  TTextEngine(const TTextEngine&) = delete;
  TTextEngine& operator=(const TTextEngine&) = delete;

  PangoContext* Context() const { return FContext; }

  struct TMetrics {
    int Ascent = 0;  // top of the line to the baseline
    int Height = 0;  // the line's height
  };

  // Line metrics of a font description: the ascent and the height of a line holding both
  // Latin and CJK characters ("Ag" and a Han character), so that every line of a font has the
  // same height whatever script it shows. They are found as pango lays such a line out, without
  // laying it out: a line's extent is the union of its runs' font extents, and the runs' fonts
  // come from itemizing, which shapes nothing. Shaping Latin text would read much of the Latin
  // face's file, which a window showing only Chinese never needs.
  TMetrics Metrics(const PangoFontDescription* desc) {
    const std::string k = Key(desc);
    auto it = FMetrics.find(k);
    if (it != FMetrics.end()) return it->second;
    static constexpr char Sample[] = "Ag\xe4\xb8\xad";
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
    GList* items = pango_itemize(FContext, Sample, 0, int(sizeof Sample - 1), attrs, nullptr);
    pango_attr_list_unref(attrs);
    int above = 0, below = 0;  // pango units from the baseline
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<PangoItem*>(l->data);
      const PangoRectangle extent = FontExtent(item->analysis.font);
      above = std::max(above, -extent.y);
      below = std::max(below, extent.y + extent.height);
    }
    g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem*>(item)); });
    TMetrics m;
    m.Ascent = PANGO_PIXELS_CEIL(above);
    m.Height = std::max(m.Ascent, PANGO_PIXELS_CEIL(above + below));
    FMetrics.emplace(k, m);
    return m;
  }

  struct TDecorations {
    int UnderlineTop = 1;  // pixels below the baseline
    int UnderlineThickness = 1;
    int StrikeTop = 3;  // pixels above the baseline
    int StrikeThickness = 1;
  };

  // Where a font's underline and strike-out lines go: on whole pixels, an underline on the
  // first row below the baseline at the earliest, every line at least one pixel thick.
  TDecorations Decorations(const PangoFontDescription* desc) {
    const std::string k = Key(desc);
    auto it = FDecorations.find(k);
    if (it != FDecorations.end()) return it->second;
    PangoFontMetrics* fm = pango_context_get_metrics(FContext, desc, nullptr);
    auto pixels = [](int units) { return int(std::lround(double(units) / PANGO_SCALE)); };
    TDecorations d;
    d.UnderlineTop = std::max(0, pixels(-pango_font_metrics_get_underline_position(fm)));
    d.UnderlineThickness = std::max(1, pixels(pango_font_metrics_get_underline_thickness(fm)));
    d.StrikeTop = std::max(1, pixels(pango_font_metrics_get_strikethrough_position(fm)));
    d.StrikeThickness = std::max(1, pixels(pango_font_metrics_get_strikethrough_thickness(fm)));
    pango_font_metrics_unref(fm);
    FDecorations.emplace(k, d);
    return d;
  }

 private:
  static std::string Key(const PangoFontDescription* desc) {
    char* key = pango_font_description_to_string(desc);
    std::string k = key;
    g_free(key);
    return k;
  }

  // A glyph's logical extent in a font as pango gives it (the top relative to the baseline, and
  // the height, in pango units): the face's ascent and descent, on whole pixels with hinted
  // metrics.
  PangoRectangle FontExtent(PangoFont* font) const {
    PangoRectangle r{};
    cairo_scaled_font_t* scaled = font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
    if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return r;
    cairo_font_extents_t e;
    cairo_scaled_font_extents(scaled, &e);
    r.y = -pango_units_from_double(e.ascent);
    r.height = pango_units_from_double(e.ascent + e.descent);
    if (FHintedMetrics) {
      r.y = r.y < 0 ? PANGO_UNITS_FLOOR(r.y) : PANGO_UNITS_CEIL(r.y);
      r.height = r.height < 0 ? PANGO_UNITS_FLOOR(r.height) : PANGO_UNITS_CEIL(r.height);
    }
    return r;
  }

  PangoFontMap* FFontMap;
  PangoContext* FContext;
  std::map<std::string, TMetrics> FMetrics;
  std::map<std::string, TDecorations> FDecorations;
  bool FHintedMetrics = false;
};

TTextEngine& TextEngine() {
  static TTextEngine engine;
  return engine;
}

// The font's pango description: its faces and its size in pixels.
PangoFontDescription* DescribeFont(const TFont& font) {
  PangoFontDescription* desc = pango_font_description_new();
  std::string family = StringToUtf8(ResolveFontFamily(font.Name()));
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_weight(desc, font.Style().Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.Style().Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  int height = font.Height();
  int pixels;
  // Heights beyond what a font can be drawn at are drawn at the largest.
  constexpr int MaxPixels = 32767;
  if (height < 0) {
    pixels = height < -MaxPixels ? MaxPixels : -height;  // the characters' height
  } else if (height == 0) {
    pixels = 11;
  } else {
    // The cell's height: find the character height whose line is that high.
    pango_font_description_set_absolute_size(desc, 100 * PANGO_SCALE);
    int cell = TextEngine().Metrics(desc).Height;
    pixels = int(std::clamp(std::lround(height * 100.0 / std::max(1, cell)), 1L, long(MaxPixels)));
  }
  pango_font_description_set_absolute_size(desc, double(pixels) * PANGO_SCALE);
  return desc;
}

// UTF-8 for pango, with the byte offset of every UTF-16 index (and of the end).
std::string ToUtf8(const String& text, std::vector<int>* offsets) {
  std::string utf8;
  if (offsets) offsets->assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (offsets) (*offsets)[i] = int(utf8.size());
    size_t len = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      len = 2;
    utf8 += StringToUtf8(std::u16string_view(text).substr(i, len));
    if (len == 2) {
      ++i;
      if (offsets) (*offsets)[i] = (*offsets)[i - 1];
    }
  }
  if (offsets) (*offsets)[text.size()] = int(utf8.size());
  return utf8;
}

// Text with its '&' prefixes taken out: "&&" is one '&', "&x" underlines x.
struct TPrefixedText {
  String Text;
  std::vector<size_t> Underlined;  // indices into Text
};

TPrefixedText StripPrefixes(const String& text) {
  TPrefixedText out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out.Text += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a lone '&' at the end shows nothing
    if (text[i + 1] == u'&') {
      out.Text += u'&';
      ++i;
    } else {
      out.Underlined.push_back(out.Text.size());
    }
  }
  return out;
}

PangoLayout* PlainLayout(const TFont& font, const std::string& utf8) {
  PangoLayout* layout = pango_layout_new(TextEngine().Context());
  PangoFontDescription* desc = DescribeFont(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  return layout;
}

// Text laid out in a font, with the font's line metrics and what is to be underlined or struck
// out. The canvas draws those lines itself, on whole pixels, so that they are crisp.
class TTextLayout {
 public:
  TTextLayout(const TFont& font, const String& text, const std::vector<size_t>& underlined = {}) {
    std::vector<int> offsets;
    std::string utf8 = ToUtf8(text, &offsets);
    FLayout = PlainLayout(font, utf8);
    FUnderlineAll = font.Style().Contains(fsUnderline);
    FStrikeOut = font.Style().Contains(fsStrikeOut);
    for (size_t index : underlined) {
      if (index >= text.size()) continue;
      size_t next = index + 1;
      if (next < text.size() && text[next] >= 0xDC00 && text[next] <= 0xDFFF) ++next;
      FUnderlined.emplace_back(offsets[index], offsets[next]);
    }
    PangoFontDescription* desc = DescribeFont(font);
    FMetrics = TextEngine().Metrics(desc);
    if (FUnderlineAll || FStrikeOut || !FUnderlined.empty()) FDecorations = TextEngine().Decorations(desc);
    pango_font_description_free(desc);
  }
  ~TTextLayout() { g_object_unref(FLayout); }
  TTextLayout(const TTextLayout&) = delete;
  TTextLayout& operator=(const TTextLayout&) = delete;

  PangoLayout* Get() const { return FLayout; }
  const TTextEngine::TMetrics& Metrics() const { return FMetrics; }
  int Width() const {
    int width = 0;
    pango_layout_get_pixel_size(FLayout, &width, nullptr);
    return width;
  }
  std::vector<PangoLayoutLine*> Lines() const {
    std::vector<PangoLayoutLine*> lines;
    for (GSList* l = pango_layout_get_lines_readonly(FLayout); l; l = l->next)
      lines.push_back(static_cast<PangoLayoutLine*>(l->data));
    return lines;
  }
  static int LineWidth(PangoLayoutLine* line) {
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(line, nullptr, &logical);
    return logical.width;
  }

  // Draws a line with its left end at x and its baseline at y, in the source colour of cr.
  void DrawLine(cairo_t* cr, PangoLayoutLine* line, int x, int baseline) const {
    cairo_move_to(cr, x, baseline);
    pango_cairo_show_layout_line(cr, line);
    int start = line->start_index, end = line->start_index + line->length;
    auto underline = [&](int from, int to) {
      from = std::max(from, start);
      to = std::min(to, end);
      if (from >= to) return;
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
      for (int i = 0; i < count; ++i) {
        int x0 = PANGO_PIXELS(ranges[2 * i]), x1 = PANGO_PIXELS(ranges[2 * i + 1]);
        cairo_rectangle(cr, x + x0, baseline + FDecorations.UnderlineTop, x1 - x0, FDecorations.UnderlineThickness);
      }
      g_free(ranges);
    };
    if (FUnderlineAll)
      underline(start, end);
    else
      for (auto [from, to] : FUnderlined) underline(from, to);
    if (FStrikeOut) cairo_rectangle(cr, x, baseline - FDecorations.StrikeTop, LineWidth(line), FDecorations.StrikeThickness);
    cairo_fill(cr);
  }

 private:
  PangoLayout* FLayout;
  TTextEngine::TMetrics FMetrics;
  TTextEngine::TDecorations FDecorations;
  std::vector<std::pair<int, int>> FUnderlined;  // byte ranges of the text
  bool FUnderlineAll = false;
  bool FStrikeOut = false;
};

}  // namespace

String ResolveFontFamily(const String& Name) {
  for (const auto& alias : FamilyAliases)
    if (SameName(Name, alias.Name)) return alias.Family;
  return Name.empty() ? String(u"DejaVu Sans") : Name;
}

PangoLayout* CreateTextLayout(HDC DC, const TFont& Font, const String& Text) {
  return PlainLayout(Font, ToUtf8(Text, nullptr));
}

void FontLineMetrics(const TFont& Font, int& Ascent, int& Height) {
  PangoFontDescription* desc = DescribeFont(Font);
  const TTextEngine::TMetrics m = TextEngine().Metrics(desc);
  pango_font_description_free(desc);
  Ascent = m.Ascent;
  Height = m.Height;
}

TSize TCanvas::TextExtent(const String& Text) {
  RequiredHandle();
  TTextLayout layout(*FFont, Text);
  pango_layout_set_single_paragraph_mode(layout.Get(), TRUE);
  return {layout.Width(), layout.Metrics().Height};
}

void TCanvas::TextOut(int X, int Y, const String& Text) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  Changing();
  TTextLayout layout(*FFont, Text);
  pango_layout_set_single_paragraph_mode(layout.Get(), TRUE);
  int width = layout.Width();
  cairo_save(cr);
  FillBrush(cr, X, Y, width, layout.Metrics().Height);
  if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout.Get(), 0)) {
    SetCairoSourceColor(cr, FFont->Color());
    layout.DrawLine(cr, line, X, Y + layout.Metrics().Ascent);
  }
  cairo_restore(cr);
  FPenPos = {X + width, Y};
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const String& Text) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  Changing();
  TTextLayout layout(*FFont, Text);
  pango_layout_set_single_paragraph_mode(layout.Get(), TRUE);
  cairo_save(cr);
  cairo_rectangle(cr, Rect.Left, Rect.Top, std::max(0, Rect.Width()), std::max(0, Rect.Height()));
  cairo_clip(cr);
  FillBrush(cr, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout.Get(), 0)) {
    SetCairoSourceColor(cr, FFont->Color());
    layout.DrawLine(cr, line, X, Y + layout.Metrics().Ascent);
  }
  cairo_restore(cr);
  Changed();
}

void TCanvas::TextRect(TRect& Rect, String& Text, TTextFormat Format) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  if (Format.Contains(tfCalcRect)) {
    TRect calc = Rect;
    DrawTextLines(cr, Rect, Text, Format, &calc);
    Rect = calc;
    return;
  }
  Changing();
  DrawTextLines(cr, Rect, Text, Format, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, const String& Text, TTextFormat Format) {
  TRect r = Rect;
  String t = Text;
  TextRect(r, t, Format);
}

void TCanvas::DrawTextLines(cairo_t* cr, const TRect& Rect, String& Text, TTextFormat Format, TRect* Calc) {
  TPrefixedText shown;
  if (Format.Contains(tfNoPrefix))
    shown.Text = Text;
  else
    shown = StripPrefixes(Text);
  if (Format.Contains(tfHidePrefix)) shown.Underlined.clear();
  bool singleLine = Format.Contains(tfSingleLine);
  if (singleLine) {
    // Line breaks do not break a single line; they show nothing.
    String joined;
    std::vector<size_t> underlined;
    size_t u = 0;
    for (size_t i = 0; i < shown.Text.size(); ++i) {
      bool isUnderlined = u < shown.Underlined.size() && shown.Underlined[u] == i;
      if (isUnderlined) ++u;
      if (shown.Text[i] == u'\r' || shown.Text[i] == u'\n') continue;
      if (isUnderlined) underlined.push_back(joined.size());
      joined += shown.Text[i];
    }
    shown.Text = std::move(joined);
    shown.Underlined = std::move(underlined);
  }

  int available = Rect.Width();
  bool wrap = Format.Contains(tfWordBreak) && !singleLine && available > 0;
  auto layout = std::make_unique<TTextLayout>(*FFont, shown.Text, shown.Underlined);
  if (wrap) {
    // Wider than pango units can count is as good as unbounded.
    pango_layout_set_width(layout->Get(), std::min(available, INT32_MAX / PANGO_SCALE) * PANGO_SCALE);
    pango_layout_set_wrap(layout->Get(), PANGO_WRAP_WORD);
  }
  if (Format.Contains(tfEndEllipsis) && pango_layout_get_line_count(layout->Get()) == 1 &&
      layout->Width() > available) {
    // Keep the longest start of the text that fits with "..." after it.
    auto fits = [&](size_t count) {
      return TTextLayout(*FFont, shown.Text.substr(0, count) + u"...").Width() <= available;
    };
    size_t lo = 0, hi = shown.Text.size();
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (fits(mid))
        lo = mid;
      else
        hi = mid - 1;
    }
    if (lo > 0 && shown.Text[lo - 1] >= 0xD800 && shown.Text[lo - 1] <= 0xDBFF) --lo;
    shown.Text = shown.Text.substr(0, lo) + u"...";
    std::erase_if(shown.Underlined, [&](size_t i) { return i >= lo; });
    layout = std::make_unique<TTextLayout>(*FFont, shown.Text, shown.Underlined);
    if (Format.Contains(tfModifyString)) Text = shown.Text;
  }

  const TTextEngine::TMetrics& m = layout->Metrics();
  std::vector<PangoLayoutLine*> lines;
  if (!shown.Text.empty()) lines = layout->Lines();
  int textHeight = int(lines.size()) * m.Height;

  if (Calc) {
    int width = 0;
    for (PangoLayoutLine* line : lines) width = std::max(width, TTextLayout::LineWidth(line));
    Calc->Right = Rect.Left + width;
    Calc->Bottom = Rect.Top + textHeight;
    return;
  }
  if (lines.empty()) return;

  int top = Rect.Top;
  if (singleLine) {
    if (Format.Contains(tfBottom))
      top = Rect.Bottom - m.Height;
    else if (Format.Contains(tfVerticalCenter))
      top = Rect.Top + Div(Rect.Height() - m.Height, 2);
  }
  cairo_save(cr);
  if (!Format.Contains(tfNoClip)) {
    cairo_rectangle(cr, Rect.Left, Rect.Top, std::max(0, Rect.Width()), std::max(0, Rect.Height()));
    cairo_clip(cr);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int width = TTextLayout::LineWidth(lines[i]);
    int x = Rect.Left;
    if (Format.Contains(tfRight))
      x = Rect.Right - width;
    else if (Format.Contains(tfCenter))
      x = Rect.Left + Div(available - width, 2);
    int y = top + int(i) * m.Height;
    FillBrush(cr, x, y, width, m.Height);
    SetCairoSourceColor(cr, FFont->Color());
    layout->DrawLine(cr, lines[i], x, y + m.Ascent);
  }
  cairo_restore(cr);
}

}  // namespace vcl
