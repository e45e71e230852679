// Graphics: colours, fonts, brushes, pens, the canvas, and the pictures
// (bitmaps, PNG images, the picture holder). Painting is done with cairo, text with pango.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Gdi.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

typedef struct _PangoLayout PangoLayout;

namespace vcl {

// ---------------------------------------------------------------- colours

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: $FF000000 or'ed with the index of the system colour.
constexpr TColor SystemColor(int index) { return TColor(0xFF000000u | unsigned(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

// The RGB value of a colour: system colours become their classic values; other colours are
// returned as they are.
TColor ColorToRGB(TColor Color);
// Colour names ("clWhite", "clGrayText") <-> values, as form descriptions write them.
bool IdentToColor(const String& Ident, TColor& Color);
bool ColorToIdent(TColor Color, String& Ident);
// A colour name, a decimal number or a $hex number; raises EConvertError otherwise.
TColor StringToColor(const String& S);

// ---------------------------------------------------------------- character sets

constexpr Byte ANSI_CHARSET = 0;
constexpr Byte DEFAULT_CHARSET = 1;
constexpr Byte SYMBOL_CHARSET = 2;
constexpr Byte MAC_CHARSET = 77;
constexpr Byte SHIFTJIS_CHARSET = 128;
constexpr Byte HANGEUL_CHARSET = 129;
constexpr Byte JOHAB_CHARSET = 130;
constexpr Byte GB2312_CHARSET = 134;
constexpr Byte CHINESEBIG5_CHARSET = 136;
constexpr Byte GREEK_CHARSET = 161;
constexpr Byte TURKISH_CHARSET = 162;
constexpr Byte VIETNAMESE_CHARSET = 163;
constexpr Byte HEBREW_CHARSET = 177;
constexpr Byte ARABIC_CHARSET = 178;
constexpr Byte BALTIC_CHARSET = 186;
constexpr Byte RUSSIAN_CHARSET = 204;
constexpr Byte THAI_CHARSET = 222;
constexpr Byte EASTEUROPE_CHARSET = 238;
constexpr Byte OEM_CHARSET = 255;

bool IdentToCharset(const String& Ident, int& Charset);
bool CharsetToIdent(int Charset, String& Ident);

// The screen's resolution: every size in pixels is at 96 dots per inch.
constexpr int ScreenPixelsPerInch = 96;

// ---------------------------------------------------------------- fonts, brushes, pens

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle>;

enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

enum class TFontQuality {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType,
  fqClearTypeNatural
};
using enum TFontQuality;

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
using enum TBrushStyle;

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
using enum TPenStyle;

// The base of fonts, brushes and pens: tells its owner of every change through OnChange.
class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
  // A setter's work: nothing when the value is the present one, else store it and announce.
  template <class T>
  void Store(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
};

class TFont : public TGraphicsObject {
 public:
  TFont();

  const String& Name() const { return FName; }
  void SetName(const String& Value);
  // Negative: the height of the characters in pixels (the em size); positive: the height of
  // the character cell (ascent + descent); 0: the default height.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // Points at 96 dots per inch: Size = -Height * 72 / 96, rounded.
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  Byte Charset() const { return FCharset; }
  void SetCharset(Byte Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value);

  bool Equals(const TFont& Other) const;

  void Assign(TPersistent* Source) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;

 private:
  String FName = u"Tahoma";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  Byte FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  TFontQuality FQuality = fqDefault;
  int FOrientation = 0;
};

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

  void Assign(TPersistent* Source) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);

  void Assign(TPersistent* Source) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
};

// The family that a font name is drawn with ("宋体" -> a Song face, "Tahoma" -> a Latin sans).
// One family, the one whose faces text in the font loads: characters it lacks come from the
// font configuration's fallback (Chinese in a Latin sans from the CJK sans).
String ResolveFontFamily(const String& Name);

// Sets a colour as the cairo source (system colours resolved; the high byte ignored).
void SetCairoSourceColor(cairo_t* cr, TColor Color, double Alpha = 1.0);

// A pango layout of one paragraph of text in Font, for measuring positions inside it (caret,
// hit testing): the same fonts, options and sizes that the canvas draws with. The caller
// releases it with g_object_unref.
PangoLayout* CreateTextLayout(HDC DC, const TFont& Font, const String& Text);

// The ascent and the height of a line of text in Font, the same for every line whatever script
// it shows: those the canvas places its lines by.
void FontLineMetrics(const TFont& Font, int& Ascent, int& Height);

// ---------------------------------------------------------------- canvas

enum class TTextFormats {
  tfBottom,
  tfCalcRect,
  tfCenter,
  tfEndEllipsis,
  tfLeft,
  tfNoClip,
  tfNoPrefix,
  tfRight,
  tfSingleLine,
  tfTop,
  tfVerticalCenter,
  tfWordBreak,
  tfHidePrefix,    // '&' is taken out as usual but nothing is underlined
  tfModifyString,  // with tfEndEllipsis: Text receives what was drawn
};
using enum TTextFormats;
using TTextFormat = TSet<TTextFormats>;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  // The device context drawn on; reading it creates one (CreateHandle) when there is none.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  void Lock() { ++FLockCount; }
  void Unlock() {
    if (FLockCount > 0) --FLockCount;
  }
  int LockCount() const { return FLockCount; }

  // Owned, never null; the setters copy with Assign.
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }

  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint Value) { FPenPos = Value; }
  // The clip rectangle in the canvas's coordinates.
  TRect ClipRect();

  // Fills with the brush; nothing for bsClear.
  void FillRect(const TRect& Rect);
  // A one-pixel outline in the brush's colour, inside Rect.
  void FrameRect(const TRect& Rect);
  // The pen's outline inside Rect (right and bottom exclusive) and the brush's fill within.
  void Rectangle(const TRect& Rect);
  void Rectangle(int X1, int Y1, int X2, int Y2) { Rectangle(TRect(X1, Y1, X2, Y2)); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& Rect) { Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  void MoveTo(int X, int Y);
  // A line from the pen position to (X, Y), the end point itself not drawn.
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);

  // The graphic at its natural size with its top-left corner at (X, Y).
  void Draw(int X, int Y, TGraphic* Graphic);
  // The graphic stretched to Rect; alpha and a bitmap's transparent colour are honoured.
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);

  // One line of text as written (ampersands included): its width, and the font's line height.
  TSize TextExtent(const String& Text);
  int TextWidth(const String& Text) { return TextExtent(Text).cx; }
  int TextHeight(const String& Text) { return TextExtent(Text).cy; }
  // One line of text with its cell's top-left corner at (X, Y); the cell is filled with the
  // brush unless bsClear. The pen moves to the end of the text.
  void TextOut(int X, int Y, const String& Text);
  // Text laid out in Rect as Format says. Without tfNoPrefix '&' underlines the next character
  // and "&&" draws one '&'. tfCalcRect only measures: Rect's right and bottom are set to the
  // text's extent and nothing is drawn.
  void TextRect(TRect& Rect, String& Text, TTextFormat Format = {});
  void TextRect(const TRect& Rect, const String& Text, TTextFormat Format = {});
  // Text at (X, Y), clipped to Rect; the brush (unless bsClear) fills Rect first.
  void TextRect(const TRect& Rect, int X, int Y, const String& Text);

  // -1 outside the surface.
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Color);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Makes a device context (SetHandle) when drawing or measuring needs one and there is none.
  // The base canvas has nowhere to draw and raises EInvalidOperation.
  virtual void CreateHandle();
  virtual void Changing();
  virtual void Changed();
  // The handle, created when needed; raises when there is still none.
  HDC RequiredHandle();

 private:
  void DrawTextLines(cairo_t* cr, const TRect& Rect, String& Text, TTextFormat Format, TRect* Calc);
  void FillBrush(cairo_t* cr, double x, double y, double w, double h);

  HDC FHandle = nullptr;
  int FLockCount = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  TPoint FPenPos;
};

// ---------------------------------------------------------------- graphics

class EFOpenError : public Exception {
  using Exception::Exception;
};

// A picture that can draw itself: bitmap or PNG image.
class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  // Whether the graphic is drawn transparently (as the graphic reports it).
  bool Transparent() const { return GetTransparent(); }
  void SetTransparent(bool Value);

  // Replaces the image with the data; raises EInvalidGraphic (and keeps the image as it was)
  // when the data is not an image of this class.
  virtual void LoadFromBytes(std::span<const uint8_t> Data) = 0;
  virtual void LoadFromFile(const std::string& Path);
  // A new graphic of the same class holding a copy of this one.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
  virtual bool GetTransparent() const { return FTransparent; }
  virtual void Changed();

  bool FTransparent = false;
};

enum class TTransparentMode { tmAuto, tmFixed };
using enum TTransparentMode;

// A bitmap: 32-bit pixels, opaque unless it was made from an image with alpha.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;

  int Width() const override;
  int Height() const override;
  bool Empty() const override;
  void SetWidth(int Value) { SetSize(Value, Height()); }
  void SetHeight(int Value) { SetSize(Width(), Value); }
  // New pixels are white; the old ones keep their place.
  void SetSize(int AWidth, int AHeight);

  // Draws into the bitmap.
  TCanvas* Canvas();

  // Until set, the colour of the bottom-left pixel (tmAuto); clDefault goes back to that.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  // RGB of a pixel (0 outside).
  TColor Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TColor Color);
  cairo_surface_t* Surface() const { return FSurface; }

  // Uncompressed 24- and 32-bit BMP data.
  void LoadFromBytes(std::span<const uint8_t> Data) override;
  std::unique_ptr<TGraphic> Clone() const override;
  // From another bitmap (pixels and transparency settings), from any graphic (its pixels), or
  // from nothing (empty).
  void Assign(TPersistent* Source) override;

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void Changed() override;

 private:
  class TBitmapCanvas;
  friend class TBitmapCanvas;
  void ReplaceSurface(cairo_surface_t* Surface);
  void CanvasChanged(TObject* Sender);

  cairo_surface_t* FSurface;
  std::unique_ptr<TBitmapCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  // The pixels with the transparent colour taken out, made when drawn transparently.
  cairo_surface_t* FMaskedSurface = nullptr;
  TColor FMaskedColor = clNone;
};

// A PNG image. Alpha is kept and always honoured when drawing; Transparent reports whether the
// image has an alpha channel (or a transparent colour chunk). Besides the image itself it may
// hold variants of it drawn for scaled displays (twice the pixels each way at scale 2, ...);
// drawing picks the one that fits the canvas's scale and draws it at the image's size.
class TPngImage : public TGraphic {
 public:
  TPngImage();
  ~TPngImage() override;

  int Width() const override;
  int Height() const override;
  bool Empty() const override;

  // Replaces the image and drops its variants.
  void LoadFromBytes(std::span<const uint8_t> Data) override;
  std::vector<uint8_t> SaveToBytes() const;
  std::unique_ptr<TGraphic> Clone() const override;
  // From another PNG image (variants included), from a bitmap (its pixels), or from nothing
  // (empty).
  void Assign(TPersistent* Source) override;

  // Adds (or replaces) the variant for a scale of 2 or more from PNG data of exactly Scale
  // times the image's size each way; raises EInvalidGraphic otherwise, keeping the image as
  // it was. Its pixels are decoded when a surface of that scale first draws it; should they
  // turn out damaged then, the variant is dropped and the next best picture drawn.
  void AddVariant(int Scale, std::span<const uint8_t> Data);
  bool HasVariant(int Scale) const;
  // The scale of the picture drawn on a surface of DeviceScale: the smallest variant at or
  // above it, else the largest there is (1: the image itself).
  int ScaleFor(int DeviceScale) const;

  bool HasAlpha() const;
  // RGBA of a pixel, unpremultiplied: R in the lowest byte, alpha in the highest.
  uint32_t PixelRGBA(int X, int Y) const;
  cairo_surface_t* Surface() const { return FSurface; }

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool GetTransparent() const override { return HasAlpha(); }

 private:
  struct TVariant {
    std::vector<uint8_t> Data;  // the PNG data, until decoded
    cairo_surface_t* Surface = nullptr;
  };
  void ClearVariants();
  // The picture drawn on a surface of that scale, decoding its variant if need be.
  cairo_surface_t* SurfaceFor(int DeviceScale);

  cairo_surface_t* FSurface = nullptr;
  // Scale (2 and more) -> variant.
  std::map<int, TVariant> FVariants;
};

// Holds one graphic of any class, owned. Raises OnChange when it gets a graphic (or loses it)
// and whenever its graphic changes.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Copies Value into a new graphic of the same class; nullptr clears the picture.
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap; a picture holding anything else is first given an empty bitmap.
  TBitmap* Bitmap();

  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // The class is chosen by the data (PNG -> TPngImage, BMP -> TBitmap). On failure the
  // picture stays as it was.
  void LoadFromBytes(std::span<const uint8_t> Data);
  void LoadFromFile(const std::string& Path);

  // From a TPicture, a TGraphic, or nullptr (clears).
  void Assign(TPersistent* Source) override;
  // "Data": the bytes of an image file.
  bool ReadProperty(const String& Name, TReader& Reader) override;

  TNotifyEvent OnChange;

 protected:
  void AssignTo(TPersistent* Dest) override;
  virtual void Changed(TObject* Sender);

 private:
  void TakeGraphic(std::unique_ptr<TGraphic> Graphic);

  std::unique_ptr<TGraphic> FGraphic;
};

// A canvas locked and drawing on a device context that belongs to the caller, for one block:
// when it ends, the canvas lets go of the context (never releasing it) and is unlocked. When
// the canvas belongs to an object that the block may free, pass that object's watch: a dead
// owner's canvas is left alone.
class TCanvasLock {
 public:
  TCanvasLock(TCanvas& canvas, HDC dc, std::optional<TLifeWatch> owner = std::nullopt);
  ~TCanvasLock();
  TCanvasLock(const TCanvasLock&) = delete;
  TCanvasLock& operator=(const TCanvasLock&) = delete;

 private:
  TCanvas& FCanvas;
  std::optional<TLifeWatch> FOwner;
};

}  // namespace vcl
