/*
 * Implements three form classes. TImage draws its owned TPicture into a rectangle worked out from
 * Stretch, Center and Proportional. TShape draws a rectangle, rounded rectangle or ellipse with
 * its own pen and brush. TTimer schedules OnTimer through the window manager. Each setter returns
 * early when the value is unchanged, then goes through one refresh path: PictureChanged for
 * TImage, Invalidate for TShape and UpdateTimer for TTimer. ReadProperty and GetSubObject let the
 * form reader set the scalar properties by name and reach Picture, Brush and Pen for dotted
 * property paths.
 */
#include "platform/ExtCtrls.h"

#include <algorithm>

#include "platform/Reader.h"
#include "platform/WindowManager.h"

namespace vcl {

namespace {
// Shorthand for the single window manager instance that hands out the timer registrations.
TWindowManager& WM() { return TWindowManager::Instance(); }
}  // namespace

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  FPicture = new TPicture();
  // The owned picture reports its changes to PictureChanged, so loading or assigning a graphic
  // redoes auto-size and opacity and repaints.
  FPicture->OnChange = MakeMethod<&TImage::PictureChanged>(this);
  // Keeps the current position and gives a new image a 105 by 105 default size.
  SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() {
  // The handler is detached before the picture is freed, so no change notice from the picture
  // reaches this image while it is being destroyed.
  FPicture->OnChange = nullptr;
  FreeAndNil(FPicture);
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  PictureChanged(this);
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  PictureChanged(this);
}

void TImage::SetProportional(bool Value) {
  if (Value == FProportional) return;
  FProportional = Value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  PictureChanged(this);
}

TRect TImage::DestRect() const {
  int w = FPicture->Width(), h = FPicture->Height();
  const int cw = ClientWidth(), ch = ClientHeight();
  // Stretch always scales the picture. Proportional alone scales only a picture larger than the
  // client area, so a smaller picture keeps its own size.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      // Fit the longer side first, then make sure the other one fits too.
      const double aspect = double(w) / double(h);
      // Example with a 200 by 100 picture, a 100 by 100 client and Proportional: the aspect is 2,
      // w becomes 100 and h becomes 50, which fits. A 100 by 300 picture in a 150 by 150 client
      // takes the else branch: h is 150 and w is int(150 / 3 * 1), which is 50.
      if (w > h) {
        w = cw;
        h = int(cw / aspect);
        if (h > ch) {
          h = ch;
          w = int(ch * aspect);
        }
      } else {
        h = ch;
        w = int(ch * aspect);
        if (w > cw) {
          w = cw;
          h = int(cw / aspect);
        }
      }
    } else {
      // Stretch without Proportional, or a picture with a zero side, fills the whole client area
      // whatever its aspect.
      w = cw;
      h = ch;
    }
  }
  TRect r(0, 0, w, h);
  // The picture is offset by half the leftover width and height. With the 200 by 100 picture
  // shrunk to 100 by 50 in a 100 by 100 client, the result is (0, 25, 100, 75).
  if (FCenter) r = r.Offset(Div(cw - w, 2), Div(ch - h, 2));
  return r;
}

void TImage::PictureChanged(TObject* Sender) {
  // Handing the transparency to the graphic makes it report a change of its own.
  if (FInPictureChanged) return;
  {
    // The flag is set for the rest of this block, so a change that SetTransparent on the graphic
    // sends back here returns at once instead of recursing.
    TScopedChange inPictureChanged(FInPictureChanged, true);
    // Auto-size follows only a picture with both sides non-zero; an empty picture leaves the
    // control's size alone.
    if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0) AdjustSize();
    TGraphic* graphic = FPicture->Graphic();
    TControlStyle style = ControlStyle();
    if (graphic) {
      graphic->SetTransparent(FTransparent);
      TRect d = DestRect();
      // csOpaque is claimed only when a non-transparent graphic's rectangle covers the whole
      // control. A stretched picture covers it; a smaller picture, centred or not, does not.
      bool covers = d.Left <= 0 && d.Top <= 0 && d.Right >= Width() && d.Bottom >= Height();
      if (!graphic->Transparent() && covers)
        style.Include(csOpaque);
      else
        style.Exclude(csOpaque);
    } else {
      style.Exclude(csOpaque);
    }
    SetControlStyle(style);
  }
  // Outside the guarded block, so a nested call that returned early does not repaint a second
  // time.
  Invalidate();
}

void TImage::Paint() {
  if (TGraphic* graphic = FPicture->Graphic()) FCanvas->StretchDraw(DestRect(), graphic);
}

bool TImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  // Always allows auto-sizing. An empty picture leaves the proposed size untouched. Otherwise the
  // alignment decides which sides follow the picture: alLeft and alRight take only its width,
  // alTop and alBottom only its height, and other alignments neither.
  if (ComponentState().Contains(csDesigning) && (FPicture->Width() <= 0 || FPicture->Height() <= 0)) return true;
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return true;
  TAlign align = Align();
  if (align == alNone || align == alLeft || align == alRight) NewWidth = FPicture->Width();
  if (align == alNone || align == alTop || align == alBottom) NewHeight = FPicture->Height();
  return true;
}

bool TImage::ReadProperty(const String& Name, TReader& Reader) {
  // Returns true for a name handled here; any other name goes to the base class, whose answer
  // tells the reader whether the property exists.
  if (Name == u"Stretch")
    SetStretch(Reader.ReadBoolean());
  else if (Name == u"Center")
    SetCenter(Reader.ReadBoolean());
  else if (Name == u"Proportional")
    SetProportional(Reader.ReadBoolean());
  else if (Name == u"Transparent")
    SetTransparent(Reader.ReadBoolean());
  else
    return TGraphicControl::ReadProperty(Name, Reader);
  return true;
}

TPersistent* TImage::GetSubObject(const String& Name) {
  // Lets a dotted property path that starts with Picture reach the owned picture object.
  if (Name == u"Picture") return FPicture;
  return TGraphicControl::GetSubObject(Name);
}

// ---------------------------------------------------------------- TShape

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
  FBrush = new TBrush();
  FBrush->OnChange = MakeMethod<&TShape::StyleChanged>(this);
  FPen = new TPen();
  // Pen and brush both report their changes to StyleChanged, which only repaints.
  FPen->OnChange = MakeMethod<&TShape::StyleChanged>(this);
  SetBounds(Left(), Top(), 65, 65);
}

TShape::~TShape() {
  FBrush->OnChange = nullptr;
  FPen->OnChange = nullptr;
  FreeAndNil(FPen);
  FreeAndNil(FBrush);
}

void TShape::SetShape(TShapeType Value) {
  if (Value == FShape) return;
  FShape = Value;
  Invalidate();
}

void TShape::StyleChanged(TObject*) { Invalidate(); }

void TShape::Paint() {
  FCanvas->SetPen(FPen);
  FCanvas->SetBrush(FBrush);
  // The canvas keeps the pen inside the rectangle it is given, so the outline's outermost
  // pixels are the control's own edge pixels.
  int x = 0, y = 0, w = Width(), h = Height();
  // Square, rounded square and circle use the shorter side and are centred. A 100 by 60 control
  // gives a 60 by 60 shape at x 20, y 0.
  const int s = std::min(w, h);
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    x += Div(w - s, 2);
    y += Div(h - s, 2);
    w = h = s;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare:
      FCanvas->Rectangle(x, y, x + w, y + h);
      break;
    case stRoundRect:
    case stRoundSquare:
      // The corner ellipse is a quarter of the control's shorter side, also for stRoundRect: 15
      // for a 100 by 60 control.
      FCanvas->RoundRect(x, y, x + w, y + h, s / 4, s / 4);
      break;
    case stEllipse:
    case stCircle:
      FCanvas->Ellipse(x, y, x + w, y + h);
      break;
  }
}

bool TShape::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Shape") {
    // The enum is read by its identifiers; the table maps each name to its TShapeType value.
    SetShape(TShapeType(Reader.ReadEnum({{u"stRectangle", int(stRectangle)},
                                         {u"stSquare", int(stSquare)},
                                         {u"stRoundRect", int(stRoundRect)},
                                         {u"stRoundSquare", int(stRoundSquare)},
                                         {u"stEllipse", int(stEllipse)},
                                         {u"stCircle", int(stCircle)}})));
    return true;
  }
  return TGraphicControl::ReadProperty(Name, Reader);
}

TPersistent* TShape::GetSubObject(const String& Name) {
  if (Name == u"Brush") return FBrush;
  if (Name == u"Pen") return FPen;
  return TGraphicControl::GetSubObject(Name);
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { UpdateTimer(); }

TTimer::~TTimer() { StopTimer(); }

void TTimer::BeforeDestruction() {
  // The tick is dropped here as well as in the destructor, so none stays scheduled once
  // destruction has begun.
  StopTimer();
  TComponent::BeforeDestruction();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::StopTimer() { FTimer.Reset(); }

void TTimer::UpdateTimer() {
  // Any change starts the count again from now.
  StopTimer();
  TComponentState state = ComponentState();
  // No tick is scheduled while the interval is 0, while the timer is disabled, while it is still
  // loading from a form (Loaded starts it then) or while it is being destroyed. A timer created in
  // code with the defaults starts at once from the constructor.
  if (FInterval == 0 || !FEnabled || state.Contains(csLoading) || state.Contains(csDestroying)) return;
  // Intervals above the int range are clamped to the largest int before the cast. The callback
  // captures this, so StopTimer must drop the registration before the timer goes away.
  FTimer = WM().SetTimer(int(std::min<Cardinal>(FInterval, 0x7FFFFFFF)), [this] { Timer(); });
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::Loaded() {
  TComponent::Loaded();
  // Runs after the reader has set Interval and Enabled; while csLoading was set, those setters
  // scheduled nothing.
  UpdateTimer();
}

bool TTimer::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Interval") {
    int64_t v = Reader.ReadInteger();
    // An interval must fit a 32-bit unsigned value, from 0 to 0xFFFFFFFF.
    if (v < 0 || v > 0xFFFFFFFF) Reader.Error(u"Interval out of range");
    SetInterval(Cardinal(v));
  } else if (Name == u"Enabled") {
    SetEnabled(Reader.ReadBoolean());
  } else if (Name == u"OnTimer") {
    // The value is a handler name that the reader resolves to a method.
    OnTimer = Reader.ReadMethod<TNotifyEvent>();
  } else {
    return TComponent::ReadProperty(Name, Reader);
  }
  return true;
}

// ---------------------------------------------------------------- registration

void RegisterExtCtrlsClasses() {
  RegisterClass<TImage>(u"TImage");
  RegisterClass<TShape>(u"TShape");
  RegisterClass<TTimer>(u"TTimer");
}

}  // namespace vcl
