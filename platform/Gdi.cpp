#include "Gdi.h"

#include <unordered_set>

namespace vcl {

struct TGdiBrush {
  TColor Color;
};

namespace {

// The brushes alive, so that DeleteObject can tell its own objects from anything else.
std::unordered_set<TGdiBrush*>& LiveBrushes() {
  static std::unordered_set<TGdiBrush*> brushes;
  return brushes;
}

bool IsLive(HBRUSH brush) { return brush && LiveBrushes().count(brush) != 0; }

void Fill(cairo_t* cr, TColor color, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  SetCairoSourceColor(cr, color);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

HBRUSH CreateSolidBrush(TColor Color) {
  auto* brush = new TGdiBrush{ColorToRGB(Color)};
  LiveBrushes().insert(brush);
  return brush;
}

int FillRect(HDC DC, const TRect& Rect, HBRUSH Brush) {
  cairo_t* cr = DeviceContextCairo(DC);
  if (!cr || !IsLive(Brush)) return 0;
  Fill(cr, Brush->Color, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  return 1;
}

int FrameRect(HDC DC, const TRect& Rect, HBRUSH Brush) {
  cairo_t* cr = DeviceContextCairo(DC);
  if (!cr || !IsLive(Brush)) return 0;
  if (Rect.IsEmpty()) return 1;
  const TRect& r = Rect;
  Fill(cr, Brush->Color, r.Left, r.Top, r.Width(), 1);
  Fill(cr, Brush->Color, r.Left, r.Bottom - 1, r.Width(), 1);
  Fill(cr, Brush->Color, r.Left, r.Top + 1, 1, r.Height() - 2);
  Fill(cr, Brush->Color, r.Right - 1, r.Top + 1, 1, r.Height() - 2);
  return 1;
}

bool DeleteObject(HGDIOBJ Object) {
  auto* brush = static_cast<TGdiBrush*>(Object);
  if (!IsLive(brush)) return false;
  LiveBrushes().erase(brush);
  delete brush;
  return true;
}

}  // namespace vcl
