// Pictures: the graphic base, bitmaps, PNG images and the picture holder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "platform/Graphics.h"
#include "platform/Reader.h"
#include "platform/Scope.h"

namespace vcl {

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Larger images are refused before any pixel memory is taken.
constexpr int64_t MaxImagePixels = int64_t(8192) * 8192;
// The longest side an image surface can have.
constexpr int64_t MaxImageSide = 32767;

bool IsPng(std::span<const uint8_t> data) {
  return data.size() >= sizeof(PngSignature) && std::memcmp(data.data(), PngSignature, sizeof(PngSignature)) == 0;
}

bool IsBmp(std::span<const uint8_t> data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

// Read with stdio: the C++ streams would bring the whole locale machinery into the program
// for this one read.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // The deleter closes the file on every way out, the throws below included; a failed fopen leaves
  // the pointer empty and nothing to close.
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) throw EFOpenError(u"Cannot open file \"" + Utf8ToString(path) + u"\"");
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // The loop stops on end of file and on a read error alike, so ferror is what tells them apart.
  if (std::ferror(in.get())) throw EFOpenError(u"Cannot read file \"" + Utf8ToString(path) + u"\"");
  return bytes;
}

// A null surface reads as 0 x 0.
int SurfaceWidth(cairo_surface_t* s) { return s ? cairo_image_surface_get_width(s) : 0; }
int SurfaceHeight(cairo_surface_t* s) { return s ? cairo_image_surface_get_height(s) : 0; }

// Takes a surface that was just made: a surface in an error state (too large, no memory) is
// destroyed and reported, so that no pixel is ever written through its null data.
cairo_surface_t* CheckedSurface(cairo_surface_t* surface) {
  // A failed cairo_image_surface_create still returns a surface object, so the status must be read
  // before any use.
  const cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_NO_MEMORY) throw EOutOfResources(u"Not enough storage is available");
  throw EInvalidGraphic(u"Cannot make an image of this size: " + Utf8ToString(cairo_status_to_string(status)));
}

cairo_surface_t* NewSurface(cairo_format_t format, int width, int height) {
  return CheckedSurface(cairo_image_surface_create(format, width, height));
}

// A new image surface of the given format holding src's pixels.
cairo_surface_t* CopySurface(cairo_surface_t* src, cairo_format_t format) {
  // The SOURCE operator replaces the destination instead of blending with it. Callers flush src
  // first so that pending drawing is in memory. Copying RGB24 into ARGB32 gives opaque pixels.
  cairo_surface_t* dst = NewSurface(format, SurfaceWidth(src), SurfaceHeight(src));
  cairo_t* cr = cairo_create(dst);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return dst;
}

// No bounds check, so callers test x and y first. Every format used here has 4 bytes per pixel,
// and the stride is used because rows may be padded.
uint32_t* PixelAt(cairo_surface_t* s, int x, int y) {
  unsigned char* data = cairo_image_surface_get_data(s);
  return reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
}

// Unpremultiplied RGBA of a 32-bit pixel: R in the lowest byte, alpha in the highest.
uint32_t ToRGBA(uint32_t p, bool hasAlpha) {
  // cairo keeps each channel premultiplied by alpha, with R at bit 16 and B at bit 0. This result
  // swaps them: R lowest, B at bit 16. Example: p = 0x80400000 gives a = 128 and R = (64 * 255 +
  // 64) / 128 = 128, returned as 0x80000080. With no alpha (RGB24), the top byte is ignored and a
  // is 255.
  uint32_t a = hasAlpha ? p >> 24 : 255;
  auto channel = [&](int shift) -> uint32_t {
    uint32_t c = (p >> shift) & 0xFF;
    // A fully transparent pixel comes out as all zero channels.
    if (a == 0) return 0;
    if (a == 255) return c;
    // Adding a / 2 rounds to nearest. The min clamps a channel that is larger than its alpha.
    return std::min<uint32_t>(255, (c * 255 + a / 2) / a);
  };
  return channel(16) | channel(8) << 8 | channel(0) << 16 | a << 24;
}

bool AnyTranslucent(cairo_surface_t* s) {
  // RGB24 has no alpha, so it counts as opaque without any pixel being read.
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return false;
  cairo_surface_flush(s);
  for (int y = 0; y < SurfaceHeight(s); ++y)
    for (int x = 0; x < SurfaceWidth(s); ++x)
      if ((*PixelAt(s, x, y) >> 24) != 0xFF) return true;
  return false;
}

// The copy of an image that never changes, kept where a target that is no image (a window's,
// kept by the display) draws it from: made at the first draw there, so that a picture's pixels
// are sent to the display once, not at every paint. The image holds it, for one display.
cairo_surface_t* DisplayCopy(cairo_surface_t* image, cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  // An image target already draws from memory, so no copy is kept for it.
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) return image;
  // Only the key's address identifies the user-data slot.
  static const cairo_user_data_key_t Key{};
  auto* copy = static_cast<cairo_surface_t*>(cairo_surface_get_user_data(image, &Key));
  // The copy is reused only for the same device. For another device a new copy is made and stored
  // under the same key in place of the earlier one.
  if (copy && cairo_surface_get_device(copy) == cairo_surface_get_device(target)) return copy;
  // A similar surface has the target's device scale; the copy is the image's pixels one for one.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  const int w = SurfaceWidth(image), h = SurfaceHeight(image);
  // A similar surface is sized in units that the target's device scale multiplies. Dividing by
  // that scale (at least 1) and rounding up gives at least w x h pixels. Example: w = 101 at scale
  // 2 gives ceil(50.5) = 51, which is 102 pixels.
  copy = cairo_surface_create_similar(target, cairo_surface_get_content(image), int(std::ceil(w / std::max(sx, 1.0))),
                                      int(std::ceil(h / std::max(sy, 1.0))));
  // If the copy cannot be made, drawing goes on straight from the image, only without the cache.
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return image;
  }
  // After this, one user unit is one pixel, so the image lands one for one.
  cairo_surface_set_device_scale(copy, 1, 1);
  cairo_t* paint = cairo_create(copy);
  cairo_set_operator(paint, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(paint, image, 0, 0);
  // Only the image's own w x h area is filled; any rounding margin keeps its initial content.
  cairo_rectangle(paint, 0, 0, w, h);
  cairo_fill(paint);
  cairo_destroy(paint);
  // The destroy callback ties the copy's life to the image: it runs when the image is destroyed or
  // its entry under this key is replaced.
  if (cairo_surface_set_user_data(image, &Key, copy, [](void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); }) !=
      CAIRO_STATUS_SUCCESS) {
    // A copy the image could not take would belong to no one, so it is freed here and the image is
    // used instead.
    cairo_surface_destroy(copy);
    return image;
  }
  return copy;
}

// Paints a surface stretched to rect, pixel for pixel where the sizes agree (nearest sampling,
// as the platform stretches pictures). An unchanging surface (a decoded picture) is drawn from
// its copy on the display where the target is the display's.
void PaintSurface(TCanvas* canvas, cairo_surface_t* surface, const TRect& rect, bool unchanging = false) {
  int sw = SurfaceWidth(surface), sh = SurfaceHeight(surface);
  // An empty surface or an empty rectangle paints nothing.
  if (sw <= 0 || sh <= 0 || rect.Width() == 0 || rect.Height() == 0) return;
  cairo_t* cr = DeviceContextCairo(canvas->Handle());
  // Saving and restoring keeps the canvas's transform and source as they were for later drawing.
  cairo_save(cr);
  cairo_translate(cr, rect.Left, rect.Top);
  // Maps surface pixels onto rect. Example: a 16 x 16 surface into a 32 x 24 rect scales by 2 and
  // 1.5.
  cairo_scale(cr, double(rect.Width()) / sw, double(rect.Height()) / sh);
  cairo_set_source_surface(cr, unchanging ? DisplayCopy(surface, cr) : surface, 0, 0);
  // Set after cairo_set_source_surface, because that call creates the pattern the filter applies
  // to.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // The rectangle is in surface units, so after scaling the fill covers exactly rect.
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Feeds a byte span to cairo's PNG reader and remembers whether the data ran out.
struct TPngSource {
  std::span<const uint8_t> Data;
  size_t Position = 0;
  bool RanOut = false;

  // cairo asks for exact lengths. A request past the end fails and sets RanOut, which lets
  // DecodePng tell truncated data from corrupt data.
  static cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
    auto* self = static_cast<TPngSource*>(closure);
    // Written as a subtraction so that Position + length cannot overflow; Position never passes
    // the size.
    if (self->Data.size() - self->Position < length) {
      self->RanOut = true;
      return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, self->Data.data() + self->Position, length);
    self->Position += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

// PNG stores integers with the most significant byte first; the two LittleEndian readers below
// serve BMP, which stores them least significant first.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t LittleEndian16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }

// The size a PNG's header gives, checked as DecodePng checks it; raises EInvalidGraphic.
TSize PngHeaderSize(std::span<const uint8_t> data) {
  if (data.empty()) throw EInvalidGraphic(u"Not a PNG image: the data is empty");
  if (!IsPng(data)) throw EInvalidGraphic(u"Not a PNG image");
  // The header chunk comes first: length 13, "IHDR", width, height, ...
  if (data.size() < 8 + 8 + 13 + 4) throw EInvalidGraphic(u"The PNG image is truncated");
  if (BigEndian32(&data[8]) != 13 || std::memcmp(&data[12], "IHDR", 4) != 0)
    throw EInvalidGraphic(u"The PNG image is corrupt: it does not start with its header");
  uint32_t width = BigEndian32(&data[16]), height = BigEndian32(&data[20]);
  // PNG sizes must fit in 31 bits; zero is never valid.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    throw EInvalidGraphic(u"The PNG image is corrupt: its size is invalid");
  // The product is taken in 64 bits. 8192 x 8192 passes and 8193 x 8192 does not; 40000 x 1 fails
  // on the side limit alone.
  if (int64_t(width) * int64_t(height) > MaxImagePixels || width > MaxImageSide || height > MaxImageSide)
    throw EInvalidGraphic(u"The PNG image is too large (" + Utf8ToString(std::to_string(width)) + u" x " +
                          Utf8ToString(std::to_string(height)) + u" pixels)");
  return {int(width), int(height)};
}

// Decodes PNG data into a new surface, or raises EInvalidGraphic saying what is wrong.
cairo_surface_t* DecodePng(std::span<const uint8_t> data) {
  // These checks run before cairo allocates any pixels, and they raise the same errors
  // PngHeaderSize documents.
  const TSize size = PngHeaderSize(data);
  TPngSource source{data};
  TCairoSurfaceRef surface(cairo_image_surface_create_from_png_stream(&TPngSource::Read, &source));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    // cairo reports every decoding error as a lack of memory; the size was checked above, so
    // what is left is damaged data.
    if (source.RanOut) throw EInvalidGraphic(u"The PNG image is truncated");
    throw EInvalidGraphic(u"The PNG image is corrupt");
  }
  // A decoded size that differs from the header's means the data does not hold the image it
  // declares.
  if (SurfaceWidth(surface.get()) != size.cx || SurfaceHeight(surface.get()) != size.cy)
    throw EInvalidGraphic(u"The PNG image is corrupt");
  cairo_format_t format = cairo_image_surface_get_format(surface.get());
  // Other formats are converted so that the 4-byte pixel code (PixelAt, ToRGBA) reads the result
  // correctly.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
    surface.reset(CopySurface(surface.get(), CAIRO_FORMAT_ARGB32));
  return surface.release();
}

// Pictures decoded from the same PNG data share their pixels while any of them lives, so that
// an asset a form shows in several places is decoded once. The pixels of a PNG image are never
// written to; an entry leaves the table when the last picture holding its surface lets it go.
class TSharedPngs {
 public:
  // A new reference to the surface of the data, decoded now unless a picture holds it already.
  static cairo_surface_t* Decode(std::span<const uint8_t> data) {
    std::multimap<size_t, TEntry*>& table = Table();
    // The hash only picks the bucket. The full byte comparison below settles collisions, so equal
    // hashes of different data never share a surface.
    const size_t key =
        std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    for (auto [it, end] = table.equal_range(key); it != end; ++it)
      if (std::equal(it->second->Data.begin(), it->second->Data.end(), data.begin(), data.end()))
        return cairo_surface_reference(it->second->Surface);
    cairo_surface_t* surface = DecodePng(data);
    // The entry keeps its own copy of the bytes, so later comparisons do not depend on the
    // caller's buffer.
    auto* entry = new TEntry{key, {data.begin(), data.end()}, surface};
    // cairo calls Forget when the surface itself is destroyed, which removes the entry at the
    // moment the last holder lets go.
    if (cairo_surface_set_user_data(surface, &UserDataKey, entry, &Forget) != CAIRO_STATUS_SUCCESS) {
      delete entry;  // not shared then, but drawn all the same
      return surface;
    }
    // A multimap, because different data may hash to the same key.
    table.emplace(key, entry);
    return surface;
  }

 private:
  struct TEntry {
    size_t Key;
    std::vector<uint8_t> Data;
    cairo_surface_t* Surface;
  };

  // Never destroyed: surfaces may outlive the program's static objects.
  static std::multimap<size_t, TEntry*>& Table() {
    // Allocated and never freed; the Table comment gives the reason.
    static auto* table = new std::multimap<size_t, TEntry*>;
    return *table;
  }

  static void Forget(void* data) {
    auto* entry = static_cast<TEntry*>(data);
    std::multimap<size_t, TEntry*>& table = Table();
    // Other entries may share the hash, so the entry is found by pointer within its key's range.
    for (auto [it, end] = table.equal_range(entry->Key); it != end; ++it)
      if (it->second == entry) {
        table.erase(it);
        break;
      }
    delete entry;
  }

  static inline const cairo_user_data_key_t UserDataKey{};
};

// Uncompressed 24- and 32-bit BMP data into a new opaque surface.
cairo_surface_t* DecodeBmp(std::span<const uint8_t> data) {
  // 14 bytes of file header plus at least a 40-byte info header.
  if (data.size() < 14 + 40 || !IsBmp(data)) throw EInvalidGraphic(u"Bitmap image is not valid");
  uint32_t offBits = LittleEndian32(&data[10]);
  // Longer info headers are accepted; the fields read below sit at the same offsets in all of
  // them.
  uint32_t headerSize = LittleEndian32(&data[14]);
  if (headerSize < 40) throw EInvalidGraphic(u"Bitmap image is not valid");
  int32_t width = int32_t(LittleEndian32(&data[18]));
  int32_t height = int32_t(LittleEndian32(&data[22]));
  uint16_t bits = LittleEndian16(&data[28]);
  uint32_t compression = LittleEndian32(&data[30]);
  // Besides uncompressed data, only 32-bit data marked with compression 3 is accepted, and it is
  // read with the same byte layout.
  if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
    throw EInvalidGraphic(u"Unsupported bitmap format: only uncompressed 24- and 32-bit bitmaps are read");
  // A positive height stores rows bottom-up; a negative one stores them top-down.
  bool bottomUp = height > 0;
  // Negating in 64 bits keeps the most negative int32 from overflowing.
  int64_t h = height < 0 ? -int64_t(height) : height;
  if (width <= 0 || h <= 0) throw EInvalidGraphic(u"Bitmap image is not valid: its size is invalid");
  if (int64_t(width) * h > MaxImagePixels || width > MaxImageSide || h > MaxImageSide)
    throw EInvalidGraphic(u"Bitmap image is too large (" + Utf8ToString(std::to_string(width)) + u" x " +
                          Utf8ToString(std::to_string(h)) + u" pixels)");
  // Rows are padded to 4 bytes. Example: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
  int64_t stride = (int64_t(width) * bits + 31) / 32 * 4;
  // offBits is tested first so that the subtraction cannot wrap.
  if (offBits > data.size() || int64_t(data.size() - offBits) < stride * h)
    throw EInvalidGraphic(u"Bitmap image is not valid: the data is truncated");
  cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, width, int(h));
  // A flush is needed before writing pixels directly, and mark_dirty after.
  cairo_surface_flush(surface);
  for (int64_t row = 0; row < h; ++row) {
    // For bottom-up data, surface row 0 comes from the last stored row.
    const uint8_t* src = &data[offBits + size_t((bottomUp ? h - 1 - row : row) * stride)];
    for (int x = 0; x < width; ++x) {
      // A pixel takes 3 or 4 bytes, read as B, G, R. A fourth byte is ignored and the result is
      // made opaque.
      const uint8_t* p = src + x * (bits / 8);
      *PixelAt(surface, x, int(row)) = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

// ---------------------------------------------------------------- TGraphic

void TGraphic::SetTransparent(bool Value) {
  // Setting the same value raises no change event.
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& Path) {
  // The whole file is read first; the subclass's LoadFromBytes decodes it.
  std::vector<uint8_t> bytes = ReadFileBytes(Path);
  LoadFromBytes(bytes);
}

// ---------------------------------------------------------------- TBitmap

class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeHandle(); }
  void FreeHandle() {
    if (!HandleAllocated()) return;
    // The handle is cleared before the device context is deleted, so the canvas never holds a
    // deleted one.
    HDC dc = Handle();
    SetHandle(nullptr);
    DeleteDeviceContext(dc);
  }

 protected:
  void CreateHandle() override {
    cairo_surface_t* s = FBitmap->FSurface;
    // The device context covers the whole of the bitmap's current surface. ReplaceSurface frees
    // it, so the next one is made for the new surface.
    SetHandle(CreateDeviceContext(s, {0, 0}, {0, 0, SurfaceWidth(s), SurfaceHeight(s)}));
  }

 private:
  TBitmap* FBitmap;
};

// A 0 x 0 surface, so FSurface is never null and the size reads as 0 x 0.
TBitmap::TBitmap() : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() {
  // The canvas goes first, because its device context is bound to FSurface.
  FCanvas.reset();
  cairo_surface_destroy(FSurface);
  if (FMaskedSurface) cairo_surface_destroy(FMaskedSurface);
}

int TBitmap::Width() const { return SurfaceWidth(FSurface); }
int TBitmap::Height() const { return SurfaceHeight(FSurface); }
bool TBitmap::Empty() const { return Width() == 0 || Height() == 0; }

// Takes ownership of Surface. The canvas's device context and the masked copy belong to the old
// surface, so both are dropped. No change event is raised; callers raise it.
void TBitmap::ReplaceSurface(cairo_surface_t* Surface) {
  if (FCanvas) FCanvas->FreeHandle();
  cairo_surface_destroy(FSurface);
  FSurface = Surface;
  if (FMaskedSurface) {
    cairo_surface_destroy(FMaskedSurface);
    FMaskedSurface = nullptr;
  }
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  // Negative sizes are clamped to zero.
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  // An unchanged size makes no new surface and raises no event.
  if (AWidth == Width() && AHeight == Height()) return;
  // The limits are checked before any allocation and reported as lack of storage.
  if (int64_t(AWidth) * AHeight > MaxImagePixels || AWidth > MaxImageSide || AHeight > MaxImageSide)
    throw EOutOfResources(u"Not enough storage is available");
  cairo_surface_t* s = NewSurface(CAIRO_FORMAT_ARGB32, AWidth, AHeight);
  cairo_t* cr = cairo_create(s);
  // The new area is white. The old pixels are then copied over its top-left corner, so growing
  // keeps the picture and shrinking crops it.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, FSurface, 0, 0);
  // Width() and Height() still give the old surface's size here, because ReplaceSurface comes
  // later.
  cairo_rectangle(cr, 0, 0, Width(), Height());
  cairo_fill(cr);
  cairo_destroy(cr);
  ReplaceSurface(s);
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    // Drawing on the canvas raises the bitmap's own change event.
    FCanvas->OnChange = MakeMethod<&TBitmap::CanvasChanged>(this);
  }
  return FCanvas.get();
}

void TBitmap::CanvasChanged(TObject*) { Changed(); }

void TBitmap::Changed() {
  // Any change drops the masked copy, so Draw rebuilds it from current pixels.
  if (FMaskedSurface) {
    cairo_surface_destroy(FMaskedSurface);
    FMaskedSurface = nullptr;
  }
  TGraphic::Changed();
}

TColor TBitmap::TransparentColor() const {
  // In auto mode the colour is the bottom-left pixel; an empty bitmap has none and gives
  // clDefault.
  if (FTransparentColor == clDefault) return Empty() ? clDefault : Pixel(0, Height() - 1);
  return ColorToRGB(FTransparentColor);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  // clDefault switches to auto mode; any other colour fixes it.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  FTransparentColor = Value;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // Switching to fixed freezes the colour auto mode shows now, the bottom-left pixel.
  SetTransparentColor(Value == tmAuto ? clDefault : TransparentColor());
}

TColor TBitmap::Pixel(int X, int Y) const {
  // Coordinates outside the bitmap read as 0.
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  cairo_surface_flush(FSurface);
  // The low three bytes of ToRGBA's result hold R, G and B from the lowest up; alpha is dropped.
  return TColor(ToRGBA(*PixelAt(FSurface, X, Y), true) & 0xFFFFFF);
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  TColor c = ColorToRGB(Color);
  cairo_surface_flush(FSurface);
  *PixelAt(FSurface, X, Y) =
      0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
  cairo_surface_mark_dirty(FSurface);
  Changed();
}

void TBitmap::LoadFromBytes(std::span<const uint8_t> Data) {
  // Decoding comes first, so a throw leaves the bitmap as it was.
  cairo_surface_t* s = DecodeBmp(Data);
  ReplaceSurface(s);
  Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>();
  // Assign takes a non-const pointer.
  copy->Assign(const_cast<TBitmap*>(this));
  return copy;
}

void TBitmap::Assign(TPersistent* Source) {
  // A null source empties the bitmap.
  if (!Source) {
    ReplaceSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    if (b == this) return;
    cairo_surface_flush(b->FSurface);
    ReplaceSurface(CopySurface(b->FSurface, CAIRO_FORMAT_ARGB32));
    // The fields are set directly rather than through their setters, so only one change event is
    // raised.
    FTransparent = b->FTransparent;
    FTransparentColor = b->FTransparentColor;
    FTransparentMode = b->FTransparentMode;
    Changed();
    return;
  }
  // Any other graphic is drawn onto a new ARGB32 surface through a temporary canvas. The inner
  // block ends the drawing objects before the surface is taken over.
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    // Any other graphic: its pixels, alpha kept.
    TCairoSurfaceRef s(NewSurface(CAIRO_FORMAT_ARGB32, g->Width(), g->Height()));
    {
      TDeviceContextScope dc(s.get(), {0, 0}, {0, 0, g->Width(), g->Height()});
      TCanvas painter;
      TCanvasLock drawing(painter, dc.Handle());
      painter.Draw(0, 0, g);
    }
    ReplaceSurface(s.release());
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty()) return;
  cairo_surface_t* source = FSurface;
  if (Transparent()) {
    TColor tc = TransparentColor();
    // The masked copy is rebuilt when there is none or the transparent colour has changed.
    if (!FMaskedSurface || FMaskedColor != tc) {
      if (FMaskedSurface) cairo_surface_destroy(FMaskedSurface);
      cairo_surface_flush(FSurface);
      FMaskedSurface = CopySurface(FSurface, CAIRO_FORMAT_ARGB32);
      FMaskedColor = tc;
      uint32_t key =
          0xFF000000u | uint32_t(GetRValue(tc)) << 16 | uint32_t(GetGValue(tc)) << 8 | uint32_t(GetBValue(tc));
      cairo_surface_flush(FMaskedSurface);
      for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) {
          uint32_t* p = PixelAt(FMaskedSurface, x, y);
          // Only pixels that are exactly the key colour and opaque match. They become 0, which is
          // fully transparent in premultiplied form.
          if (*p == key) *p = 0;
        }
      cairo_surface_mark_dirty(FMaskedSurface);
    }
    source = FMaskedSurface;
  }
  // Drawn without the display copy, since a bitmap's pixels can change.
  PaintSurface(ACanvas, source, Rect);
}

// ---------------------------------------------------------------- TPngImage

TPngImage::TPngImage() = default;

TPngImage::~TPngImage() {
  ClearVariants();
  if (FSurface) cairo_surface_destroy(FSurface);
}

void TPngImage::ClearVariants() {
  for (auto& [scale, variant] : FVariants)
    if (variant.Surface) cairo_surface_destroy(variant.Surface);
  FVariants.clear();
}

void TPngImage::AddVariant(int Scale, std::span<const uint8_t> Data) {
  // Scale 1 is the main surface itself.
  if (Scale < 2) throw EInvalidGraphic(u"A picture's variant is for a scale of 2 or more");
  if (!FSurface) throw EInvalidGraphic(u"An empty picture has no variants");
  // Only the header is read now; the pixels when a surface of that scale first draws it.
  const TSize size = PngHeaderSize(Data);
  // Example: a 16 x 16 picture needs a 32 x 32 variant at scale 2. The products are taken in 64
  // bits so they cannot overflow.
  const int64_t wantW = int64_t(Width()) * Scale, wantH = int64_t(Height()) * Scale;
  if (size.cx != wantW || size.cy != wantH) {
    const auto text = [](int64_t v) { return Utf8ToString(std::to_string(v)); };
    throw EInvalidGraphic(u"The picture's " + text(Scale) + u"x variant is " + text(size.cx) + u" x " + text(size.cy) +
                          u" pixels, not " + text(wantW) + u" x " + text(wantH));
  }
  // Replacing a variant frees its decoded surface. The new one keeps only its bytes until
  // SurfaceFor decodes them.
  TVariant& variant = FVariants[Scale];
  if (variant.Surface) cairo_surface_destroy(variant.Surface);
  variant = {std::vector<uint8_t>(Data.begin(), Data.end()), nullptr};
  Changed();
}

bool TPngImage::HasVariant(int Scale) const { return Scale == 1 ? FSurface != nullptr : FVariants.count(Scale) != 0; }

int TPngImage::ScaleFor(int DeviceScale) const {
  // Picks the smallest variant scale at or above the device scale, else the largest. Example: with
  // variants {2, 3}, a device scale of 2 gives 2, 4 gives 3 and 1 gives 1.
  if (DeviceScale <= 1 || FVariants.empty()) return 1;
  auto it = FVariants.lower_bound(DeviceScale);
  return it != FVariants.end() ? it->first : FVariants.rbegin()->first;
}

cairo_surface_t* TPngImage::SurfaceFor(int DeviceScale) {
  // Each failed decode erases its variant and the choice is made again. The loop ends at the first
  // success or at scale 1, which is the main surface.
  for (int scale = ScaleFor(DeviceScale); scale != 1; scale = ScaleFor(DeviceScale)) {
    TVariant& variant = FVariants.at(scale);
    if (variant.Surface) return variant.Surface;
    try {
      variant.Surface = TSharedPngs::Decode(variant.Data);
      // Once decoded, the bytes are dropped; Assign then copies the surface instead of the bytes.
      variant.Data = {};
      return variant.Surface;
    } catch (const EInvalidGraphic&) {
      FVariants.erase(scale);  // damaged data: the next best picture stands in
    }
  }
  return FSurface;
}

int TPngImage::Width() const { return SurfaceWidth(FSurface); }
int TPngImage::Height() const { return SurfaceHeight(FSurface); }
// Unlike TBitmap, empty means there is no surface at all.
bool TPngImage::Empty() const { return !FSurface; }

bool TPngImage::HasAlpha() const { return FSurface && cairo_image_surface_get_format(FSurface) == CAIRO_FORMAT_ARGB32; }

uint32_t TPngImage::PixelRGBA(int X, int Y) const {
  // Outside the picture, or with no picture, reads as 0.
  if (!FSurface || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  cairo_surface_flush(FSurface);
  return ToRGBA(*PixelAt(FSurface, X, Y), HasAlpha());
}

void TPngImage::LoadFromBytes(std::span<const uint8_t> Data) {
  // Decoding comes first, so a failure leaves the image and its variants as they were; after
  // success, the old variants are dropped with the old picture.
  cairo_surface_t* s = TSharedPngs::Decode(Data);
  ClearVariants();
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = s;
  Changed();
}

std::vector<uint8_t> TPngImage::SaveToBytes() const {
  std::vector<uint8_t> out;
  // An empty image saves as no bytes.
  if (!FSurface) return out;
  // With no captures, the lambda converts to the plain function pointer that cairo takes.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_write_to_png_stream(FSurface, write, &out);
  return out;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
  auto copy = std::make_unique<TPngImage>();
  copy->Assign(const_cast<TPngImage*>(this));
  return copy;
}

void TPngImage::Assign(TPersistent* Source) {
  // The new state is built in locals and only replaces the current one at the end.
  cairo_surface_t* s = nullptr;
  std::map<int, TVariant> variants;
  if (!Source) {
    // empty
  } else if (auto* p = dynamic_cast<TPngImage*>(Source)) {
    if (p == this) return;
    if (p->FSurface) {
      cairo_surface_flush(p->FSurface);
      // The pixels are copied, not shared, and the format is kept, so an RGB24 picture stays
      // opaque.
      s = CopySurface(p->FSurface, cairo_image_surface_get_format(p->FSurface));
    }
    for (auto& [scale, variant] : p->FVariants) {
      TVariant& copy = variants[scale];
      copy.Data = variant.Data;
      if (variant.Surface) {
        cairo_surface_flush(variant.Surface);
        copy.Surface = CopySurface(variant.Surface, cairo_image_surface_get_format(variant.Surface));
      }
    }
    FTransparent = p->FTransparent;
  } else if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    // An opaque bitmap becomes an RGB24 image, so HasAlpha is false; an empty bitmap gives an
    // empty image.
    if (!b->Empty())
      s = CopySurface(b->Surface(), AnyTranslucent(b->Surface()) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
  } else {
    // Other sources go to the base class and leave this image untouched.
    TGraphic::Assign(Source);
    return;
  }
  ClearVariants();
  FVariants = std::move(variants);
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = s;
  Changed();
}

void TPngImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!FSurface) return;
  // The canvas's device scale picks the variant. Drawing as unchanging lets the display copy be
  // cached.
  PaintSurface(ACanvas, SurfaceFor(DeviceContextScale(ACanvas->Handle())), Rect, true);
}

// ---------------------------------------------------------------- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> Graphic) {
  // The new graphic is hooked before the old one is destroyed, and one change event follows.
  std::unique_ptr<TGraphic> old = std::move(FGraphic);
  FGraphic = std::move(Graphic);
  if (FGraphic) FGraphic->OnChange = MakeMethod<&TPicture::Changed>(this);
  old.reset();
  Changed(this);
}

// The picture always holds its own clone; null clears it.
void TPicture::SetGraphic(TGraphic* Value) { TakeGraphic(Value ? Value->Clone() : nullptr); }

TBitmap* TPicture::Bitmap() {
  // A picture that holds any other graphic loses it for a new, empty bitmap.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) TakeGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromBytes(std::span<const uint8_t> Data) {
  std::unique_ptr<TGraphic> graphic;
  // Bitmaps by their signature; everything else is read as PNG, which says what is wrong.
  if (IsBmp(Data))
    graphic = std::make_unique<TBitmap>();
  else
    graphic = std::make_unique<TPngImage>();
  // Loading comes before the take, so a failure leaves the picture's current graphic in place.
  graphic->LoadFromBytes(Data);
  TakeGraphic(std::move(graphic));
}

void TPicture::LoadFromFile(const std::string& Path) {
  std::vector<uint8_t> bytes = ReadFileBytes(Path);
  LoadFromBytes(bytes);
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(Source)) {
    // The source picture's graphic is cloned, not shared.
    SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) {
  TGraphic* graphic = FGraphic.get();
  // Only an exact type match counts; a subclass of the graphic's type falls to the base class.
  if (graphic && Dest && typeid(*graphic) == typeid(*Dest)) {
    Dest->Assign(graphic);
    return;
  }
  TPersistent::AssignTo(Dest);
}

bool TPicture::ReadProperty(const String& Name, TReader& Reader) {
  if (Name != u"Data") return TPersistent::ReadProperty(Name, Reader);
  std::vector<uint8_t> bytes = Reader.ReadBinary();
  // Empty data clears the picture.
  if (bytes.empty()) {
    SetGraphic(nullptr);
    return true;
  }
  try {
    LoadFromBytes(bytes);
    // The variants for scaled displays that an asset has beside it (name@2x.png).
    if (auto* png = dynamic_cast<TPngImage*>(FGraphic.get())) {
      // Only the scale-2 variant is read.
      for (int scale : {2}) {
        std::vector<uint8_t> variant = Reader.ReadBinaryVariant(scale);
        if (!variant.empty()) png->AddVariant(scale, variant);
      }
    }
  } catch (const EInvalidGraphic& e) {
    // Bad data is reported through the reader instead of being thrown. If only a variant fails,
    // the main picture stays loaded.
    Reader.Error(e.Message());
  }
  return true;
}

void TPicture::Changed(TObject* Sender) {
  // Sender is ignored; the event always names the picture.
  if (OnChange) OnChange(this);
}

}  // namespace vcl
