// Colours, fonts, brushes, pens and the canvas's shapes.
#include "platform/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Reader.h"

namespace vcl {

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv does.
int MulDivRound(int a, int b, int c) {
  // The product is formed in 64 bits so that a * b cannot overflow int before the division.
  int64_t n = int64_t(a) * b;
  // Adding half of |c| before dividing the magnitudes rounds halves up in magnitude. For a = -11,
  // b = 72, c = 96: n = -792 and q = (792 + 48) / 96 = 8.
  int64_t q = (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c);
  // The sign is negative exactly when n and c differ in sign, so the example above gives -8.
  return int(((n < 0) != (c < 0)) ? -q : q);
}

// A font's height in pixels, its size in points (which converts to no more than that height)
// and a pen's width, as read from a form.
constexpr int64_t MaxFontHeight = 32767;
// This is the largest point size whose pixel height still fits MaxFontHeight: 24575 * 96 / 72
// rounds to 32767, while 24576 would give 32768.
constexpr int64_t MaxFontSize = 24575;
constexpr int64_t MaxPenWidth = 32767;

// Maps the names written in form descriptions to colour values. Some values have two names,
// because the header defines clLtGray as clSilver and clDkGray as clGray.
constexpr TIdentMapEntry ColorNames[] = {
    {u"clBlack", clBlack},
    {u"clMaroon", clMaroon},
    {u"clGreen", clGreen},
    {u"clOlive", clOlive},
    {u"clNavy", clNavy},
    {u"clPurple", clPurple},
    {u"clTeal", clTeal},
    {u"clGray", clGray},
    {u"clSilver", clSilver},
    {u"clRed", clRed},
    {u"clLime", clLime},
    {u"clYellow", clYellow},
    {u"clBlue", clBlue},
    {u"clFuchsia", clFuchsia},
    {u"clAqua", clAqua},
    {u"clWhite", clWhite},
    {u"clMoneyGreen", clMoneyGreen},
    {u"clSkyBlue", clSkyBlue},
    {u"clCream", clCream},
    {u"clMedGray", clMedGray},
    {u"clNone", clNone},
    {u"clDefault", clDefault},
    {u"clLtGray", clLtGray},
    {u"clDkGray", clDkGray},
    {u"clScrollBar", clScrollBar},
    {u"clBackground", clBackground},
    {u"clActiveCaption", clActiveCaption},
    {u"clInactiveCaption", clInactiveCaption},
    {u"clMenu", clMenu},
    {u"clWindow", clWindow},
    {u"clWindowFrame", clWindowFrame},
    {u"clMenuText", clMenuText},
    {u"clWindowText", clWindowText},
    {u"clCaptionText", clCaptionText},
    {u"clActiveBorder", clActiveBorder},
    {u"clInactiveBorder", clInactiveBorder},
    {u"clAppWorkSpace", clAppWorkSpace},
    {u"clHighlight", clHighlight},
    {u"clHighlightText", clHighlightText},
    {u"clBtnFace", clBtnFace},
    {u"clBtnShadow", clBtnShadow},
    {u"clGrayText", clGrayText},
    {u"clBtnText", clBtnText},
    {u"clInactiveCaptionText", clInactiveCaptionText},
    {u"clBtnHighlight", clBtnHighlight},
    {u"cl3DDkShadow", cl3DDkShadow},
    {u"cl3DLight", cl3DLight},
    {u"clInfoText", clInfoText},
    {u"clInfoBk", clInfoBk},
    {u"clHotLight", clHotLight},
    {u"clGradientActiveCaption", clGradientActiveCaption},
    {u"clGradientInactiveCaption", clGradientInactiveCaption},
    {u"clMenuHighlight", clMenuHighlight},
    {u"clMenuBar", clMenuBar},
};

// Maps the names accepted for TFont's Charset property to the charset byte values defined in the
// header.
constexpr TIdentMapEntry CharsetNames[] = {
    {u"ANSI_CHARSET", ANSI_CHARSET},
    {u"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {u"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {u"MAC_CHARSET", MAC_CHARSET},
    {u"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
    {u"HANGEUL_CHARSET", HANGEUL_CHARSET},
    {u"JOHAB_CHARSET", JOHAB_CHARSET},
    {u"GB2312_CHARSET", GB2312_CHARSET},
    {u"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
    {u"GREEK_CHARSET", GREEK_CHARSET},
    {u"TURKISH_CHARSET", TURKISH_CHARSET},
    {u"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
    {u"HEBREW_CHARSET", HEBREW_CHARSET},
    {u"ARABIC_CHARSET", ARABIC_CHARSET},
    {u"BALTIC_CHARSET", BALTIC_CHARSET},
    {u"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {u"THAI_CHARSET", THAI_CHARSET},
    {u"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
    {u"OEM_CHARSET", OEM_CHARSET},
};

}  // namespace

// ---------------------------------------------------------------- colours

TColor ColorToRGB(TColor Color) { return Color < 0 ? GetSysColor(int(unsigned(Color) & 0xFF)) : Color; }

// Looks the name up in ColorNames. It returns false, leaving the conversion to the caller, when
// the name is not in the table.
bool IdentToColor(const String& Ident, TColor& Color) { return IdentToInt(Ident, Color, ColorNames); }

bool ColorToIdent(TColor Color, String& Ident) { return IntToIdent(Color, Ident, ColorNames); }

// Tries a colour name first, then an integer. "$FF" and "0xFF" both give 255, and "-1" gives
// 0xFFFFFFFF after the final unsigned conversion.
TColor StringToColor(const String& S) {
  TColor c;
  if (IdentToColor(S, c)) return c;
  std::string s = StringToUtf8(S);
  // The minus sign is taken before any radix prefix, so "-$10" is read as hex 10 and then negated.
  bool negative = !s.empty() && s[0] == '-';
  size_t start = negative ? 1 : 0;
  int base = 10;
  // A '$' right after the optional sign selects base 16, as form descriptions write hex values.
  if (s.size() > start && s[start] == '$') {
    base = 16;
    ++start;
  } else if (s.size() > start + 1 && s[start] == '0' && (s[start + 1] == 'x' || s[start + 1] == 'X')) {
    base = 16;
    start += 2;
  }
  // A string that is only a sign or a prefix ("-", "$", "0x"), or an empty string, has no digits
  // and raises here.
  if (s.size() <= start) throw EConvertError(u"'" + S + u"' is not a valid integer value");
  char* end = nullptr;
  long long v = std::strtoll(s.c_str() + start, &end, base);
  // Anything left unparsed raises, as does a value wider than 32 bits. The 0xFFFFFFFF limit lets
  // system colours such as $FF00000F through.
  if (*end != '\0' || v > 0xFFFFFFFFLL) throw EConvertError(u"'" + S + u"' is not a valid integer value");
  // Negation happens in 64 bits, and the uint32_t cast wraps the result: -1 becomes 0xFFFFFFFF.
  return TColor(uint32_t(negative ? -v : v));
}

bool IdentToCharset(const String& Ident, int& Charset) { return IdentToInt(Ident, Charset, CharsetNames); }

bool CharsetToIdent(int Charset, String& Ident) { return IntToIdent(Charset, Ident, CharsetNames); }

void SetCairoSourceColor(cairo_t* cr, TColor Color, double Alpha) {
  TColor c = ColorToRGB(Color);
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, Alpha);
}

// ---------------------------------------------------------------- graphics objects

void TGraphicsObject::Changed() {
  // When the owner has set no handler, a change is simply not reported.
  if (OnChange) OnChange(this);
}

TFont::TFont() = default;

void TFont::SetName(const String& Value) {
  // An empty name is ignored, so this setter never leaves a font nameless. Setting the present
  // name again sends no notification.
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

// Store notifies only when the height actually differs.
void TFont::SetHeight(int Value) { Store(FHeight, Value); }

// The default height of -11 gives -MulDivRound(-11, 72, 96) = -(-8) = 8 points.
int TFont::Size() const { return -MulDivRound(FHeight, 72, ScreenPixelsPerInch); }

// SetSize(8) gives SetHeight(-MulDivRound(8, 96, 72)) = SetHeight(-11). Two sizes that round to
// the same height therefore store the same value, and the second one sends no notification.
void TFont::SetSize(int Value) { SetHeight(-MulDivRound(Value, ScreenPixelsPerInch, 72)); }

void TFont::SetColor(TColor Value) { Store(FColor, Value); }

void TFont::SetStyle(TFontStyles Value) { Store(FStyle, Value); }

void TFont::SetCharset(Byte Value) { Store(FCharset, Value); }

void TFont::SetPitch(TFontPitch Value) { Store(FPitch, Value); }

void TFont::SetQuality(TFontQuality Value) { Store(FQuality, Value); }

void TFont::SetOrientation(int Value) { Store(FOrientation, Value); }

// All eight stored fields are compared. Assign relies on this to skip a notification when nothing
// would change.
bool TFont::Equals(const TFont& Other) const {
  return FName == Other.FName && FHeight == Other.FHeight && FColor == Other.FColor && FStyle == Other.FStyle &&
         FCharset == Other.FCharset && FPitch == Other.FPitch && FQuality == Other.FQuality &&
         FOrientation == Other.FOrientation;
}

void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    // Assigning a font to itself, or an equal font, sends no notification. Otherwise every field
    // is copied and Changed fires once, not once per field.
    if (f == this || Equals(*f)) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    FQuality = f->FQuality;
    FOrientation = f->FOrientation;
    Changed();
    return;
  }
  // Sources that are not fonts go to the base class, which decides what else can be assigned.
  TGraphicsObject::Assign(Source);
}

// Returns true when the property was consumed here. Unknown names go to the base class, which sets
// the return value.
bool TFont::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Name") {
    SetName(Reader.ReadString());
  } else if (Name == u"Height") {
    SetHeight(int(Reader.ReadInteger(-MaxFontHeight, MaxFontHeight)));
  } else if (Name == u"Size") {
    // The range keeps the converted height within ±MaxFontHeight; see MaxFontSize.
    SetSize(int(Reader.ReadInteger(-MaxFontSize, MaxFontSize)));
  } else if (Name == u"Color") {
    SetColor(Reader.ReadColor());
  } else if (Name == u"Style") {
    // Each set element is named as in form descriptions and turned into its bit; FromBits builds
    // the style set from those bits.
    SetStyle(TFontStyles::FromBits(Reader.ReadSet({{u"fsBold", int(fsBold)},
                                                   {u"fsItalic", int(fsItalic)},
                                                   {u"fsUnderline", int(fsUnderline)},
                                                   {u"fsStrikeOut", int(fsStrikeOut)}})));
  } else if (Name == u"Charset") {
    // Written as a name (GB2312_CHARSET) or as a number.
    int64_t value = 0;
    String ident;
    // A failed identifier read means the value is not a name, so an integer read is tried next.
    try {
      ident = Reader.ReadIdent();
    } catch (const EReadError&) {
      value = Reader.ReadInteger();  // not a name: a number, or the reader's error for neither
    }
    // A name must be one of CharsetNames; any other name is reported through Reader.Error with the
    // name included.
    if (!ident.empty()) {
      int charset = 0;
      if (!IdentToCharset(ident, charset)) Reader.Error(u"Invalid property value " + ident);
      value = charset;
    }
    // Both paths are checked against 0..255 before narrowing to Byte, so a number such as 256 is
    // reported rather than wrapped to 0.
    if (value < 0 || value > 255) Reader.Error(u"Invalid property value");
    SetCharset(Byte(value));
  } else if (Name == u"Pitch") {
    SetPitch(TFontPitch(Reader.ReadEnum({{u"fpDefault", 0}, {u"fpVariable", 1}, {u"fpFixed", 2}})));
  } else if (Name == u"Quality") {
    SetQuality(TFontQuality(Reader.ReadEnum({{u"fqDefault", 0},
                                             {u"fqDraft", 1},
                                             {u"fqProof", 2},
                                             {u"fqNonAntialiased", 3},
                                             {u"fqAntialiased", 4},
                                             {u"fqClearType", 5},
                                             {u"fqClearTypeNatural", 6}})));
  } else if (Name == u"Orientation") {
    // Orientation is read only within -3600..3600.
    SetOrientation(int(Reader.ReadInteger(-3600, 3600)));
  } else {
    return TGraphicsObject::ReadProperty(Name, Reader);
  }
  return true;
}

// The early return needs both the same colour and a non-clear style. A clear brush given its
// present colour still turns solid and notifies.
void TBrush::SetColor(TColor Value) {
  // A colour makes a clear brush solid again, as on the platform.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) { Store(FStyle, Value); }

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    // Equal fields return early, which also covers assigning a brush to itself, so no notification
    // is sent.
    if (b->FColor == FColor && b->FStyle == FStyle) return;
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

bool TBrush::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Color") {
    SetColor(Reader.ReadColor());
  } else if (Name == u"Style") {
    SetStyle(TBrushStyle(Reader.ReadEnum({{u"bsSolid", 0},
                                          {u"bsClear", 1},
                                          {u"bsHorizontal", 2},
                                          {u"bsVertical", 3},
                                          {u"bsFDiagonal", 4},
                                          {u"bsBDiagonal", 5},
                                          {u"bsCross", 6},
                                          {u"bsDiagCross", 7}})));
  } else {
    return TGraphicsObject::ReadProperty(Name, Reader);
  }
  return true;
}

void TPen::SetColor(TColor Value) { Store(FColor, Value); }

void TPen::SetWidth(int Value) {
  // A negative width is silently ignored, while 0 is stored. The drawing code treats a width below
  // 1 as 1.
  if (Value >= 0) Store(FWidth, Value);
}

void TPen::SetStyle(TPenStyle Value) { Store(FStyle, Value); }

void TPen::Assign(TPersistent* Source) {
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    // As with brushes, an equal source (itself included) changes nothing and sends no
    // notification.
    if (p->FColor == FColor && p->FWidth == FWidth && p->FStyle == FStyle) return;
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

bool TPen::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Color") {
    SetColor(Reader.ReadColor());
  } else if (Name == u"Width") {
    // Form data is held to 0..MaxPenWidth, so SetWidth never meets a negative width from a form.
    SetWidth(int(Reader.ReadInteger(0, MaxPenWidth)));
  } else if (Name == u"Style") {
    SetStyle(TPenStyle(Reader.ReadEnum({{u"psSolid", 0},
                                        {u"psDash", 1},
                                        {u"psDot", 2},
                                        {u"psDashDot", 3},
                                        {u"psDashDotDot", 4},
                                        {u"psClear", 5},
                                        {u"psInsideFrame", 6}})));
  } else {
    return TGraphicsObject::ReadProperty(Name, Reader);
  }
  return true;
}

// ---------------------------------------------------------------- canvas

namespace {

// Saves the cairo state on entry and restores it on exit.
class TCairoState {
 public:
  // Every drawing method that creates one of these has its source, dash, antialias and operator
  // changes undone on every return path, early returns included.
  explicit TCairoState(cairo_t* cr) : FCr(cr) { cairo_save(cr); }
  ~TCairoState() { cairo_restore(FCr); }
  TCairoState(const TCairoState&) = delete;
  TCairoState& operator=(const TCairoState&) = delete;

 private:
  cairo_t* FCr;
};

// 8 x 8 hatch patterns, one byte per row, bit 7 the leftmost pixel.
const uint8_t* HatchRows(TBrushStyle style) {
  static constexpr uint8_t horizontal[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0};
  static constexpr uint8_t vertical[8] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
  static constexpr uint8_t fdiagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  static constexpr uint8_t bdiagonal[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  static constexpr uint8_t cross[8] = {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10};
  static constexpr uint8_t diagcross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  // Only the six hatch styles have rows. bsSolid and bsClear get nullptr, but FillBrush returns
  // before asking for either.
  switch (style) {
    case bsHorizontal:
      return horizontal;
    case bsVertical:
      return vertical;
    case bsFDiagonal:
      return fdiagonal;
    case bsBDiagonal:
      return bdiagonal;
    case bsCross:
      return cross;
    case bsDiagCross:
      return diagcross;
    default:
      return nullptr;
  }
}

// Each vector holds on/off lengths in user units for cairo_set_dash. The empty vector, passed with
// a count of 0, turns dashing off, so every other style strokes solid.
std::vector<double> PenDashes(TPenStyle style) {
  switch (style) {
    case psDash:
      return {18, 6};
    case psDot:
      return {3, 3};
    case psDashDot:
      return {9, 6, 3, 6};
    case psDashDotDot:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

// psInsideFrame is drawn exactly like psSolid here.
bool IsSolidPen(TPen* pen) { return pen->Style() == psSolid || pen->Style() == psInsideFrame; }

}  // namespace

// The font, brush and pen are created once and never replaced. The setters Assign into them, so
// pointers handed out by Font(), Brush() and Pen() stay valid for the canvas's lifetime.
TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()) {}

TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() { return RequiredHandle(); }

void TCanvas::SetHandle(HDC Value) { FHandle = Value; }

// Descendants that can make a device context override this and call SetHandle.
void TCanvas::CreateHandle() { throw EInvalidOperation(u"Canvas does not allow drawing"); }

HDC TCanvas::RequiredHandle() {
  if (!FHandle) CreateHandle();
  // This second check catches a CreateHandle override that returned without setting a handle.
  if (!FHandle) throw EInvalidOperation(u"Canvas does not allow drawing");
  return FHandle;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// Asking for the clip may itself create the handle, or raise when none can be made.
TRect TCanvas::ClipRect() { return DeviceContextClip(RequiredHandle()); }

void TCanvas::FillBrush(cairo_t* cr, double x, double y, double w, double h) {
  TBrushStyle style = FBrush->Style();
  // A clear brush or a zero or negative size draws nothing and leaves the cairo state untouched.
  if (style == bsClear || w <= 0 || h <= 0) return;
  TCairoState state(cr);
  SetCairoSourceColor(cr, FBrush->Color());
  cairo_rectangle(cr, x, y, w, h);
  // A solid brush needs only the rectangle filled in the brush colour; the hatch path below is for
  // patterned styles.
  if (style == bsSolid) {
    cairo_fill(cr);
    return;
  }
  // A hatch: lines in the brush colour, the background left as it is; the pattern is tied to
  // the surface so that neighbouring fills line up.
  cairo_clip(cr);
  // An alpha-only 8 x 8 tile. Its stride may exceed 8 bytes, so rows are addressed through the
  // stride.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  // The surface is flushed before its bytes are written directly and marked dirty after, as cairo
  // requires for direct access to image data.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  const uint8_t* rows = HatchRows(style);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) data[row * stride + col] = (rows[row] & (0x80 >> col)) ? 0xFF : 0;
  cairo_surface_mark_dirty(mask);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  // REPEAT tiles the 8 x 8 mask across the clip, and NEAREST keeps the hatch lines hard-edged when
  // the context is scaled.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  double ox = 0, oy = 0;
  // This finds where user (0, 0) lies in device space. The pattern matrix maps user to pattern
  // coordinates, so translating by that point makes pattern and device coordinates agree whenever
  // user space is only shifted.
  cairo_user_to_device(cr, &ox, &oy);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, ox, oy);
  cairo_pattern_set_matrix(pattern, &m);
  // The brush colour is painted only where the mask is opaque.
  cairo_mask(cr, pattern);
  // Both objects are released after cairo_mask; the pattern keeps its own reference to the tile
  // for as long as it needs it.
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(mask);
}

void TCanvas::FillRect(const TRect& Rect) {
  // The handle is required before the empty check, so even an empty rectangle raises on a canvas
  // that cannot draw.
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  if (Rect.IsEmpty()) return;
  // Changing and Changed bracket only calls that actually draw; an empty rectangle triggers
  // neither.
  Changing();
  FillBrush(cr, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  Changed();
}

void TCanvas::FrameRect(const TRect& Rect) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  if (Rect.IsEmpty()) return;
  Changing();
  const TRect& r = Rect;
  // The top row is always drawn. For a rectangle one pixel high this row is the whole frame.
  FillBrush(cr, r.Left, r.Top, r.Width(), 1);
  // The bottom row is added only when it differs from the top row: height 2 gives two rows and no
  // sides.
  if (r.Height() > 1) FillBrush(cr, r.Left, r.Bottom - 1, r.Width(), 1);
  // The sides fill only the rows between top and bottom. For example, a 5 x 4 frame gets sides 2
  // pixels tall at x = Left and x = Right - 1.
  if (r.Height() > 2) {
    FillBrush(cr, r.Left, r.Top + 1, 1, r.Height() - 2);
    // A one-pixel-wide rectangle has one column, so its right side would repaint the left one.
    if (r.Width() > 1) FillBrush(cr, r.Right - 1, r.Top + 1, 1, r.Height() - 2);
  }
  Changed();
}

void TCanvas::Rectangle(const TRect& Rect) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  // The corners are normalised first, so swapped coordinates draw the same rectangle.
  TRect r{std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom), std::max(Rect.Left, Rect.Right),
          std::max(Rect.Top, Rect.Bottom)};
  if (r.IsEmpty()) return;
  Changing();
  TPenStyle penStyle = FPen->Style();
  // Without a pen, (0, 0, 10, 10) fills only the 9 x 9 area from (0, 0) to (8, 8).
  if (penStyle == psClear) {
    // Without a pen the fill stops one pixel short on the right and at the bottom.
    FillBrush(cr, r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    Changed();
    return;
  }
  FillBrush(cr, r.Left, r.Top, r.Width(), r.Height());
  TCairoState state(cr);
  SetCairoSourceColor(cr, FPen->Color());
  if (IsSolidPen(FPen.get())) {
    // A width of 0 is drawn as 1.
    int w = std::max(1, FPen->Width());
    // When opposite bands would meet or overlap, the whole rectangle is filled with the pen colour
    // instead.
    if (2 * w >= r.Width() || 2 * w >= r.Height()) {
      cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    } else {
      // The four bands are top, bottom, left and right. For 10 x 10 with w = 2 they are
      // (0,0,10,2), (0,8,10,2), (0,2,2,6) and (8,2,2,6), all filled at once.
      cairo_rectangle(cr, r.Left, r.Top, r.Width(), w);
      cairo_rectangle(cr, r.Left, r.Bottom - w, r.Width(), w);
      cairo_rectangle(cr, r.Left, r.Top + w, w, r.Height() - 2 * w);
      cairo_rectangle(cr, r.Right - w, r.Top + w, w, r.Height() - 2 * w);
    }
    cairo_fill(cr);
  } else {
    std::vector<double> dashes = PenDashes(penStyle);
    // Dashed styles are always one pixel wide whatever Width says, and are drawn without
    // antialiasing.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    // A one-pixel line centred half a pixel in covers exactly the first and last rows and columns
    // inside the rectangle.
    cairo_rectangle(cr, r.Left + 0.5, r.Top + 0.5, r.Width() - 1, r.Height() - 1);
    cairo_stroke(cr);
  }
  Changed();
}

namespace {

void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // A zero or negative radius adds nothing to the path.
  if (rx <= 0 || ry <= 0) return;
  // The save and restore undo only the transform. The arc already added keeps its scaled shape,
  // because cairo stores path points in device space.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  // A unit circle, scaled by rx and ry, becomes the ellipse. new_sub_path keeps it from being
  // joined to any current point by a line.
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
  // Radii are limited to half the width and half the height, so opposite corners meet at most.
  rx = std::min(rx, (r - l) / 2);
  ry = std::min(ry, (b - t) / 2);
  // With no rounding left, for example X3 = 0, the shape is a plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  // Each corner is a quarter of a unit circle scaled to rx by ry around that corner's centre.
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  // cairo_arc links each corner to the previous one with a straight line, which forms the edges.
  // The corners run top-right, bottom-right, bottom-left, top-left.
  cairo_new_sub_path(cr);
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  // Closing draws the last straight edge, from the top-left corner back to the top-right one.
  cairo_close_path(cr);
}

}  // namespace

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  double l = std::min(X1, X2), t = std::min(Y1, Y2), r = std::max(X1, X2), b = std::max(Y1, Y2);
  // A box with no width or height returns before Changing, so it sends no notifications.
  if (r <= l || b <= t) return;
  Changing();
  TCairoState state(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // A clear pen gives width 0 and no outline; any other pen is at least 1 wide.
  int w = FPen->Style() == psClear ? 0 : std::max(1, FPen->Width());
  if (FBrush->Style() != bsClear) {
    cairo_save(cr);
    // The ellipse is used as a clip and the brush fills its bounding box, so hatched brushes fill
    // it too and keep their surface-aligned phase.
    EllipsePath(cr, (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2);
    cairo_clip(cr);
    FillBrush(cr, l, t, r - l, b - t);
    cairo_restore(cr);
  }
  if (w > 0) {
    SetCairoSourceColor(cr, FPen->Color());
    cairo_set_line_width(cr, w);
    std::vector<double> dashes = PenDashes(FPen->Style());
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    // Radii are reduced by w/2 so the outer edge of the stroke touches the box. For a box from 0
    // to 20 with w = 2 the radius is 9 about centre 10, and the stroke reaches 20.
    EllipsePath(cr, (l + r) / 2, (t + b) / 2, (r - l - w) / 2, (b - t - w) / 2);
    cairo_stroke(cr);
  }
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  double l = std::min(X1, X2), t = std::min(Y1, Y2), r = std::max(X1, X2), b = std::max(Y1, Y2);
  if (r <= l || b <= t) return;
  Changing();
  TCairoState state(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  int w = FPen->Style() == psClear ? 0 : std::max(1, FPen->Width());
  if (FBrush->Style() != bsClear) {
    cairo_save(cr);
    // X3 and Y3 are the full width and height of the corner ellipses, so the radii are their
    // halves.
    RoundRectPath(cr, l, t, r, b, X3 / 2.0, Y3 / 2.0);
    cairo_clip(cr);
    FillBrush(cr, l, t, r - l, b - t);
    cairo_restore(cr);
  }
  if (w > 0) {
    SetCairoSourceColor(cr, FPen->Color());
    cairo_set_line_width(cr, w);
    std::vector<double> dashes = PenDashes(FPen->Style());
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    double h = w / 2.0;
    // Like the ellipse outline, the path is inset by half the pen width and the corner radii
    // shrink by the same amount.
    RoundRectPath(cr, l + h, t + h, r - h, b - h, X3 / 2.0 - h, Y3 / 2.0 - h);
    cairo_stroke(cr);
  }
  Changed();
}

// Only the position is set. Nothing is drawn, no notification is sent and no handle is needed.
void TCanvas::MoveTo(int X, int Y) { FPenPos = {X, Y}; }

namespace {

// A one-pixel line from (x0, y0) towards (x1, y1), the end point left out.
void PixelLine(cairo_t* cr, int x0, int y0, int x1, int y1) {
  // Horizontal runs cover x0 up to x1 but not x1 itself. For example, (5,0)→(2,0) covers x = 3, 4
  // and 5.
  if (y0 == y1) {
    if (x1 > x0)
      cairo_rectangle(cr, x0, y0, x1 - x0, 1);
    else if (x1 < x0)
      cairo_rectangle(cr, x1 + 1, y0, x0 - x1, 1);
  } else if (x0 == x1) {
    // Vertical runs follow the same rule. A line whose two points are the same matches neither
    // branch and draws nothing.
    if (y1 > y0)
      cairo_rectangle(cr, x0, y0, 1, y1 - y0);
    else
      cairo_rectangle(cr, x0, y1 + 1, 1, y0 - y1);
  } else {
    // Bresenham's algorithm with a combined error term covers all slopes and directions.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    // The loop stops on reaching (x1, y1) before plotting it, so the end point is left out.
    while (x != x1 || y != y1) {
      cairo_rectangle(cr, x, y, 1, 1);
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
  // All the one-pixel rectangles are filled with a single call.
  cairo_fill(cr);
}

}  // namespace

void TCanvas::LineTo(int X, int Y) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  TPoint from = FPenPos;
  // The pen moves even for a clear pen, which returns before any notification is sent.
  FPenPos = {X, Y};
  if (FPen->Style() == psClear) return;
  Changing();
  TCairoState state(cr);
  SetCairoSourceColor(cr, FPen->Color());
  // Thin solid lines are made of whole pixels. Wider or dashed lines are stroked between pixel
  // centres, hence the +0.5.
  if (IsSolidPen(FPen.get()) && FPen->Width() <= 1) {
    PixelLine(cr, from.X, from.Y, X, Y);
  } else {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, std::max(1, FPen->Width()));
    std::vector<double> dashes = PenDashes(FPen->Style());
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    cairo_move_to(cr, from.X + 0.5, from.Y + 0.5);
    cairo_line_to(cr, X + 0.5, Y + 0.5);
    cairo_stroke(cr);
  }
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  // With fewer than two points nothing is drawn and the pen stays where it was.
  if (Points.size() < 2) return;
  TPoint saved = FPenPos;
  MoveTo(Points[0].X, Points[0].Y);
  for (size_t i = 1; i < Points.size(); ++i) LineTo(Points[i].X, Points[i].Y);
  // The pen position is restored, so Polyline does not move it. Each LineTo sends its own Changing
  // and Changed.
  FPenPos = saved;
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  // Fewer than two points give no shape; only the handle is required.
  if (Points.size() < 2) return;
  Changing();
  {
    TCairoState state(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // With the even-odd rule, regions of a self-crossing polygon that are enclosed twice are left
    // unfilled.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (FBrush->Style() != bsClear) {
      cairo_save(cr);
      // The path runs through pixel centres so that its clip agrees with the outline drawn later
      // through LineTo.
      cairo_move_to(cr, Points[0].X + 0.5, Points[0].Y + 0.5);
      for (size_t i = 1; i < Points.size(); ++i) cairo_line_to(cr, Points[i].X + 0.5, Points[i].Y + 0.5);
      cairo_close_path(cr);
      cairo_clip(cr);
      int l = Points[0].X, t = Points[0].Y, r = l, b = t;
      for (auto p : Points) {
        l = std::min(l, p.X);
        t = std::min(t, p.Y);
        r = std::max(r, p.X);
        b = std::max(b, p.Y);
      }
      // The bounding box includes its last row and column (+1), so the brush covers the pixels on
      // the right and bottom edges.
      FillBrush(cr, l, t, r - l + 1, b - t + 1);
      cairo_restore(cr);
    }
  }
  // Changed fires for the fill before the outline; the outline's LineTo calls then send their own
  // notifications.
  Changed();
  if (FPen->Style() != psClear) {
    // Each edge leaves out its end point, which is where the next edge starts.
    TPoint saved = FPenPos;
    MoveTo(Points[0].X, Points[0].Y);
    // Taking i modulo the point count makes the last edge return to the first point, which closes
    // the outline.
    for (size_t i = 1; i <= Points.size(); ++i) LineTo(Points[i % Points.size()].X, Points[i % Points.size()].Y);
    FPenPos = saved;
  }
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  // A missing or empty graphic is skipped before the handle is checked.
  if (!Graphic || Graphic->Empty()) return;
  // The handle is obtained, or the call raises, before the graphic draws through this canvas.
  RequiredHandle();
  Changing();
  Graphic->Draw(this, TRect(X, Y, X + Graphic->Width(), Y + Graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  // Unlike Draw, an empty graphic is still passed on to draw itself.
  if (!Graphic) return;
  RequiredHandle();
  Changing();
  Graphic->Draw(this, Rect);
  Changed();
}

TColor TCanvas::Pixels(int X, int Y) {
  HDC dc = RequiredHandle();
  cairo_surface_t* s = DeviceContextSurface(dc);
  // Only image surfaces expose pixel bytes; any other surface reports -1.
  if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return -1;
  TPoint o = DeviceContextOrigin(dc);
  int x = X + o.X, y = Y + o.Y;
  // The test is made in client pixels after adding the origin. The clip is not consulted.
  if (!SurfaceBounds(s).Contains({x, y})) return -1;
  // Flushing makes sure pending drawing has reached the bytes read below.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  cairo_format_t format = cairo_image_surface_get_format(s);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return -1;
  // The first device pixel of the client pixel.
  const int scale = SurfaceScale(s);
  // Client (x, y) maps to device pixel (x * scale, y * scale), 4 bytes per pixel. The pixel is
  // read as one native 32-bit word, as cairo lays out these formats.
  uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * scale * stride + x * scale * 4);
  // RGB24 has no alpha, so its pixels count as fully opaque.
  int a = format == CAIRO_FORMAT_ARGB32 ? int(p >> 24) : 255;
  auto channel = [&](int shift) {
    int c = int((p >> shift) & 0xFF);
    // Stored channels are premultiplied. With a = 128 and c = 64: (64 * 255 + 64) / 128 = 128. A
    // fully transparent pixel reads as black.
    return a == 0 ? 0 : a == 255 ? c : std::min(255, (c * 255 + a / 2) / a);
  };
  return RGB(channel(16), channel(8), channel(0));
}

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  cairo_t* cr = DeviceContextCairo(RequiredHandle());
  Changing();
  TCairoState state(cr);
  // SOURCE replaces the pixel, alpha included, instead of blending the colour over what was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetCairoSourceColor(cr, Color);
  cairo_rectangle(cr, X, Y, 1, 1);
  cairo_fill(cr);
  Changed();
}

TCanvasLock::TCanvasLock(TCanvas& canvas, HDC dc, std::optional<TLifeWatch> owner)
    : FCanvas(canvas), FOwner(std::move(owner)) {
  // The canvas is locked before it is given the caller's context and keeps both until the lock
  // ends.
  FCanvas.Lock();
  FCanvas.SetHandle(dc);
}

TCanvasLock::~TCanvasLock() {
  // When the owning object has died, its canvas may be gone too, so it is neither touched nor
  // unlocked.
  if (FOwner && !FOwner->Alive()) return;
  FCanvas.SetHandle(nullptr);
  FCanvas.Unlock();
}

}  // namespace vcl
