/*
 * Emulates GDI device contexts and solid brushes on cairo surfaces. A device context keeps a base
 * origin, a viewport offset and a clip in surface coordinates. Every change pushes these into its
 * cairo context, so callers draw in logical coordinates and cairo translates and clips them.
 * SaveDC and RestoreDC keep a stack of viewport and clip. Brushes are recorded in a set of live
 * pointers, so FillRect, FrameRect and DeleteObject act only on brushes made here. The scope types
 * tie the deletion of a context or brush to their destructors.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace vcl {

// ---------------------------------------------------------------- device contexts

struct TDeviceContext {
  struct TState {
    TPoint Viewport;
    TRect Clip;
  };
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  TPoint Base;      // where the context's device (0, 0) lies on the surface
  TPoint Viewport;  // the logical origin, relative to Base
  TRect Clip;       // on the surface
  std::vector<TState> Saved;

  TPoint Origin() const { return {Base.X + Viewport.X, Base.Y + Viewport.Y}; }

  // Matrix and clip are reset first because cairo_clip only intersects with the current clip;
  // without the reset, a clip widened by RestoreDC would stay narrow. The clip rectangle is set in
  // surface coordinates before the translation, so the translation affects only later drawing.
  // Negative sizes are clamped to 0.
  void Apply() {
    cairo_identity_matrix(Cr);
    cairo_reset_clip(Cr);
    cairo_new_path(Cr);
    cairo_rectangle(Cr, Clip.Left, Clip.Top, std::max(0, Clip.Width()), std::max(0, Clip.Height()));
    cairo_clip(Cr);
    TPoint o = Origin();
    cairo_translate(Cr, o.X, o.Y);
  }
};

// Device pixels per client pixel of a surface (its device scale, a whole number).
int SurfaceScale(cairo_surface_t* surface) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  // Only the x scale is read. It is rounded and kept at least 1: a scale of 1.5 gives 2.
  return std::max(1, int(std::lround(sx)));
}

// A surface's extent in the client pixels that drawing works in.
TRect SurfaceBounds(cairo_surface_t* surface) {
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const int scale = SurfaceScale(surface);
    // Integer division by the scale: a 200x100 image at scale 2 gives a 100x50 rectangle.
    return {0, 0, cairo_image_surface_get_width(surface) / scale, cairo_image_surface_get_height(surface) / scale};
  }
  // Other surface types report no size, so the bounds are as large as possible. They are halved so
  // that Width() and Height() still fit in an int.
  return {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
}

namespace {

// The classic values of the system colours, by index.
constexpr TColor SystemColors[] = {
    RGB(200, 200, 200),  // 0 scroll bar
    RGB(0, 0, 0),        // 1 desktop background
    RGB(153, 180, 209),  // 2 active caption
    RGB(191, 205, 219),  // 3 inactive caption
    RGB(240, 240, 240),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(100, 100, 100),  // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(0, 0, 0),        // 9 caption text
    RGB(180, 180, 180),  // 10 active border
    RGB(244, 247, 252),  // 11 inactive border
    RGB(171, 171, 171),  // 12 application workspace
    RGB(0, 120, 215),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(240, 240, 240),  // 15 button face
    RGB(160, 160, 160),  // 16 button shadow
    RGB(109, 109, 109),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(105, 105, 105),  // 21 3D dark shadow
    RGB(227, 227, 227),  // 22 3D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
    RGB(0, 0, 0),        // 25 (unused)
    RGB(0, 102, 204),    // 26 hot-tracked item
    RGB(185, 209, 234),  // 27 active caption gradient
    RGB(215, 228, 242),  // 28 inactive caption gradient
    RGB(0, 120, 215),    // 29 menu highlight
    RGB(240, 240, 240),  // 30 menu bar
};

// Every empty intersection becomes a default TRect, so all empty clips look the same.
TRect NormalizedIntersection(const TRect& a, const TRect& b) {
  TRect r = IntersectRect(a, b);
  return r.IsEmpty() ? TRect() : r;
}

}  // namespace

// The clip comes in device coordinates. It is offset by Origin onto the surface and cut to the
// surface's bounds. The context holds its own reference to the surface, and DeleteDeviceContext
// releases it.
HDC CreateDeviceContext(cairo_surface_t* Surface, TPoint Origin, TRect Clip) {
  if (!Surface) return nullptr;
  auto* dc = new TDeviceContext;
  dc->Surface = cairo_surface_reference(Surface);
  dc->Cr = cairo_create(Surface);
  dc->Base = Origin;
  dc->Clip = NormalizedIntersection(Clip.Offset(Origin.X, Origin.Y), SurfaceBounds(Surface));
  dc->Apply();
  return dc;
}

void DeleteDeviceContext(HDC DC) {
  if (!DC) return;
  cairo_destroy(DC->Cr);
  cairo_surface_destroy(DC->Surface);
  delete DC;
}

HDC CreateMeasureDC() {
  // The context took its own reference, so the surface stays alive after the destroy below.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  HDC dc = CreateDeviceContext(s, {0, 0}, {0, 0, 1, 1});
  cairo_surface_destroy(s);
  return dc;
}

cairo_t* DeviceContextCairo(HDC DC) { return DC ? DC->Cr : nullptr; }
cairo_surface_t* DeviceContextSurface(HDC DC) { return DC ? DC->Surface : nullptr; }
TPoint DeviceContextOrigin(HDC DC) { return DC ? DC->Origin() : TPoint(); }
int DeviceContextScale(HDC DC) { return DC ? SurfaceScale(DC->Surface) : 1; }

TRect DeviceContextClip(HDC DC) {
  if (!DC) return {};
  TPoint o = DC->Origin();
  // The clip is returned relative to the logical origin. A clip of (10,10,50,50) with origin (5,5)
  // gives (5,5,45,45).
  return DC->Clip.IsEmpty() ? TRect() : DC->Clip.Offset(-o.X, -o.Y);
}

int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom) {
  if (!DC) return ERROR_REGION;
  TPoint o = DC->Origin();
  // The rectangle is logical, so it is shifted by the current origin. The clip can only shrink
  // here; RestoreDC is the only way to widen it.
  DC->Clip = NormalizedIntersection(DC->Clip, TRect(Left, Top, Right, Bottom).Offset(o.X, o.Y));
  DC->Apply();
  return DC->Clip.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

bool OffsetViewportOrgEx(HDC DC, int DX, int DY, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->Viewport;
  DC->Viewport = {DC->Viewport.X + DX, DC->Viewport.Y + DY};
  DC->Apply();
  return true;
}

bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->Viewport;
  DC->Viewport = {X, Y};
  DC->Apply();
  return true;
}

int SaveDC(HDC DC) {
  if (!DC) return 0;
  DC->Saved.push_back({DC->Viewport, DC->Clip});
  return int(DC->Saved.size());
}

bool RestoreDC(HDC DC, int Saved) {
  if (!DC) return false;
  // A negative value counts back from the top: -1 with 3 saved states gives level 3. Restoring
  // level n drops that entry and every entry above it, leaving n-1. An out-of-range level returns
  // false and changes nothing.
  int level = Saved < 0 ? int(DC->Saved.size()) + 1 + Saved : Saved;
  if (level < 1 || level > int(DC->Saved.size())) return false;
  TDeviceContext::TState s = DC->Saved[size_t(level - 1)];
  DC->Saved.resize(size_t(level - 1));
  DC->Viewport = s.Viewport;
  DC->Clip = s.Clip;
  DC->Apply();
  return true;
}

// ---------------------------------------------------------------- brushes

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
  // Sizes of zero or less draw nothing. Save and restore keep the caller's cairo source.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

TColor GetSysColor(int Index) {
  // Any index outside the table gives black.
  return Index >= 0 && size_t(Index) < std::size(SystemColors) ? SystemColors[Index] : RGB(0, 0, 0);
}

HBRUSH CreateSolidBrush(TColor Color) {
  // A negative colour names a system colour, with its index in the low byte. For example,
  // 0x8000000F selects index 15.
  auto* brush = new TGdiBrush{Color < 0 ? GetSysColor(int(unsigned(Color) & 0xFF)) : Color};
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
  // The frame is one pixel wide. The side strips skip the corner pixels that the top and bottom
  // strips already drew. With a height of 1 or 2 their height is 0 or less, so Fill skips them.
  if (Rect.IsEmpty()) return 1;
  const TRect& r = Rect;
  Fill(cr, Brush->Color, r.Left, r.Top, r.Width(), 1);
  Fill(cr, Brush->Color, r.Left, r.Bottom - 1, r.Width(), 1);
  Fill(cr, Brush->Color, r.Left, r.Top + 1, 1, r.Height() - 2);
  Fill(cr, Brush->Color, r.Right - 1, r.Top + 1, 1, r.Height() - 2);
  return 1;
}

// Null or any pointer not in the live set is left alone and returns false. Because of this, a
// second delete of the same brush is harmless.
bool DeleteObject(HGDIOBJ Object) {
  auto* brush = static_cast<TGdiBrush*>(Object);
  if (!IsLive(brush)) return false;
  LiveBrushes().erase(brush);
  delete brush;
  return true;
}

TDeviceContextScope::TDeviceContextScope(cairo_surface_t* surface, TPoint origin, TRect clip)
    : FDC(CreateDeviceContext(surface, origin, clip)) {}

TDeviceContextScope::~TDeviceContextScope() { DeleteDeviceContext(FDC); }

TGdiObject::~TGdiObject() {
  if (FBrush) DeleteObject(FBrush);
}

}  // namespace vcl
