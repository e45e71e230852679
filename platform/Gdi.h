// The GDI: device contexts onto cairo surfaces, and the calls the system makes directly (solid
// brushes, filling and framing rectangles).
#pragma once

#include <cairo.h>

#include "platform/Types.h"

namespace vcl {

// ---------------------------------------------------------------- device contexts

// A device context draws onto a cairo surface. Its logical (0, 0) lies at its origin on the
// surface; drawing is clipped to its clip rectangle (given in its own coordinates) and to the
// surface. The device context keeps a reference on the surface until it is deleted. Origin
// and clip are in the surface's client pixels: a surface with a device scale (a window's
// backing surface on a scaled display) has that many device pixels per client pixel.
HDC CreateDeviceContext(cairo_surface_t* Surface, TPoint Origin, TRect Clip);
void DeleteDeviceContext(HDC DC);
// A device context on a tiny scratch surface: for measuring text before any window exists.
HDC CreateMeasureDC();

// The device context's cairo context, moved to its origin and clipped. Users wrap their
// drawing in cairo_save / cairo_restore and leave the context as they found it.
cairo_t* DeviceContextCairo(HDC DC);
cairo_surface_t* DeviceContextSurface(HDC DC);
// Device pixels per client pixel of the device context's surface (1 without a device).
int DeviceContextScale(HDC DC);
// Device pixels per client pixel of a surface, and its extent in client pixels.
int SurfaceScale(cairo_surface_t* Surface);
TRect SurfaceBounds(cairo_surface_t* Surface);
// Where the device context's (0, 0) lies on its surface, viewport origin included.
TPoint DeviceContextOrigin(HDC DC);
// The clip rectangle in the device context's coordinates.
TRect DeviceContextClip(HDC DC);

// Win32-style state of a device context.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int ERROR_REGION = 0;
int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom);
// Moves the logical origin by (DX, DY) device pixels (the clip stays where it is on the surface).
bool OffsetViewportOrgEx(HDC DC, int DX, int DY, TPoint* Old);
bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Old);
// Saves origin and clip; returns the saved state's level (1, 2, ...), 0 on failure.
int SaveDC(HDC DC);
// Restores the state saved at level Saved (or, when negative, that many levels back).
bool RestoreDC(HDC DC, int Saved);

// ---------------------------------------------------------------- brushes

// The RGB value of a system colour by its index (clBtnFace is index 15); black for an index
// the system does not have.
TColor GetSysColor(int Index);

// A brush of one colour (system colours are resolved). Free it with DeleteObject.
HBRUSH CreateSolidBrush(TColor Color);
// Fills Rect (right and bottom exclusive); nonzero on success.
int FillRect(HDC DC, const TRect& Rect, HBRUSH Brush);
// A one-pixel outline just inside Rect; nothing when Rect is empty. Nonzero on success.
int FrameRect(HDC DC, const TRect& Rect, HBRUSH Brush);
// Frees a GDI object made by this unit; false for anything else.
bool DeleteObject(HGDIOBJ Object);

// A device context made on a surface for one block, deleted when the block ends.
class TDeviceContextScope {
 public:
  TDeviceContextScope(cairo_surface_t* surface, TPoint origin, TRect clip);
  ~TDeviceContextScope();
  TDeviceContextScope(const TDeviceContextScope&) = delete;
  TDeviceContextScope& operator=(const TDeviceContextScope&) = delete;
  HDC Handle() const { return FDC; }

 private:
  HDC FDC;
};

// A GDI object (CreateSolidBrush) deleted when the block ends.
class TGdiObject {
 public:
  explicit TGdiObject(HBRUSH brush) : FBrush(brush) {}
  ~TGdiObject();
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  HBRUSH Handle() const { return FBrush; }

 private:
  HBRUSH FBrush;
};

}  // namespace vcl
