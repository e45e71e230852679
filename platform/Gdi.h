// The GDI calls the system makes directly: solid brushes, filling and framing rectangles.
#pragma once

#include "Graphics.h"

namespace vcl {

// A brush of one colour (system colours are resolved). Free it with DeleteObject.
HBRUSH CreateSolidBrush(TColor Color);
// Fills Rect (right and bottom exclusive); nonzero on success.
int FillRect(HDC DC, const TRect& Rect, HBRUSH Brush);
// A one-pixel outline just inside Rect; nothing when Rect is empty. Nonzero on success.
int FrameRect(HDC DC, const TRect& Rect, HBRUSH Brush);
// Frees a GDI object made by this unit; false for anything else.
bool DeleteObject(HGDIOBJ Object);

}  // namespace vcl
