// Graphics: colours, fonts, the canvas's pixels on an in-memory surface, text, pictures.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <cairo-tee.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "platform/FormReader.h"
#include "platform/Gdi.h"
#include "platform/Graphics.h"
#include "tests/support/TestImages.h"

using namespace vcl;

namespace {

// A canvas drawing onto a white in-memory surface.
class TSurfaceCanvas {
 public:
  // Paints the whole new surface with the background first and only then wraps it in a device
  // context, so every canvas call starts from a known colour. The context's (0, 0) sits at origin
  // on the surface, and it may draw only inside clip.
  TSurfaceCanvas(int w, int h, TColor background = clWhite, TPoint origin = {0, 0}, TRect clip = {})
      : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
    cairo_t* cr = cairo_create(FSurface);
    SetCairoSourceColor(cr, background);
    cairo_paint(cr);
    cairo_destroy(cr);
    // An empty clip stands for "no clip given" and becomes the whole w x h surface. A caller
    // therefore cannot ask for a context that draws nowhere.
    FDC = CreateDeviceContext(FSurface, origin, clip.IsEmpty() ? TRect(0, 0, w, h) : clip);
    Canvas.SetHandle(FDC);
  }
  ~TSurfaceCanvas() {
    // Undoes the constructor in reverse: the canvas lets go of the context before the context is
    // deleted, and the context goes before the surface it draws on.
    Canvas.SetHandle(nullptr);
    DeleteDeviceContext(FDC);
    cairo_surface_destroy(FSurface);
  }
  // RGB of a surface pixel.
  TColor At(int x, int y) const {
    // Flushes so cairo's pending drawing reaches memory before the bytes are read. An ARGB32 pixel
    // is one native-endian 32-bit word with red in bits 16–23, green in 8–15 and blue in 0–7;
    // alpha is dropped. On an opaque background these are the plain colour values.
    cairo_surface_flush(FSurface);
    auto* row = cairo_image_surface_get_data(FSurface) + y * cairo_image_surface_get_stride(FSurface);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // The smallest rectangle holding every pixel that is not the background.
  TRect Ink(TColor background = clWhite) const {
    // Starts from an inverted rectangle so the first ink pixel sets all four edges. Right and
    // bottom are exclusive: a single ink pixel at (3, 2) gives (3, 2, 4, 3). If no pixel differs,
    // Left is still INT32_MAX and an empty TRect comes back.
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        if (At(x, y) != background)
          r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    return r.Left == INT32_MAX ? TRect() : r;
  }
  // Walks this surface's size and reads other at the same coordinates, so other must be at least
  // as large. The first differing RGB ends the walk.
  bool SamePixels(const TSurfaceCanvas& other) const {
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        if (At(x, y) != other.At(x, y)) return false;
    return true;
  }
  int Width() const { return cairo_image_surface_get_width(FSurface); }
  int Height() const { return cairo_image_surface_get_height(FSurface); }
  void SavePng(const std::string& path) const { cairo_surface_write_to_png(FSurface, path.c_str()); }
  HDC DC() const { return FDC; }

  // Tests draw through this canvas, and its handle is FDC for the object's whole life.
  TCanvas Canvas;

 private:
  cairo_surface_t* FSurface;
  HDC FDC;
};

using vcl::testing::PngOf;

// A PNG of one colour: RGBA when alpha < 1, else RGB.
std::vector<uint8_t> SolidPng(int w, int h, double r, double g, double b, double alpha = 1.0) {
  // RGB24 is chosen for opaque colours so the PNG carries no alpha channel, and Transparent() can
  // report false for it. The SOURCE operator writes the colour and alpha exactly, instead of
  // blending them with the new surface's contents.
  cairo_surface_t* s = cairo_image_surface_create(alpha < 1.0 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, r, g, b, alpha);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> bytes = PngOf(s);
  cairo_surface_destroy(s);
  return bytes;
}

// Counts OnChange notifications. Event binds Changed to this instance, so the counter must outlive
// the object whose OnChange holds it.
struct TChangeCounter : TObject {
  int Count = 0;
  void Changed(TObject*) { ++Count; }
  TNotifyEvent Event() { return MakeMethod<&TChangeCounter::Changed>(this); }
};

// A root component whose sub-objects are a font and a picture, for reading form text.
class TGraphicsRoot : public TComponent {
 public:
  TGraphicsRoot() : TComponent(nullptr) {}
  // Lets form text reach dotted property paths such as "Font.Height" and "Picture.Data". Any other
  // name goes to the base lookup.
  TPersistent* GetSubObject(const String& Name) override {
    if (Name == u"Font") return &Font;
    if (Name == u"Picture") return &Picture;
    return TComponent::GetSubObject(Name);
  }
  TFont Font;
  TPicture Picture;
};

void ReadRoot(TGraphicsRoot& root, const std::string& body, const TAssetLoader& assets = {}) {
  ReadComponentText(&root, "object Root: TGraphicsRoot\n" + body + "end\n", u"test.vfm", assets);
}

}  // namespace

// ---------------------------------------------------------------- colours and fonts

TEST(Colors, SystemColoursMapToClassicValues) {
  // Each row pairs an input colour with the RGB that ColorToRGB must give. System colours become
  // fixed values, while a plain RGB value and clNone pass through unchanged.
  struct {
    TColor In, Out;
  } cases[] = {{clWindowText, 0},
               {clWindow, RGB(255, 255, 255)},
               {clBtnFace, RGB(240, 240, 240)},
               {clGrayText, RGB(109, 109, 109)},
               {clHighlight, RGB(0, 120, 215)},
               {clHighlightText, RGB(255, 255, 255)},
               {clPurple, 0x800080},
               {RGB(1, 2, 3), RGB(1, 2, 3)},
               {clNone, clNone}};
  // Streams the input in hex so a failing row is named by its colour value.
  for (auto c : cases) EXPECT_EQ(ColorToRGB(c.In), c.Out) << std::hex << c.In;
}

TEST(Colors, NamesAndNumbers) {
  // IdentToColor reports an unknown name by returning false instead of throwing.
  TColor c = 0;
  EXPECT_TRUE(IdentToColor(u"clWhite", c));
  EXPECT_EQ(c, clWhite);
  EXPECT_TRUE(IdentToColor(u"clGrayText", c));
  EXPECT_EQ(c, clGrayText);
  EXPECT_FALSE(IdentToColor(u"clNoSuchColour", c));
  EXPECT_EQ(StringToColor(u"$800080"), clPurple);
  EXPECT_EQ(StringToColor(u"clBtnFace"), clBtnFace);
  // A decimal string is read as a number. 255 fills only the low byte, which RGB gives to red.
  EXPECT_EQ(StringToColor(u"255"), clRed);
  // StringToColor throws for a word that is neither an identifier nor a number, rather than
  // falling back to a default colour.
  EXPECT_THROW(StringToColor(u"purple"), EConvertError);
}

TEST(Font, DefaultsAndSizeHeightConversion) {
  TFont f;
  EXPECT_EQ(f.Name(), u"Tahoma");
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  EXPECT_TRUE(f.Style().Empty());

  // Each pair fits size = round(|height| × 3 / 4), with the sign flipped. For example, -13 gives
  // 9.75, which rounds to 10, and 16 gives -12. Zero stays zero.
  struct {
    int Height, Size;
  } heights[] = {{-11, 8}, {-12, 9}, {-13, 10}, {-16, 12}, {16, -12}, {0, 0}};
  for (auto c : heights) {
    f.SetHeight(c.Height);
    EXPECT_EQ(f.Size(), c.Size) << "Height " << c.Height;
  }
  struct {
    int Size, Height;
  } sizes[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {-12, 16}};
  for (auto c : sizes) {
    f.SetSize(c.Size);
    EXPECT_EQ(f.Height(), c.Height) << "Size " << c.Size;
  }
}

TEST(Font, OnChangeOnlyForRealChanges) {
  TFont f;
  TChangeCounter counter;
  f.OnChange = counter.Event();
  // Sets every property to the value it already holds, so no notification may fire.
  f.SetHeight(-11);
  f.SetName(u"Tahoma");
  f.SetColor(clWindowText);
  f.SetStyle({});
  EXPECT_EQ(counter.Count, 0);
  // Only three of these four calls change anything: the height, the style and the charset.
  // SetSize(9) gives a height of -12 again, which equals the current height.
  f.SetHeight(-12);
  f.SetSize(9);  // the same height
  f.SetStyle({fsBold});
  f.SetCharset(GB2312_CHARSET);
  EXPECT_EQ(counter.Count, 3);

  TFont other;
  other.SetName(u"宋体");
  other.SetColor(clGrayText);
  counter.Count = 0;
  // Assign changes the name and the colour together but fires one notification. Assigning the same
  // font again changes nothing and fires none.
  f.Assign(&other);
  EXPECT_EQ(counter.Count, 1);
  EXPECT_TRUE(f.Equals(other));
  f.Assign(&other);
  EXPECT_EQ(counter.Count, 1);
}

TEST(Font, ReadFromFormText) {
  TGraphicsRoot root;
  ReadRoot(root,
           "  Font.Charset = GB2312_CHARSET\n"
           "  Font.Color = clGrayText\n"
           "  Font.Height = -12\n"
           "  Font.Name = '宋体'\n"
           "  Font.Style = [fsBold, fsUnderline]\n");
  EXPECT_EQ(root.Font.Charset(), GB2312_CHARSET);
  EXPECT_EQ(root.Font.Color(), clGrayText);
  EXPECT_EQ(root.Font.Height(), -12);
  EXPECT_EQ(root.Font.Name(), u"宋体");
  EXPECT_EQ(root.Font.Style(), TFontStyles({fsBold, fsUnderline}));

  // Reads into the same root a second time. A numeric charset is accepted, and 1 reads back as
  // DEFAULT_CHARSET. Size 10 becomes height -13, as in the conversion table.
  ReadRoot(root, "  Font.Charset = 1\n  Font.Size = 10\n");
  EXPECT_EQ(root.Font.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(root.Font.Height(), -13);
  // An identifier that is not in the charset table fails the read with EReadError.
  EXPECT_THROW(ReadRoot(root, "  Font.Charset = NO_CHARSET\n"), EReadError);
}

TEST(Font, NamesInAFormAreReadWhateverTheirCase) {
  // Colour, charset, enumeration and set member names are one lookup, which ignores case.
  struct {
    const char* Spelling;
    const char* Body;
  } rows[] = {
      {"as listed",
       "  Font.Charset = GB2312_CHARSET\n  Font.Color = clGrayText\n"
       "  Font.Pitch = fpFixed\n  Font.Style = [fsBold, fsUnderline]\n"},
      {"upper case",
       "  Font.Charset = GB2312_CHARSET\n  Font.Color = CLGRAYTEXT\n"
       "  Font.Pitch = FPFIXED\n  Font.Style = [FSBOLD, FSUNDERLINE]\n"},
      {"lower case",
       "  Font.Charset = gb2312_charset\n  Font.Color = clgraytext\n"
       "  Font.Pitch = fpfixed\n  Font.Style = [fsbold, fsunderline]\n"},
      {"mixed",
       "  Font.Charset = Gb2312_Charset\n  Font.Color = ClGrayText\n"
       "  Font.Pitch = FpFixed\n  Font.Style = [FsBold, fsUnderLine]\n"},
  };
  // Each spelling gets a fresh root, so a row cannot pass on values left by the row before.
  // SCOPED_TRACE names the row in any failure.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Spelling);
    TGraphicsRoot root;
    ReadRoot(root, row.Body);
    EXPECT_EQ(root.Font.Charset(), GB2312_CHARSET);
    EXPECT_EQ(root.Font.Color(), clGrayText);
    EXPECT_EQ(root.Font.Pitch(), fpFixed);
    EXPECT_EQ(root.Font.Style(), TFontStyles({fsBold, fsUnderline}));
  }

  // A name that is no name is reported as such, not as a value of another kind.
  struct {
    const char* Body;
    const char* Message;
  } unknown[] = {
      {"  Font.Charset = GB2312\n", "Invalid property value GB2312"},
      {"  Font.Color = clGreyText\n", "unknown colour clGreyText"},
      {"  Font.Pitch = fpWide\n", "Invalid property value fpWide"},
      {"  Font.Style = [fsBold, fsBlink]\n", "Invalid set member fsBlink"},
  };
  // Each bad name must throw EReadError whose message contains that row's text. Reaching
  // ADD_FAILURE means the read succeeded when it should not have.
  for (const auto& row : unknown) {
    SCOPED_TRACE(row.Body);
    TGraphicsRoot root;
    try {
      ReadRoot(root, row.Body);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // The message is converted to UTF-8 so it can be searched with std::string::find and printed
      // when the check fails.
      EXPECT_NE(StringToUtf8(e.Message()).find(row.Message), std::string::npos) << StringToUtf8(e.Message());
    }
  }

  // Written back, a name takes the table's own spelling.
  int charset = 0;
  String name;
  // The lookup ignores case but keeps the table's own spelling. Reading "chinesebig5_charset" and
  // writing it back gives the upper-case table name, and "CLPURPLE" gives "clPurple".
  EXPECT_TRUE(IdentToCharset(u"chinesebig5_charset", charset));
  EXPECT_TRUE(CharsetToIdent(charset, name));
  EXPECT_EQ(name, u"CHINESEBIG5_CHARSET");
  TColor color = 0;
  EXPECT_TRUE(IdentToColor(u"CLPURPLE", color));
  EXPECT_TRUE(ColorToIdent(color, name));
  EXPECT_EQ(name, u"clPurple");
  EXPECT_EQ(StringToColor(u"CLBTNFACE"), clBtnFace);
}

// ---------------------------------------------------------------- canvas

TEST(Canvas, WithoutHandleRaisesUnlessADescendantMakesOne) {
  // A bare canvas never gets a handle. Any drawing call raises EInvalidOperation with the fixed
  // message checked below.
  TCanvas bare;
  EXPECT_FALSE(bare.HandleAllocated());
  try {
    bare.FillRect({0, 0, 1, 1});
    FAIL() << "drawing without a handle must raise";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Canvas does not allow drawing");
  }

  // A descendant that overrides CreateHandle gets a handle made on demand. Created counts the
  // calls, which shows the handle is made once and reused by the second FillRect.
  struct TLazyCanvas : TCanvas {
    cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    int Created = 0;
    ~TLazyCanvas() override {
      // The destructor takes the handle only when one was made. It detaches the handle from the
      // canvas before deleting it and the surface beneath it.
      HDC dc = HandleAllocated() ? Handle() : nullptr;
      SetHandle(nullptr);
      DeleteDeviceContext(dc);
      cairo_surface_destroy(Surface);
    }
    void CreateHandle() override {
      ++Created;
      SetHandle(CreateDeviceContext(Surface, {0, 0}, {0, 0, 4, 4}));
    }
  } lazy;
  lazy.FillRect({0, 0, 2, 2});
  lazy.FillRect({0, 0, 2, 2});
  EXPECT_EQ(lazy.Created, 1);
  // Pixels reads back through the lazily made handle: inside the 4 x 4 surface it gives the filled
  // colour, and at (9, 9), outside the surface, it gives -1.
  EXPECT_EQ(lazy.Pixels(1, 1), clWhite);
  EXPECT_EQ(lazy.Pixels(9, 9), -1);
}

TEST(Canvas, FrameRectIsOnePixelInsideTheRectangle) {
  TSurfaceCanvas s(10, 8);
  s.Canvas.Brush()->SetColor(clRed);
  // FrameRect draws with the brush, not the pen, a one-pixel border inside the exclusive
  // rectangle. For (2, 2, 8, 6) that means columns 2 and 7 and rows 2 and 5.
  s.Canvas.FrameRect({2, 2, 8, 6});
  for (TPoint p : {TPoint(2, 2), TPoint(7, 2), TPoint(2, 5), TPoint(7, 5), TPoint(4, 2), TPoint(2, 4)})
    EXPECT_EQ(s.At(p.X, p.Y), clRed) << p.X << "," << p.Y;
  // The inside, as at (3, 3), stays white, and so does anything at or past the exclusive edges, as
  // at (8, 2) and (2, 6).
  for (TPoint p : {TPoint(3, 3), TPoint(6, 4), TPoint(8, 2), TPoint(2, 6), TPoint(1, 1), TPoint(8, 6)})
    EXPECT_EQ(s.At(p.X, p.Y), clWhite) << p.X << "," << p.Y;
  EXPECT_EQ(s.Ink(), TRect(2, 2, 8, 6));

  // The GDI call does the same with a brush handle.
  TSurfaceCanvas g(10, 8);
  HBRUSH brush = CreateSolidBrush(clRed);
  // The GDI-style call with a brush handle must leave exactly the same pixels as the canvas
  // method. It returns nonzero on success.
  EXPECT_NE(FrameRect(g.DC(), {2, 2, 8, 6}, brush), 0);
  EXPECT_TRUE(g.SamePixels(s));
  EXPECT_NE(FillRect(g.DC(), {0, 0, 1, 1}, brush), 0);
  EXPECT_EQ(g.At(0, 0), clRed);
  EXPECT_TRUE(DeleteObject(brush));
  // A brush that has already been deleted is no longer a live object, so deleting it again returns
  // false.
  EXPECT_FALSE(DeleteObject(brush));
}

TEST(Canvas, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  TSurfaceCanvas s(10, 10);
  s.Canvas.Pen()->SetColor(clBlue);
  s.Canvas.Brush()->SetColor(clLime);
  // With a one-pixel pen, the outline of (1, 1, 6, 5) takes columns 1 and 5 and rows 1 and 4. The
  // brush fills the 3 x 2 inside.
  s.Canvas.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(s.Ink(), TRect(1, 1, 6, 5));
  EXPECT_EQ(s.At(1, 1), clBlue);
  EXPECT_EQ(s.At(5, 4), clBlue);
  EXPECT_EQ(s.At(2, 2), clLime);
  EXPECT_EQ(s.At(4, 3), clLime);

  s.Canvas.Pen()->SetWidth(2);
  // A two-pixel pen on (0, 0, 10, 10) covers rows and columns 0–1 and 8–9. That is why (1, 1) and
  // (8, 8) are blue and (2, 2) is filled with the brush.
  s.Canvas.Rectangle(0, 0, 10, 10);
  EXPECT_EQ(s.At(1, 1), clBlue);
  EXPECT_EQ(s.At(8, 8), clBlue);
  EXPECT_EQ(s.At(2, 2), clLime);

  // Without a pen the fill stops one short on the right and at the bottom; a clear brush
  // leaves the inside alone.
  TSurfaceCanvas n(10, 10);
  n.Canvas.Pen()->SetStyle(psClear);
  n.Canvas.Brush()->SetColor(clRed);
  // With a clear pen, the fill covers (1, 1, 5, 4): one pixel short on the right and at the
  // bottom.
  n.Canvas.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(n.Ink(), TRect(1, 1, 5, 4));
  n.Canvas.Pen()->SetStyle(psSolid);
  n.Canvas.Brush()->SetStyle(bsClear);
  // A clear brush draws only the outline, in this canvas's default black pen. The red already
  // inside stays.
  n.Canvas.Rectangle(0, 0, 10, 10);
  EXPECT_EQ(n.At(0, 0), clBlack);
  EXPECT_EQ(n.At(1, 1), clRed);
}

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
  TSurfaceCanvas s(10, 10);
  // Each LineTo paints from the current point up to, but not including, its target. The first
  // segment covers x 1–5 on row 1 and the second covers rows 1–3 at x = 6, giving ink (1, 1, 7,
  // 4).
  s.Canvas.MoveTo(1, 1);
  s.Canvas.LineTo(6, 1);
  s.Canvas.LineTo(6, 4);
  EXPECT_EQ(s.Ink(), TRect(1, 1, 7, 4));
  EXPECT_EQ(s.At(6, 3), clBlack);
  EXPECT_EQ(s.At(6, 4), clWhite);
  // The pen position moves to the last target, even though that point itself is never painted.
  EXPECT_EQ(s.Canvas.PenPos(), TPoint(6, 4));
}

TEST(Canvas, OriginAndClipOfTheDeviceContext) {
  // The context's (0, 0) lies at (4, 2) of the surface and it may only draw into (0, 0, 3, 3).
  TSurfaceCanvas s(12, 8, clWhite, {4, 2}, {0, 0, 3, 3});
  s.Canvas.Brush()->SetColor(clRed);
  // The oversized fill is cut to the clip (0, 0, 3, 3) and shifted by the origin (4, 2), landing
  // on surface pixels (4, 2, 7, 5).
  s.Canvas.FillRect({-10, -10, 50, 50});
  EXPECT_EQ(s.Ink(), TRect(4, 2, 7, 5));
  EXPECT_EQ(s.Canvas.ClipRect(), TRect(0, 0, 3, 3));

  // Saves the clip and origin so that RestoreDC can bring back both after the changes below.
  int saved = SaveDC(s.DC());
  EXPECT_EQ(IntersectClipRect(s.DC(), 1, 1, 2, 2), SIMPLEREGION);
  // Moves the logical origin one pixel to the right. The device clip, still (1, 1, 2, 2) in the
  // old coordinates, reads as (0, 1, 1, 2) in the new ones.
  OffsetViewportOrgEx(s.DC(), 1, 0, nullptr);
  EXPECT_EQ(s.Canvas.ClipRect(), TRect(0, 1, 1, 2));
  s.Canvas.Brush()->SetColor(clBlue);
  s.Canvas.FillRect({0, 0, 3, 3});
  // The blue fill reaches only the one remaining pixel. Logical (0, 1) is context (1, 1), which is
  // surface (5, 3). Its neighbour at (6, 3) keeps the earlier red.
  EXPECT_EQ(s.At(5, 3), clBlue);
  EXPECT_EQ(s.At(6, 3), clRed);
  // Restoring the saved state brings back both the clip and the device origin.
  EXPECT_TRUE(RestoreDC(s.DC(), saved));
  EXPECT_EQ(s.Canvas.ClipRect(), TRect(0, 0, 3, 3));
  EXPECT_EQ(DeviceContextOrigin(s.DC()), TPoint(4, 2));
}

// ---------------------------------------------------------------- pictures on the canvas

TEST(Canvas, StretchDrawBlendsAPngsAlpha) {
  TPngImage png;
  // A 2 x 2 red PNG at half alpha. Having partly transparent pixels is what makes it report
  // Transparent.
  png.LoadFromBytes(SolidPng(2, 2, 1, 0, 0, 0.5));
  EXPECT_TRUE(png.Transparent());
  EXPECT_EQ(png.Width(), 2);

  TSurfaceCanvas s(10, 10);
  s.Canvas.StretchDraw({2, 2, 8, 6}, &png);
  EXPECT_EQ(s.Ink(), TRect(2, 2, 8, 6));
  // Half-alpha red over white keeps red at 255 and brings green and blue to about half of 255.
  // Rounding inside cairo allows ±1.
  TColor blended = s.At(4, 4);
  EXPECT_EQ(GetRValue(blended), 255);
  EXPECT_NEAR(GetGValue(blended), 127, 1);
  EXPECT_NEAR(GetBValue(blended), 127, 1);

  // Drawing at the natural size, and an opaque PNG covering what lies below.
  s.Canvas.Draw(0, 0, &png);
  EXPECT_EQ(s.Ink(), TRect(0, 0, 8, 6));
  TPngImage opaque;
  opaque.LoadFromBytes(SolidPng(3, 1, 0, 0, 1));
  EXPECT_FALSE(opaque.Transparent());
  opaque.SetTransparent(true);  // a PNG reports what its pixels are; alpha decides
  EXPECT_FALSE(opaque.Transparent());
  // The opaque 3 x 1 image at (5, 8) covers columns 5–7 of row 8, hiding the white beneath it.
  // Column 8 stays white.
  s.Canvas.Draw(5, 8, &opaque);
  EXPECT_EQ(s.At(7, 8), clBlue);
  EXPECT_EQ(s.At(8, 8), clWhite);
}

TEST(Canvas, TransparentBitmapLeavesItsTransparentColourAlone) {
  TBitmap bitmap(3, 3);
  bitmap.Canvas()->Brush()->SetColor(clPurple);
  bitmap.Canvas()->FillRect({0, 0, 3, 3});
  bitmap.SetPixel(1, 1, clGreen);
  // Without a colour set, the transparent colour is read from the bottom-left pixel, which here is
  // purple.
  EXPECT_EQ(bitmap.TransparentColor(), clPurple);  // the bottom-left pixel until one is set

  TSurfaceCanvas opaque(3, 3, clBlue);
  // A bitmap that is not transparent draws all of its pixels, purple ones included.
  opaque.Canvas.Draw(0, 0, &bitmap);
  EXPECT_EQ(opaque.At(0, 0), clPurple);

  bitmap.SetTransparent(true);
  TSurfaceCanvas s(6, 6, clBlue);
  // Once transparent, purple pixels are skipped. Stretched from 3 x 3 to 6 x 6, each pixel becomes
  // a 2 x 2 block, so only the green centre inks (2, 2, 4, 4).
  s.Canvas.StretchDraw({0, 0, 6, 6}, &bitmap);
  EXPECT_EQ(s.Ink(clBlue), TRect(2, 2, 4, 4));
  EXPECT_EQ(s.At(2, 2), clGreen);

  // Choosing a colour switches the mode to tmFixed. Now green is skipped while purple is drawn.
  bitmap.SetTransparentColor(clGreen);
  EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
  TSurfaceCanvas t(3, 3, clBlue);
  t.Canvas.Draw(0, 0, &bitmap);
  EXPECT_EQ(t.At(1, 1), clBlue);
  EXPECT_EQ(t.At(0, 0), clPurple);
}

TEST(Bitmap, SizeCanvasAndChanges) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  TChangeCounter counter;
  b.OnChange = counter.Event();
  // A resize fills the new pixels with white and notifies. The change count reaches 4 from two
  // resizes and two canvas fills.
  b.SetSize(4, 2);
  EXPECT_EQ(b.Pixel(3, 1), clWhite);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect({0, 0, 1, 1});
  EXPECT_EQ(b.Pixel(0, 0), clRed);
  b.SetSize(5, 3);  // the canvas follows the new size; old pixels stay
  EXPECT_EQ(b.Pixel(0, 0), clRed);
  b.Canvas()->FillRect({4, 2, 5, 3});
  EXPECT_EQ(b.Pixel(4, 2), clRed);
  EXPECT_EQ(counter.Count, 4);

  TBitmap copy;
  b.SetTransparent(true);
  b.SetTransparentColor(clRed);
  // Assign copies the size, the pixels, the transparency and the transparent colour.
  copy.Assign(&b);
  EXPECT_EQ(copy.Width(), 5);
  EXPECT_EQ(copy.Pixel(4, 2), clRed);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clRed);
}

// ---------------------------------------------------------------- text

namespace {

// Ink of a text drawn with TextOut at (0, 0), moved to where it would lie at (x, y).
TRect TextInkAt(const TFont& font, const String& text, int x, int y) {
  // Text is drawn at (0, 0) on a spare 200 x 60 surface, and its ink rectangle is moved to (x, y).
  // This predicts where the same text would ink if drawn there, provided it fits on the surface.
  // The clear brush keeps the text cell from being filled.
  TSurfaceCanvas s(200, 60);
  s.Canvas.SetFont(const_cast<TFont*>(&font));
  s.Canvas.Brush()->SetStyle(bsClear);
  s.Canvas.TextOut(0, 0, text);
  return s.Ink().Offset(x, y);
}

}  // namespace

// The line metrics are found without laying a line out; they are those of a laid-out line of
// Latin and Chinese text, in every face the forms name, at every size and style.
TEST(Text, LineMetricsAreThoseOfALaidOutLineOfLatinAndChinese) {
  // The faces include one that does not exist, and the heights include positive values. The
  // metrics must match for every combination, fallbacks included.
  for (const char16_t* name : {u"宋体", u"Tahoma", u"黑体", u"Courier New", u"Times New Roman", u"No Such Face"})
    for (int height : {-7, -9, -11, -12, -13, -15, -16, -19, -24, -37, 12, 17})
      for (TFontStyles style : {TFontStyles{}, TFontStyles{fsBold}, TFontStyles{fsItalic}}) {
        TFont font;
        font.SetName(name);
        font.SetHeight(height);
        font.SetStyle(style);
        SCOPED_TRACE(::testing::Message() << StringToUtf8(name) << " " << height << " " << style.Contains(fsBold)
                                        << style.Contains(fsItalic));
        // Lays out a Latin ascender, a descender and a Chinese character, so the logical extents
        // cover both scripts.
        PangoLayout* layout = CreateTextLayout(nullptr, font, u"Ag\u4e2d");
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // Pango units are turned into pixels rounding up. The line height is never less than the
        // ascent.
        const int ascent = PANGO_PIXELS_CEIL(pango_layout_get_baseline(layout));
        const int lineHeight = std::max(ascent, PANGO_PIXELS_CEIL(logical.height));
        g_object_unref(layout);
        int a = -1, h = -1;
        FontLineMetrics(font, a, h);
        EXPECT_EQ(a, ascent);
        EXPECT_EQ(h, lineHeight);
      }
}

TEST(Text, TextRectCentresTheLineInTheRectangle) {
  TSurfaceCanvas s(200, 60);
  s.Canvas.Font()->SetHeight(-12);
  s.Canvas.Brush()->SetStyle(bsClear);
  // TextExtent measures without drawing. TextHeight of the empty string still returns the full
  // line height.
  TSize extent = s.Canvas.TextExtent(u"Query");
  EXPECT_GT(extent.cx, 20);
  EXPECT_GE(extent.cy, 12);
  EXPECT_EQ(s.Canvas.TextHeight(u""), extent.cy);  // the font's line height, whatever the text

  TRect box{10, 5, 131, 40};
  s.Canvas.TextRect(box, u"Query", {tfCenter, tfVerticalCenter, tfSingleLine});
  // Centring uses integer division. Box width 121 minus the text width, halved and rounded down,
  // is the left offset; the height 35 is centred the same way.
  int x = box.Left + (box.Width() - extent.cx) / 2;
  int y = box.Top + (box.Height() - extent.cy) / 2;
  EXPECT_EQ(s.Ink(), TextInkAt(*s.Canvas.Font(), u"Query", x, y));

  // Right and bottom alignment; tfCalcRect only measures.
  TSurfaceCanvas r(200, 60);
  r.Canvas.SetFont(s.Canvas.Font());
  r.Canvas.Brush()->SetStyle(bsClear);
  r.Canvas.TextRect(box, u"Query", {tfRight, tfBottom, tfSingleLine});
  // Right and bottom alignment put the text's extent flush against the box's right and bottom
  // edges.
  EXPECT_EQ(r.Ink(), TextInkAt(*s.Canvas.Font(), u"Query", box.Right - extent.cx, box.Bottom - extent.cy));
  TRect calc{10, 5, 11, 6};
  String text = u"Query";
  // With tfCalcRect the rectangle is only updated: left and top stay, and right and bottom become
  // left and top plus the text extent.
  r.Canvas.TextRect(calc, text, {tfCalcRect, tfSingleLine});
  EXPECT_EQ(calc, TRect(10, 5, 10 + extent.cx, 5 + extent.cy));
}

TEST(Text, TextRectClipsAndFillsTheTextCellWithASolidBrush) {
  TSurfaceCanvas s(100, 30);
  s.Canvas.Font()->SetHeight(-12);
  s.Canvas.Brush()->SetColor(clYellow);
  // With a solid yellow brush, the text cell is filled from the rectangle's left and top. Text
  // wider than the rectangle is cut at its right edge, 25.
  s.Canvas.TextRect(TRect(5, 5, 25, 25), u"WWWWWWWW", {tfSingleLine});
  TRect ink = s.Ink();
  EXPECT_EQ(ink.Left, 5);
  EXPECT_EQ(ink.Top, 5);
  EXPECT_EQ(ink.Right, 25);
  EXPECT_EQ(s.At(5, 5), clYellow);
  // The filled cell is one line tall, not the rectangle's full height, so the pixel one line
  // height below the top is still white.
  EXPECT_EQ(s.At(5, 5 + s.Canvas.TextHeight(u"W")), clWhite);
}

TEST(Text, AmpersandPrefixes) {
  TFont font;
  font.SetHeight(-12);
  // Draws with TextRect, which reads '&' prefixes, on a fresh 120 x 30 surface for each call so
  // results can be compared pixel for pixel.
  auto drawRect = [&](const String& text, TTextFormat format) {
    auto s = std::make_unique<TSurfaceCanvas>(120, 30);
    s->Canvas.SetFont(&font);
    s->Canvas.Brush()->SetStyle(bsClear);
    s->Canvas.TextRect(TRect(0, 0, 120, 30), text, format + tfSingleLine);
    return s;
  };
  // Draws with TextOut, which draws the text exactly as written, to give the comparison image.
  auto drawOut = [&](const String& text) {
    auto s = std::make_unique<TSurfaceCanvas>(120, 30);
    s->Canvas.SetFont(&font);
    s->Canvas.Brush()->SetStyle(bsClear);
    s->Canvas.TextOut(0, 0, text);
    return s;
  };
  // "&&" draws one '&'; tfNoPrefix draws the text as written.
  EXPECT_TRUE(drawRect(u"A&&B", {})->SamePixels(*drawOut(u"A&B")));
  EXPECT_TRUE(drawRect(u"&File", {tfNoPrefix})->SamePixels(*drawOut(u"&File")));
  // "&F" draws F underlined: the same as "File" except for a line under the F alone.
  auto underlined = drawRect(u"&File", {});
  auto plain = drawOut(u"File");
  EXPECT_FALSE(underlined->SamePixels(*plain));
  int fWidth = plain->Canvas.TextWidth(u"F");
  TRect glyphs = plain->Ink();
  // Every pixel where the prefixed drawing differs from the plain one must lie within the F's
  // width, plus one pixel of tolerance, and within three rows of the bottom of the glyph ink.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x)
      if (underlined->At(x, y) != plain->At(x, y)) {
        EXPECT_LT(x, fWidth + 1) << "underline outside the F at " << x << "," << y;
        EXPECT_GE(y, glyphs.Bottom - 3) << "underline above the baseline at " << x << "," << y;
      }
  // Measuring takes the text as written.
  TSurfaceCanvas m(1, 1);
  m.Canvas.SetFont(&font);
  // TextWidth counts the '&' as a character, so the prefixed text measures wider.
  EXPECT_GT(m.Canvas.TextWidth(u"&File"), m.Canvas.TextWidth(u"File"));
}

TEST(Text, ChineseHasGlyphsInTheFacesTheFormNames) {
  const String sample = S("输入旺旺名称");
  struct {
    const char* Name;
    const char* CjkFamily;
  } fonts[] = {{"宋体", "AR PL UMing CN"}, {"Tahoma", "WenQuanYi Zen Hei"}, {"No Such Face", "WenQuanYi Zen Hei"}};
  for (auto f : fonts) {
    SCOPED_TRACE(f.Name);
    TSurfaceCanvas s(200, 40);
    s.Canvas.Font()->SetName(S(f.Name));
    s.Canvas.Font()->SetHeight(-12);
    s.Canvas.Brush()->SetStyle(bsClear);

    PangoLayout* layout = CreateTextLayout(s.DC(), *s.Canvas.Font(), sample);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int glyphs = 0;
    // continue inside the do-while jumps to the loop condition. A null run, which marks the end of
    // a line, therefore still advances the iterator.
    do {
      PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
      if (!run) continue;
      PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
      EXPECT_STREQ(pango_font_description_get_family(used), f.CjkFamily);
      pango_font_description_free(used);
      // A glyph carrying PANGO_GLYPH_UNKNOWN_FLAG would be drawn as a missing-glyph box. The
      // running total must reach one glyph per character, 6 in all.
      for (int i = 0; i < run->glyphs->num_glyphs; ++i, ++glyphs)
        EXPECT_FALSE(run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) << "missing glyph " << i;
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    EXPECT_EQ(glyphs, 6);

    // Ink, 12-pixel characters, on one baseline.
    s.Canvas.TextOut(2, 2, sample);
    TRect ink = s.Ink();
    // Checks a 12-pixel height allowing ±2 for rendering, one line of ink, at least 10 pixels of
    // width per character, and more than 15 dark pixels per character on average.
    EXPECT_GE(ink.Height(), 10);
    EXPECT_LE(ink.Height(), 13);
    EXPECT_GE(ink.Width(), 6 * 10);
    int dark = 0;
    for (int y = ink.Top; y < ink.Bottom; ++y)
      for (int x = ink.Left; x < ink.Right; ++x) dark += GetRValue(s.At(x, y)) < 128;
    EXPECT_GT(dark, 6 * 15);
  }
}

TEST(Text, FontFamiliesStandInForTheFormsNames) {
  // One family each: pango's own measuring of a face asks for that family alone, and shares
  // what the text engine loaded for it.
  EXPECT_EQ(ResolveFontFamily(S("宋体")), u"AR PL UMing CN");
  // Face names match whatever their case. An unknown name passes through unchanged, and an empty
  // name gives the default family.
  EXPECT_EQ(ResolveFontFamily(u"Tahoma"), u"DejaVu Sans");
  EXPECT_EQ(ResolveFontFamily(u"tahoma"), u"DejaVu Sans");
  EXPECT_EQ(ResolveFontFamily(u"WenQuanYi Zen Hei"), u"WenQuanYi Zen Hei");
  EXPECT_EQ(ResolveFontFamily(u"No Such Face"), u"No Such Face");
  EXPECT_EQ(ResolveFontFamily(String()), u"DejaVu Sans");
}

// ---------------------------------------------------------------- pictures

TEST(Picture, OnChangeAndAssign) {
  TPicture picture;
  TChangeCounter counter;
  picture.OnChange = counter.Event();
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);

  TBitmap bitmap(4, 3);
  // SetGraphic stores a copy of the same class, not the passed object, so the local bitmap is not
  // used by the picture afterwards.
  picture.SetGraphic(&bitmap);
  EXPECT_EQ(counter.Count, 1);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_NE(picture.Graphic(), &bitmap);  // a copy of the same class
  EXPECT_TRUE(dynamic_cast<TBitmap*>(picture.Graphic()));
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 3);

  // A change made on the held graphic reaches the picture's own OnChange.
  picture.Graphic()->SetTransparent(true);  // the graphic's own change
  EXPECT_EQ(counter.Count, 2);

  TPicture other;
  other.LoadFromBytes(SolidPng(5, 6, 0, 1, 0));
  picture.Assign(&other);
  EXPECT_EQ(counter.Count, 3);
  EXPECT_TRUE(dynamic_cast<TPngImage*>(picture.Graphic()));
  EXPECT_EQ(picture.Width(), 5);
  // Assigning nullptr clears the graphic, counts as a change, and makes the size 0 x 0.
  picture.Assign(nullptr);
  EXPECT_EQ(counter.Count, 4);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);

  TFont font;
  try {
    // Assigning a class that is not a picture throws EConvertError naming both classes.
    picture.Assign(&font);
    FAIL() << "a font is no picture";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TFont to a TPicture");
  }
}

TEST(Picture, BadPngDataRaisesAndLeavesThePictureAsItWas) {
  std::vector<uint8_t> good = SolidPng(7, 5, 0, 0, 1);
  std::vector<uint8_t> corrupt = good;
  // Finds the IDAT chunk's type bytes. The chunk's data starts four bytes after the 'I', so index
  // 6 is its third data byte, and flipping it breaks the chunk's checksum.
  static const uint8_t idat[4] = {'I', 'D', 'A', 'T'};
  auto chunk = std::search(corrupt.begin(), corrupt.end(), idat, idat + 4);
  ASSERT_NE(chunk, corrupt.end());
  chunk[6] ^= 0xFF;  // inside the image data: its checksum no longer matches
  std::vector<uint8_t> badHeader = good;
  // By the PNG format, byte 12 is the first letter of the first chunk's type, which follows the
  // 8-byte signature and the 4-byte length.
  badHeader[12] = 'X';
  std::vector<uint8_t> huge = good;  // claims 100000 x 100000 pixels
  // The width and height are big-endian at offsets 16 and 20. Their top byte is already zero for a
  // 7 x 5 image, so the three written bytes give the value named above.
  for (int at : {16, 20}) {
    huge[at + 1] = 0x01;
    huge[at + 2] = 0x86;
    huge[at + 3] = 0xA0;
  }
  struct {
    const char* What;
    std::vector<uint8_t> Data;
    const char16_t* Message;
  } cases[] = {
      {"empty", {}, u"Not a PNG image: the data is empty"},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, u"Not a PNG image"},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), u"The PNG image is truncated"},
      {"cut in the data", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size()) - 20),
       u"The PNG image is truncated"},
      {"corrupt data", corrupt, u"The PNG image is corrupt"},
      {"no header chunk", badHeader, u"The PNG image is corrupt: it does not start with its header"},
      {"too large", huge, u"The PNG image is too large (100000 x 100000 pixels)"},
  };
  TPicture picture;
  picture.LoadFromBytes(SolidPng(3, 2, 1, 0, 0));
  TChangeCounter counter;
  picture.OnChange = counter.Event();
  TGraphic* before = picture.Graphic();
  // After each failed load, the picture still holds the same graphic object with the same pixels.
  // PixelRGBA packs red in the low byte and alpha in the high byte, so opaque red reads
  // 0xFF0000FF.
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      picture.LoadFromBytes(c.Data);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(static_cast<TPngImage*>(picture.Graphic())->PixelRGBA(0, 0), 0xFF0000FFu);
  }
  // None of the failures fired OnChange.
  EXPECT_EQ(counter.Count, 0);

  // A PNG image itself keeps its pixels too; a file that is not there says so.
  TPngImage png;
  png.LoadFromBytes(good);
  // A lone PNG image that fails to load also keeps its previous 7 x 5 pixels.
  EXPECT_THROW(png.LoadFromBytes(corrupt), EInvalidGraphic);
  EXPECT_EQ(png.Width(), 7);
  EXPECT_THROW(picture.LoadFromFile("/nonexistent/picture.png"), EFOpenError);
}

TEST(Picture, LoadsWholeFilesAndRefusesWhatCannotBeRead) {
  // Noise compresses badly: the file takes more than one read.
  cairo_surface_t* noise = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 90);
  cairo_surface_flush(noise);
  unsigned char* data = cairo_image_surface_get_data(noise);
  uint32_t seed = 12345;
  // A fixed-seed generator fills every byte, including the unused top byte of each RGB24 word, so
  // the run is repeatable and the data barely compresses.
  for (int i = 0; i < cairo_image_surface_get_stride(noise) * 90; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = uint8_t(seed >> 16);
  }
  // Tells cairo the pixels were written directly, before any of its own code reads the surface.
  cairo_surface_mark_dirty(noise);
  // Keeps the raw word of pixel (119, 89), found at row 89 times the stride plus 119 four-byte
  // pixels, to check the bottom-right pixel after the round trip through the file.
  const uint32_t corner = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(noise) +
                                                        89 * cairo_image_surface_get_stride(noise) + 119 * 4);
  const std::vector<uint8_t> bytes = PngOf(noise);
  cairo_surface_destroy(noise);
  ASSERT_GT(bytes.size(), 20000u);

  char* dir = g_dir_make_tmp("velbrook-picture-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/noise.png";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()), gssize(bytes.size()),
                                  nullptr));
  TPngImage png;
  png.LoadFromFile(path);
  EXPECT_EQ(png.Width(), 120);
  EXPECT_EQ(png.Height(), 90);
  // Rearranges cairo's word, with red in bits 16–23, into PixelRGBA's order, with red in the low
  // byte and blue in bits 16–23. Alpha is forced opaque because RGB24 has none.
  EXPECT_EQ(png.PixelRGBA(119, 89), ((corner >> 16) & 0xFF) | (corner & 0xFF00) | (corner & 0xFF) << 16 | 0xFF000000u);
  // A folder opens but cannot be read: the picture says so and keeps what it had.
  EXPECT_THROW(png.LoadFromFile(dir), EFOpenError);
  EXPECT_EQ(png.Width(), 120);
  g_remove(path.c_str());
  g_rmdir(dir);
  g_free(dir);
}

namespace {

// An uncompressed BMP file: width x height (negative: top-down) of 24 or 32 bits, every pixel
// the given blue, green, red bytes; rows cut to pixelBytes when that is smaller than needed.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, int bits, uint8_t b, uint8_t g, uint8_t r,
                         size_t pixelBytes = SIZE_MAX) {
  // Each row is padded to a multiple of four bytes. Width 3 at 24 bits is 72 bits, which rounds up
  // to 3 words, or 12 bytes. Sums use 64 bits so that negating INT32_MIN cannot overflow.
  const int64_t stride = (int64_t(width) * bits + 31) / 32 * 4;
  const size_t full = size_t(stride * (height < 0 ? -int64_t(height) : height));
  // The 54-byte header is the 14-byte file header followed by the 40-byte info header. put32
  // writes little-endian.
  std::vector<uint8_t> out(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  out[26] = 1;
  out[28] = uint8_t(bits);
  const size_t size = std::min(full, pixelBytes);
  // For each byte, its position in the row gives the pixel column and the channel. Channels 0–2
  // take blue, green and red; the fourth byte of 32-bit pixels and the row padding are zero. The
  // loop stops at pixelBytes when that is smaller.
  for (size_t i = 0; i < size; ++i) {
    const int64_t x = int64_t(i % size_t(stride)) / (bits / 8);
    const int channel = int(int64_t(i % size_t(stride)) % (bits / 8));
    out.push_back(x < width && channel < 3 ? (channel == 0 ? b : channel == 1 ? g : r) : 0);
  }
  // The file size is written last, once the pixel bytes have been appended.
  put32(2, uint32_t(out.size()));
  return out;
}

}  // namespace

TEST(Picture, BitmapsDecodeOrFailClearlyOnHostileSizes) {
  TPicture picture;
  // A negative height marks the rows as top-down. Pixel (2, 1) reads its bytes in blue, green, red
  // order, back as RGB(0x10, 0x20, 0x30).
  picture.LoadFromBytes(Bmp(3, -2, 24, 0x30, 0x20, 0x10));
  ASSERT_TRUE(dynamic_cast<TBitmap*>(picture.Graphic()));
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(static_cast<TBitmap*>(picture.Graphic())->Pixel(2, 1), RGB(0x10, 0x20, 0x30));

  // Under the pixel cap but wider or taller than a surface can be; no room for the rows; no size.
  struct {
    const char* What;
    std::vector<uint8_t> Data;
    const char16_t* Message;
  } cases[] = {
      {"40000 x 1", Bmp(40000, 1, 24, 1, 2, 3), u"Bitmap image is too large (40000 x 1 pixels)"},
      {"1 x 40000 top-down", Bmp(1, -40000, 32, 1, 2, 3), u"Bitmap image is too large (1 x 40000 pixels)"},
      {"rows cut", Bmp(4, 4, 24, 1, 2, 3, 20), u"Bitmap image is not valid: the data is truncated"},
      {"no width", Bmp(0, 4, 24, 1, 2, 3), u"Bitmap image is not valid: its size is invalid"},
      {"lowest height", Bmp(1, INT32_MIN, 24, 1, 2, 3, 0), u"Bitmap image is too large (1 x 2147483648 pixels)"},
  };
  // Each hostile file must throw EInvalidGraphic with its exact message and leave the 3 x 2
  // picture loaded.
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      picture.LoadFromBytes(c.Data);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(picture.Width(), 3);
  }

  // A bitmap sized by the program is held to the same limits.
  TBitmap b;
  // A size too large raises EOutOfResources, and the bitmap stays empty.
  EXPECT_THROW(b.SetSize(40000, 1), EOutOfResources);
  EXPECT_TRUE(b.Empty());
}

TEST(Picture, ReadsItsDataFromAForm) {
  TGraphicsRoot root;
  std::vector<uint8_t> png = SolidPng(4, 4, 0, 0, 0, 0.25);
  // The loader returns the bytes for "a.png" and an empty vector for any other name.
  auto assets = [&](const String& name) { return name == u"a.png" ? png : std::vector<uint8_t>(); };
  ReadRoot(root, "  Picture.Data = asset 'a.png'\n", assets);
  ASSERT_TRUE(dynamic_cast<TPngImage*>(root.Picture.Graphic()));
  EXPECT_EQ(root.Picture.Width(), 4);
  EXPECT_TRUE(root.Picture.Graphic()->Transparent());
  try {
    // The inline hex data is cut short, so the read fails with the PNG's truncation message inside
    // the EReadError, and the 4-pixel-wide picture stays.
    ReadRoot(root, "  Picture.Data = {89504E470D0A1A0A0000}\n");
    FAIL() << "a cut PNG must not load";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(u"The PNG image is truncated"), String::npos);
  }
  EXPECT_EQ(root.Picture.Width(), 4);
}

// ---------------------------------------------------------------- pictures on scaled surfaces

namespace {

// A 2n x 2n PNG whose pixels alternate blue and green, one by one: detail finer than the
// n x n image's pixels.
std::vector<uint8_t> CheckerPng(int n2) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, n2, n2);
  cairo_t* cr = cairo_create(s);
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n2; ++x) {
      // Pixels whose x + y is even are blue and odd ones are green, each a separate 1 x 1 fill.
      cairo_set_source_rgb(cr, 0, (x + y) % 2 ? 1 : 0, (x + y) % 2 ? 0 : 1);
      cairo_rectangle(cr, x, y, 1, 1);
      cairo_fill(cr);
    }
  cairo_destroy(cr);
  std::vector<uint8_t> bytes = PngOf(s);
  cairo_surface_destroy(s);
  return bytes;
}

// The device pixels of a graphic drawn at (0, 0) at its size onto a white surface of a scale.
// The pixels of a graphic drawn at a scale, stretched to w x h (its own size by default). With
// kept, drawn twice through a surface that is no image (as a window's kept by the display is: a
// tee surface onto the image stands in).
std::vector<TColor> DrawnAt(int scale, TGraphic* graphic, TSize stretched = {}, bool kept = false) {
  // A zero in stretched means the graphic's own size on that axis. Sizes are in logical units,
  // while the surface has scale times as many pixels each way.
  const int w = stretched.cx ? stretched.cx : graphic->Width();
  const int h = stretched.cy ? stretched.cy : graphic->Height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
  // The device scale makes each logical unit scale x scale device pixels, so a 4 x 4 image at
  // scale 2 reads back as 64 colours.
  cairo_surface_set_device_scale(s, scale, scale);
  // The tee surface forwards drawing to the image but is not itself an image surface. Drawing
  // twice through it goes through the kept copy on the second draw.
  cairo_surface_t* target = kept ? cairo_tee_surface_create(s) : s;
  cairo_surface_set_device_scale(target, scale, scale);
  HDC dc = CreateDeviceContext(target, {0, 0}, {0, 0, w, h});
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect({0, 0, w, h});
    // The canvas is detached before the context is deleted. The block also ends the canvas's life
    // before that.
    for (int i = 0; i < (kept ? 2 : 1); ++i) canvas.StretchDraw({0, 0, w, h}, graphic);
    canvas.SetHandle(nullptr);
  }
  DeleteDeviceContext(dc);
  if (kept) {
    EXPECT_NE(cairo_surface_get_type(target), CAIRO_SURFACE_TYPE_IMAGE);
    cairo_surface_destroy(target);
  }
  cairo_surface_flush(s);
  std::vector<TColor> out;
  // Reads the device pixels in row-major order, matching what Checker builds.
  for (int y = 0; y < h * scale; ++y) {
    auto* row =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w * scale; ++x) out.push_back(RGB((row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF));
  }
  cairo_surface_destroy(s);
  return out;
}

std::vector<TColor> Checker(int n2) {
  std::vector<TColor> out;
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n2; ++x) out.push_back((x + y) % 2 ? RGB(0, 255, 0) : RGB(0, 0, 255));
  return out;
}

}  // namespace

TEST(Picture, AScaledSurfaceGetsTheVariantOfItsScaleAtTheImagesSize) {
  TPngImage png;
  png.LoadFromBytes(SolidPng(4, 4, 1, 0, 0));
  EXPECT_EQ(png.ScaleFor(2), 1);
  // Without a variant the image is enlarged, each pixel a block.
  EXPECT_EQ(DrawnAt(2, &png), std::vector<TColor>(64, clRed));
  // An 8 x 8 variant for scale 2 fits the 4 x 4 image. The image's reported size stays 4 x 4.
  png.AddVariant(2, CheckerPng(8));
  EXPECT_EQ(png.Width(), 4);
  EXPECT_TRUE(png.HasVariant(2));
  EXPECT_EQ(DrawnAt(1, &png), std::vector<TColor>(16, clRed));
  // At scale 2, each variant pixel maps to exactly one device pixel, so the checker comes through
  // unblurred.
  EXPECT_EQ(DrawnAt(2, &png), Checker(8));
  // Which variant a surface's scale gets: the smallest at or above it, else the largest.
  for (auto [device, drawn] : {std::pair{1, 1}, {2, 2}, {3, 2}, {0, 1}}) EXPECT_EQ(png.ScaleFor(device), drawn);
  // Copies keep the variants; new data drops them.
  std::unique_ptr<TGraphic> copy = png.Clone();
  EXPECT_EQ(DrawnAt(2, copy.get()), Checker(8));
  TPicture picture;
  picture.SetGraphic(&png);
  EXPECT_EQ(DrawnAt(2, picture.Graphic()), Checker(8));
  // Loading new bytes drops the variants that belonged to the old data.
  png.LoadFromBytes(SolidPng(4, 4, 1, 0, 0));
  EXPECT_FALSE(png.HasVariant(2));
}

// A picture drawn where the display keeps the pixels is drawn from a copy kept there, made once:
// the same pixels, stretched or not. (A tee surface does not carry a device scale through as a
// window's does; the scaled window is shown by the end-to-end scale test.)
TEST(Picture, APictureDrawnWhereTheDisplayKeepsThePixelsLooksTheSame) {
  TPngImage png;
  png.LoadFromBytes(CheckerPng(5));
  // The default size is the image's own 5 x 5. The others stretch it unevenly or keep its size
  // when given explicitly.
  for (TSize size : {TSize{}, TSize{13, 4}, TSize{2, 9}, TSize{5, 5}}) {
    SCOPED_TRACE(::testing::Message() << size.cx << "x" << size.cy);
    const std::vector<TColor> direct = DrawnAt(1, &png, size);
    EXPECT_EQ(DrawnAt(1, &png, size, true), direct);
    // Checks that something was drawn, so two all-white results cannot pass as equal.
    EXPECT_NE(std::count(direct.begin(), direct.end(), clWhite), long(direct.size()));
  }
}

TEST(Picture, AVariantOfTheWrongSizeOrScaleIsRefused) {
  TPngImage png;
  // A variant needs a loaded image to be a variant of.
  EXPECT_THROW(png.AddVariant(2, CheckerPng(8)), EInvalidGraphic);  // nothing to be a variant of
  png.LoadFromBytes(SolidPng(4, 4, 1, 0, 0));
  TChangeCounter changes;
  png.OnChange = changes.Event();
  // A variant must be exactly scale times the 4 x 4 image. Scale 1 is refused even at the right
  // size, and scale 3 would need 12 x 12.
  for (auto [scale, size] : {std::pair{2, 6}, {2, 4}, {1, 4}, {3, 8}}) {
    EXPECT_THROW(png.AddVariant(scale, CheckerPng(size)), EInvalidGraphic) << scale << " " << size;
  }
  EXPECT_FALSE(png.HasVariant(2));
  EXPECT_FALSE(png.HasVariant(3));
  EXPECT_THROW(png.AddVariant(2, {}), EInvalidGraphic);
  // Refused variants fire no notification and leave the drawing as the enlarged plain image.
  EXPECT_EQ(changes.Count, 0);
  EXPECT_EQ(DrawnAt(2, &png), std::vector<TColor>(64, clRed));
  // A variant is decoded when first drawn: one whose pixels are cut off gives way to the image.
  std::vector<uint8_t> cut = CheckerPng(8);
  // The first 40 bytes are kept, too few for the variant's pixels. AddVariant accepts them because
  // decoding waits until the first draw.
  cut.resize(40);
  png.AddVariant(2, cut);
  EXPECT_EQ(DrawnAt(2, &png), std::vector<TColor>(64, clRed));
  // The failed decode removes the variant, after the draw has fallen back to the plain image.
  EXPECT_FALSE(png.HasVariant(2));
}

TEST(Picture, PicturesOfTheSameDataShareTheirPixelsWhileOneOfThemLives) {
  const std::vector<uint8_t> red = SolidPng(3, 2, 1, 0, 0), blue = SolidPng(3, 2, 0, 0, 1);
  auto first = std::make_unique<TPngImage>();
  first->LoadFromBytes(red);
  TPngImage second, other;
  second.LoadFromBytes(red);
  other.LoadFromBytes(blue);
  // Pictures loaded from equal bytes hold the same decoded surface, while different bytes get
  // their own.
  EXPECT_EQ(second.Surface(), first->Surface());
  EXPECT_NE(other.Surface(), second.Surface());
  // The pixels stay with the pictures still holding them, and new data is decoded or shared anew.
  first.reset();
  EXPECT_EQ(second.PixelRGBA(2, 1), 0xFF0000FFu);
  second.LoadFromBytes(blue);
  EXPECT_EQ(second.Surface(), other.Surface());
  TPngImage again;
  again.LoadFromBytes(red);
  // With no remaining holder of the red data, it is decoded anew, and the new surface has one
  // reference.
  EXPECT_EQ(cairo_surface_get_reference_count(again.Surface()), 1u);
  EXPECT_EQ(again.PixelRGBA(0, 0), 0xFF0000FFu);
  EXPECT_EQ(second.PixelRGBA(0, 0), 0xFFFF0000u);
}

TEST(Picture, AFormsAssetBringsTheVariantBesideIt) {
  TGraphicsRoot root;
  std::map<String, std::vector<uint8_t>> files{
      {u"a.png", SolidPng(4, 4, 1, 0, 0)}, {u"a@2x.png", CheckerPng(8)}, {u"b.png", SolidPng(4, 4, 1, 0, 0)},
      {u"c.png", SolidPng(4, 4, 1, 0, 0)}, {u"c@2x.png", CheckerPng(6)},
  };
  // Returns a copy of the named file, or empty bytes for a name not in the map.
  auto assets = [&](const String& name) { return files.count(name) ? files[name] : std::vector<uint8_t>(); };
  auto png = [&] { return dynamic_cast<TPngImage*>(root.Picture.Graphic()); };
  ReadRoot(root, "  Picture.Data = asset 'a.png'\n", assets);
  ASSERT_TRUE(png());
  EXPECT_TRUE(png()->HasVariant(2));
  EXPECT_EQ(DrawnAt(2, png()), Checker(8));
  // No variant beside it, or data written out in the form: the image alone.
  ReadRoot(root, "  Picture.Data = asset 'b.png'\n", assets);
  EXPECT_FALSE(png()->HasVariant(2));
  std::string hex;
  // Encodes each byte as two upper-case hex digits, high half first, so the inline data holds
  // a.png's exact bytes yet brings no variant.
  for (uint8_t b : files[u"a.png"]) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
  ReadRoot(root, "  Picture.Data = {" + hex + "}\n", assets);
  EXPECT_FALSE(png()->HasVariant(2));
  // A variant that does not fit is the form's mistake, told with its line.
  try {
    ReadRoot(root, "  Picture.Data = asset 'c.png'\n", assets);
    FAIL() << "a 6 x 6 variant of a 4 x 4 picture must not load";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(u"test.vfm:2"), String::npos) << StringToUtf8(e.Message());
    EXPECT_NE(e.Message().find(u"2x variant"), String::npos) << StringToUtf8(e.Message());
  }
}
