/*
 * Lays out and paints owner-drawn buttons. FsButtonContentSize and FsButtonLayoutRects turn the
 * picture, caption and button sizes into a content size and two rectangles, and use no control
 * state. TFsCustomButton feeds them with its caption extent and a descendant's picture size, then
 * draws into the rectangles they return. Mouse messages and the latched Down state update
 * FMouseFlag and FDown and then call AutoSizeAndInvalidate; a button that goes down with DownRadio
 * on releases its siblings. TFsImageButton picks one of four owned state pictures from these
 * flags, and ReadProperty maps form-description properties onto the setters.
 */
#include "kit/FSStdCtrls.h"

#include <algorithm>

#include "platform/Reader.h"

namespace vcl {

namespace {

// Halving for centring: truncates toward zero (half(-5) = -2).
int Half(int x) { return x / 2; }

// Two extents laid one after the other with Space between them, when both are there.
int Join(int a, int b, int space) {
  // Example: a picture 16 wide and a caption 40 wide with Space 4 give 60; a missing side (0)
  // drops the gap as well.
  if (a > 0 && b > 0) return a + space + b;
  if (a > 0) return a;
  if (b > 0) return b;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- geometry

TSize FsButtonContentSize(TFsImageButtonLayout Layout, TSize Picture, TSize Caption, int Space) {
  // Zero width on both sides gives an empty content even when a height is non-zero, so a button
  // with neither picture nor caption sizes to 0 by 0.
  if (Picture.cx == 0 && Caption.cx == 0) return {0, 0};
  switch (Layout) {
    case blPictureLeft:
    case blPictureRight:
      // Side by side: the widths add up and the taller part sets the height. Example: a 16x16
      // picture and a 40x13 caption with Space 4 give 60x16.
      return {Join(Picture.cx, Caption.cx, Space), std::max(Picture.cy, Caption.cy)};
    case blPictureTop:
    case blPictureBottom:
      // Stacked: the same 16x16 picture and 40x13 caption with Space 4 give 40x33.
      return {std::max(Picture.cx, Caption.cx), Join(Picture.cy, Caption.cy, Space)};
    case blTextInPicture:
    case blTextInStretchPicture:
      break;
  }
  // The text-in-picture layouts overlay the caption on the picture, so the larger of each
  // dimension wins.
  return {std::max(Picture.cx, Caption.cx), std::max(Picture.cy, Caption.cy)};
}

TFsButtonRects FsButtonLayoutRects(TFsImageButtonLayout Layout, TSize Button, TSize Picture, TSize Content, int Space,
                                   bool CanHorzStretch, bool CanVertStretch) {
  // All results are in button coordinates, with the origin at the button's top-left corner.
  const int W = Button.cx, H = Button.cy;
  const int PW = Picture.cx, PH = Picture.cy;
  const int CW = Content.cx, CH = Content.cy;
  TFsButtonRects r;
  r.HasPicture = PW > 0;
  TRect& p = r.Picture;
  // The content box, centred in the button.
  const TRect box(Half(W - CW), Half(H - CH), W - Half(W - CW), H - Half(H - CH));

  auto placeVert = [&] {
    // Stretching applies only when the picture is shorter than the content; it then takes the
    // content's height from the box top. Otherwise the picture keeps its own height, centred in
    // the whole button, not in the box.
    if (CanVertStretch && PH < CH) {
      p.Top = box.Top;
      p.Bottom = p.Top + CH;
    } else {
      p.Top = Half(H - PH);
      p.Bottom = p.Top + PH;
    }
  };
  auto placeHorz = [&] {
    // Mirrors placeVert across the other axis: the picture is widened to the content width only
    // when it is narrower and CanHorzStretch allows it.
    if (CanHorzStretch && CW > PW) {
      p.Left = box.Left;
      p.Right = p.Left + CW;
    } else {
      p.Left = Half(W - PW);
      p.Right = p.Left + PW;
    }
  };

  // The caption starts as the whole content box; each picture layout below then trims one edge of
  // it by the picture plus Space.
  r.Caption = box;
  switch (Layout) {
    case blPictureLeft:
      if (r.HasPicture) {
        p.Left = box.Left;
        p.Right = p.Left + PW;
        placeVert();
        // Example: box 20..80, PW 16, Space 4 put the picture at 20..36 and the caption at 40..80.
        // Without a picture the caption keeps the whole box.
        r.Caption.Left = p.Right + Space;
      }
      break;
    case blPictureRight:
      if (r.HasPicture) {
        p.Right = box.Right;
        p.Left = p.Right - PW;
        placeVert();
        r.Caption.Right = p.Left - Space;
      }
      break;
    case blPictureTop:
      if (r.HasPicture) {
        p.Top = box.Top;
        p.Bottom = p.Top + PH;
        placeHorz();
        r.Caption.Top = p.Bottom + Space;
      }
      break;
    case blPictureBottom:
      if (r.HasPicture) {
        p.Bottom = box.Bottom;
        p.Top = p.Bottom - PH;
        placeHorz();
        r.Caption.Bottom = p.Top - Space;
      }
      break;
    case blTextInPicture:
      if (r.HasPicture) {
        // The two edges mirror each other: an odd difference widens the picture by one pixel.
        p.Left = CanHorzStretch && PW < CW ? box.Left : Half(W - PW);
        // Right and Bottom come from the opposite edge, so the picture is symmetric around the
        // button's centre.
        p.Right = W - p.Left;
        p.Top = CanVertStretch && PH < CH ? box.Top : Half(H - PH);
        p.Bottom = H - p.Top;
      }
      // The caption is centred over the whole button, and the picture sits behind it.
      r.Caption = TRect(0, 0, W, H);
      break;
    case blTextInStretchPicture:
      // The picture fills the button whatever its own size, so the Picture and Content sizes do
      // not matter here.
      if (r.HasPicture) p = TRect(0, 0, W, H);
      r.Caption = TRect(0, 0, W, H);
      break;
  }
  return r;
}

// ---------------------------------------------------------------- TFsCustomButton

TFsCustomButton::TFsCustomButton(TComponent* AOwner) : TFsGraphicControl(AOwner) {
  // Adds csReplicatable and csPannable to the styles the base constructor set.
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable, csPannable});
}

void TFsCustomButton::SetLayout(TFsImageButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  AutoSizeAndInvalidate();
}

void TFsCustomButton::SetSpace(int Value) {
  // Negative values are rejected silently, so Space never goes below 0.
  if (Value == FSpace || Value < 0) return;
  FSpace = Value;
  AutoSizeAndInvalidate();
}

void TFsCustomButton::SetShowCaption(bool Value) {
  if (Value == FShowCaption) return;
  FShowCaption = Value;
  AutoSizeAndInvalidate();
}

void TFsCustomButton::SetDownRadio(bool Value) {
  if (Value == FDownRadio) return;
  FDownRadio = Value;
  // Turning radio behaviour on while this button is already down releases the others at once.
  if (FDown && FDownRadio) ReleaseOtherButtons();
}

void TFsCustomButton::SetDown(bool Value) {
  // Ignored while AllowDown is off, so a form that sets Down before AllowDown leaves the button
  // up.
  if (!FAllowDown || Value == FDown) return;
  FDown = Value;
  AutoSizeAndInvalidate();
  // FDown is stored before the siblings are released. Their SetDown(false) clears their own FDown
  // and never re-enters ReleaseOtherButtons, so nothing recurses.
  if (FDown && FDownRadio) ReleaseOtherButtons();
}

void TFsCustomButton::ReleaseOtherButtons() {
  TWinControl* parent = Parent();
  if (!parent) return;
  // Every other button of the parent, whatever its Group.
  const int count = parent->ControlCount();
  for (int i = 0; i < count; ++i) {
    TControl* control = parent->Controls(i);
    if (control == this) continue;
    // Siblings that are not buttons are skipped; a sibling with AllowDown off ignores the call.
    if (auto* button = dynamic_cast<TFsCustomButton*>(control)) button->SetDown(false);
  }
}

// A descendant must override both picture methods; the base versions raise an abstract error.
void TFsCustomButton::GetPictureSize(int& W, int& H) { AbstractError(); }

void TFsCustomButton::DrawPicture(const TRect& Rect) { AbstractError(); }

bool TFsCustomButton::HasCaption() const { return FShowCaption && !Caption().empty(); }

void TFsCustomButton::GetCaptionSize(int& W, int& H) {
  W = H = 0;
  if (!HasCaption()) return;
  // The canvas gets the control's font before measuring, so the extent matches what DrawCaption
  // draws with the same font.
  FCanvas->SetFont(Font());
  TSize extent = FCanvas->TextExtent(Caption());
  W = extent.cx;
  H = extent.cy;
}

void TFsCustomButton::GetContentSize(int& W, int& H) {
  int tw, th, pw, ph;
  GetCaptionSize(tw, th);
  GetPictureSize(pw, ph);
  // With ShowCaption off or an empty caption, the caption counts as 0 by 0, so the content shrinks
  // to the picture alone.
  TSize content = FsButtonContentSize(FLayout, {pw, ph}, {tw, th}, FSpace);
  W = content.cx;
  H = content.cy;
}

void TFsCustomButton::PaintContent() {
  int pw, ph;
  GetPictureSize(pw, ph);
  int cw = 0, ch = 0;
  // blTextInStretchPicture ignores the content size, so the caption is not measured for that
  // layout.
  if (FLayout != blTextInStretchPicture) GetContentSize(cw, ch);
  TFsButtonRects rects = FsButtonLayoutRects(FLayout, {Width(), Height()}, {pw, ph}, {cw, ch}, FSpace,
                                             CanHorzStretchPicture(), CanVertStretchPicture());
  // With a zero-width picture, only the caption is drawn.
  if (rects.HasPicture) DrawPicture(rects.Picture);
  DrawCaption(rects.Caption);
}

void TFsCustomButton::DrawCaption(const TRect& Rect) {
  if (!HasCaption()) return;
  FCanvas->SetFont(Font());
  FCanvas->Brush()->SetStyle(bsClear);
  // Without tfNoPrefix an ampersand is not drawn and underlines the character after it.
  FCanvas->TextRect(Rect, Caption(), TTextFormat{tfCenter, tfSingleLine, tfVerticalCenter});
}

void TFsCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The user's handler may free the button: then there is nothing more to do.
  TControlLifeGuard self(this);
  TFsGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!self.Alive()) return;
  // FMouseFlag is updated after the base handler, so OnMouseDown sees the state from before the
  // press.
  if (Button == mbLeft) FMouseFlag.Include(mfLButtonDown);
  if (Button == mbRight) FMouseFlag.Include(mfRButtonDown);
  // A press latches Down when AllowDown is on; MouseUp does not release it.
  if (FAllowDown) SetDown(true);
  // Runs even when Down did not change, so TFsImageButton can switch to its mouse-down picture.
  AutoSizeAndInvalidate();
}

void TFsCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlLifeGuard self(this);
  TFsGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!self.Alive()) return;
  if (Button == mbLeft) FMouseFlag.Exclude(mfLButtonDown);
  if (Button == mbRight) FMouseFlag.Exclude(mfRButtonDown);
  // Clearing the button flag lets TFsImageButton leave its mouse-down picture unless Down is
  // latched.
  AutoSizeAndInvalidate();
}

void TFsCustomButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER: {
      TControlLifeGuard self(this);
      TFsGraphicControl::WndProc(Message);
      if (!self.Alive()) return;
      // mfMouseOver is set only if the base handler left the control alive.
      FMouseFlag.Include(mfMouseOver);
      AutoSizeAndInvalidate();
      return;
    }
    case CM_MOUSELEAVE: {
      TControlLifeGuard self(this);
      TFsGraphicControl::WndProc(Message);
      if (!self.Alive()) return;
      FMouseFlag.Exclude(mfMouseOver);
      AutoSizeAndInvalidate();
      return;
    }
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // Text and font changes change the caption extent, so the button re-sizes. These two
      // messages do not reach the base WndProc.
      AutoSizeAndInvalidate();
      return;
    default:
      TFsGraphicControl::WndProc(Message);
  }
}

bool TFsCustomButton::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Layout") {
    // The layout is read by its identifier name; ReadEnum maps each name to its value.
    SetLayout(TFsImageButtonLayout(Reader.ReadEnum({{u"blPictureLeft", int(blPictureLeft)},
                                                    {u"blPictureRight", int(blPictureRight)},
                                                    {u"blPictureTop", int(blPictureTop)},
                                                    {u"blPictureBottom", int(blPictureBottom)},
                                                    {u"blTextInPicture", int(blTextInPicture)},
                                                    {u"blTextInStretchPicture", int(blTextInStretchPicture)}})));
    return true;
  }
  if (Name == u"Space") {
    // Any 32-bit value is read, but SetSpace drops negative values.
    SetSpace(int(Reader.ReadInteger(INT32_MIN, INT32_MAX)));
    return true;
  }
  if (Name == u"ShowCaption") {
    SetShowCaption(Reader.ReadBoolean());
    return true;
  }
  // Of the platform's control properties the button publishes only these.
  static const char16_t* const published[] = {u"Left",     u"Top",     u"Width",    u"Height",  u"Tag",
                                              u"Align",    u"Anchors", u"AutoSize", u"Caption", u"Enabled",
                                              u"ShowHint", u"Visible", u"OnClick"};
  // Our own: a button that the keyboard reaches.
  if (Name == u"TabStop" || Name == u"TabOrder" || Name == u"AccessibleName")
    return TFsGraphicControl::ReadProperty(Name, Reader);
  for (const char16_t* name : published)
    if (Name == name) return TFsGraphicControl::ReadProperty(Name, Reader);
  // Returning false marks the property as unknown to this class.
  return false;
}

TPersistent* TFsCustomButton::GetSubObject(const String& Name) {
  // Font is the only sub-object passed through; any other name gives null.
  if (Name == u"Font") return TFsGraphicControl::GetSubObject(Name);
  return nullptr;
}

// ---------------------------------------------------------------- TFsImageButton

TFsImageButton::TFsImageButton(TComponent* AOwner) : TFsCustomButton(AOwner) {
  FPicture = new TFsPicture();
  FDisablePicture = new TFsPicture();
  FMouseOverPicture = new TFsPicture();
  FMouseDownPicture = new TFsPicture();
  // The four holders share one handler, which repaints only when the sender is the picture on
  // display.
  TNotifyEvent changed = MakeMethod<&TFsImageButton::PictureChanged>(this);
  FPicture->OnChange = changed;
  FDisablePicture->OnChange = changed;
  FMouseOverPicture->OnChange = changed;
  FMouseDownPicture->OnChange = changed;
}

TFsImageButton::~TFsImageButton() {
  // Detaching first keeps PictureChanged, which reaches the holders through CurrentPicture, from
  // running once any of them is freed.
  for (TFsPicture* holder : {FPicture, FDisablePicture, FMouseOverPicture, FMouseDownPicture})
    holder->OnChange = nullptr;
  FreeAndNil(FPicture);
  FreeAndNil(FDisablePicture);
  FreeAndNil(FMouseOverPicture);
  FreeAndNil(FMouseDownPicture);
}

TFsPicture* TFsImageButton::CurrentPicture() const {
  TFsPicture* holder;
  // Priority: disabled, then latched down, then left button held, then hover, then the normal
  // picture. The right button never selects a picture.
  if (!Enabled())
    holder = FDisablePicture;
  else if (AllowDown() && Down())
    holder = FMouseDownPicture;
  else if (FMouseFlag.Contains(mfLButtonDown))
    holder = FMouseDownPicture;
  else if (FMouseFlag.Contains(mfMouseOver))
    holder = FMouseOverPicture;
  else
    holder = FPicture;
  // An empty state picture falls back to the normal one. Example: hovering with no
  // MouseOverPicture shows Picture.
  if (holder->Picture()->Width() == 0) holder = FPicture;
  return holder;
}

void TFsImageButton::GetPictureSize(int& W, int& H) {
  TPicture* picture = CurrentPicture()->Picture();
  W = picture->Width();
  H = picture->Height();
}

void TFsImageButton::DrawPicture(const TRect& Rect) {
  TFsPicture* holder = CurrentPicture();
  // The normal picture may be empty too, so drawing is skipped at zero width.
  if (holder->Picture()->Width() > 0) holder->Draw(FCanvas, Rect);
}

void TFsImageButton::PictureChanged(TObject* Sender) {
  // A change to a state picture that is not on display costs nothing.
  if (Sender == CurrentPicture()) AutoSizeAndInvalidate();
}

bool TFsImageButton::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"AllowDown") {
    SetAllowDown(Reader.ReadBoolean());
    return true;
  }
  if (Name == u"DownRadio") {
    SetDownRadio(Reader.ReadBoolean());
    return true;
  }
  if (Name == u"Background") {
    // A reference to a drawable that the form created before this button.
    String name = Reader.ReadIdent();
    // The identifier nil clears the background.
    if (name == u"nil") {
      SetBackground(nullptr);
      return true;
    }
    // The name is looked up among the Owner's components and must be a TFsDrawable; without an
    // Owner the lookup gives null.
    auto* drawable = Owner() ? dynamic_cast<TFsDrawable*>(Owner()->FindComponent(name)) : nullptr;
    if (!drawable) Reader.Error(u"no drawable named " + name + u" before this control");
    SetBackground(drawable);
    return true;
  }
  if (Name == u"Down") {
    // SetDown does nothing unless AllowDown is already on, so AllowDown must come before Down in
    // the description.
    SetDown(Reader.ReadBoolean());
    return true;
  }
  if (Name == u"Group") {
    SetGroup(int(Reader.ReadInteger(INT32_MIN, INT32_MAX)));
    return true;
  }
  return TFsCustomButton::ReadProperty(Name, Reader);
}

TPersistent* TFsImageButton::GetSubObject(const String& Name) {
  if (Name == u"Picture") return FPicture;
  if (Name == u"DisablePicture") return FDisablePicture;
  if (Name == u"MouseOverPicture") return FMouseOverPicture;
  if (Name == u"MouseDownPicture") return FMouseDownPicture;
  // Unknown names fall through to the base class, which exposes Font.
  return TFsCustomButton::GetSubObject(Name);
}

}  // namespace vcl
