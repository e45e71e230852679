// Picture data from outside: read as whatever its signature says, as a PNG image and as a
// bitmap; what decodes is drawn stretched and copied. Bad data is EInvalidGraphic, never a crash.
#include <cairo.h>

#include <span>

#include "platform/Gdi.h"
#include "platform/Graphics.h"
#include "tests/fuzz/FuzzTargets.h"

namespace vcl::fuzz {

namespace {

// Draws the graphic onto a small surface and checks that its size is one a surface can have.
void Draw(TGraphic* graphic) {
  if (graphic->Width() < 0 || graphic->Height() < 0 || graphic->Width() > 32767 || graphic->Height() > 32767)
    Broken("a decoded picture has a size a surface can have");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  HDC dc = CreateDeviceContext(surface, {0, 0}, {0, 0, 16, 16});
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.StretchDraw({0, 0, 16, 16}, graphic);
    canvas.Draw(-3, 2, graphic);
    canvas.SetHandle(nullptr);
  }
  DeleteDeviceContext(dc);
  cairo_surface_destroy(surface);
}

}  // namespace

int FuzzPictures(const uint8_t* data, size_t size) {
  SetUpOnce();
  const std::span<const uint8_t> bytes(data, size);
  try {
    TPicture picture;
    picture.LoadFromBytes(bytes);
    if (picture.Graphic()) Draw(picture.Graphic());
  } catch (const EInvalidGraphic&) {
  } catch (const EOutOfResources&) {
  }
  try {
    TPngImage png;
    png.LoadFromBytes(bytes);
    Draw(&png);
    TBitmap copy;
    copy.Assign(&png);
    copy.SetTransparent(true);
    Draw(&copy);
  } catch (const EInvalidGraphic&) {
  } catch (const EOutOfResources&) {
  }
  try {
    TBitmap bitmap;
    bitmap.LoadFromBytes(bytes);
    bitmap.SetTransparent(true);
    Draw(&bitmap);
  } catch (const EInvalidGraphic&) {
  } catch (const EOutOfResources&) {
  }
  return 0;
}

}  // namespace vcl::fuzz
