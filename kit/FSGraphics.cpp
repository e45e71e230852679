/*
 * Implements drawables, which paint into a rectangle and notify listeners of change. Changes are
 * batched by an update count and announced last-added-first. A drawable refuses new listeners once
 * destruction starts. TFsPicture keeps its own transparency settings alongside an owned TPicture.
 * It refreshes those settings from each new graphic, pushes them back onto the graphic before
 * drawing or copying, and forwards changes to OnChange.
 */
#include "kit/FSGraphics.h"

#include "platform/Reader.h"

namespace vcl {

// ---------------------------------------------------------------- TFsDrawable

TFsDrawable::TFsDrawable(TComponent* AOwner) : TComponent(AOwner) {}

TFsDrawable::~TFsDrawable() = default;

void TFsDrawable::BeforeDestruction() {
  // Marked destroying first, so that no listener can come in; then the list goes, and only
  // then do the others hear of the end (they may still remove themselves).
  if (!TornDown()) {
    Destroying();
    // With the list emptied, a later Changed calls no one.
    FOnChangeListeners.clear();
  }
  TComponent::BeforeDestruction();
}

// A size of -1 and Empty true make a bare drawable paint nothing where callers check Empty.
int TFsDrawable::GetHeight() const { return -1; }
int TFsDrawable::GetWidth() const { return -1; }
bool TFsDrawable::GetEmpty() const { return true; }
bool TFsDrawable::HorzSafeStretch() const { return false; }
bool TFsDrawable::VertSafeStretch() const { return false; }

void TFsDrawable::Draw(TCanvas* ACanvas, const TRect& Rect) { AbstractError(); }

void TFsDrawable::DrawCenter(TCanvas* ACanvas, const TRect& Rect) {
  TRect target;
  if (VertSafeStretch()) {
    target.Top = Rect.Top;
    target.Bottom = Rect.Bottom;
  } else {
    // Centring example: Rect 0..100 with Width 40 gives Left 30 and Right 70. A drawable larger
    // than Rect overhangs equally on both sides.
    target.Top = Rect.Top + Div(Rect.Bottom - Rect.Top - Height(), 2);
    target.Bottom = target.Top + Height();
  }
  if (HorzSafeStretch()) {
    target.Left = Rect.Left;
    target.Right = Rect.Right;
  } else {
    target.Left = Rect.Left + Div(Rect.Right - Rect.Left - Width(), 2);
    target.Right = target.Left + Width();
  }
  Draw(ACanvas, target);
}

void TFsDrawable::AddOnChangeListener(TNotifyEvent Listener) {
  if (ComponentState().Contains(csDestroying)) throw Exception(u"Referring destroying component.");
  // TNotifyEvent equality decides duplicates, so each method/object pair appears at most once.
  for (const TNotifyEvent& l : FOnChangeListeners)
    if (l == Listener) return;
  FOnChangeListeners.push_back(Listener);
}

void TFsDrawable::RemoveOnChangeListener(TNotifyEvent Listener) {
  for (size_t i = 0; i < FOnChangeListeners.size(); ++i)
    if (FOnChangeListeners[i] == Listener) {
      // Add never stores duplicates, so stopping at the first match removes the only copy.
      FOnChangeListeners.erase(FOnChangeListeners.begin() + std::ptrdiff_t(i));
      return;
    }
}

bool TFsDrawable::HasOnChangeListenerOf(const TObject* Object) const {
  // Only Data is compared, so any method of Object counts.
  for (const TNotifyEvent& listener : FOnChangeListeners)
    if (listener.Data == Object) return true;
  return false;
}

void TFsDrawable::BeginUpdate() { ++FUpdateCount; }

void TFsDrawable::EndUpdate() {
  --FUpdateCount;
  // Begin, Begin, End, End notifies once. A surplus EndUpdate makes the count -1, and Changed then
  // stays silent until the count returns to 0.
  if (FUpdateCount == 0) Changed();
}

void TFsDrawable::Changed() {
  if (FUpdateCount != 0) return;
  // From the last added to the first. A listener may add or remove listeners while it runs:
  // the index is pulled back whenever the list has become shorter than it.
  int i = int(FOnChangeListeners.size()) - 1;
  while (i >= 0) {
    // The listener is copied because it may remove itself during the call, which would invalidate
    // a reference into the vector.
    TNotifyEvent listener = FOnChangeListeners[size_t(i)];
    listener(this);
    --i;
    // Example: with three listeners, i is 2; the listener at 2 removes two, leaving one. Then i
    // drops to 1 and is clamped to 0.
    if (i > int(FOnChangeListeners.size()) - 1) i = int(FOnChangeListeners.size()) - 1;
  }
}

// ---------------------------------------------------------------- TFsPicture

TFsPicture::TFsPicture() : FPicture(new TPicture) {
  // Every change of the held picture passes through GraphicChanged, so the settings follow a newly
  // loaded graphic.
  FPicture->OnChange = MakeMethod<&TFsPicture::GraphicChanged>(this);
}

TFsPicture::~TFsPicture() { FreeAndNil(FPicture); }

void TFsPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TFsPicture::GraphicChanged(TObject* Sender) {
  if (TGraphic* graphic = FPicture->Graphic()) {
    // A new graphic's own transparency replaces the holder's settings. Form reading uses this
    // order: Picture first, then the stored settings on top.
    FTransparent = graphic->Transparent();
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) FTransparentColor = bitmap->TransparentColor();
  }
  Changed();
}

void TFsPicture::ApplyTransparency() {
  TGraphic* graphic = FPicture->Graphic();
  if (!graphic) return;
  // TransparentColor exists only on bitmaps; other graphics get just the flag.
  graphic->SetTransparent(FTransparent);
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) bitmap->SetTransparentColor(FTransparentColor);
}

void TFsPicture::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // Without a graphic only the field changes, and ApplyTransparency carries it over later.
  if (TGraphic* graphic = FPicture->Graphic()) {
    graphic->SetTransparent(Value);
    Changed();
  }
}

void TFsPicture::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  if (auto* bitmap = dynamic_cast<TBitmap*>(FPicture->Graphic())) {
    bitmap->SetTransparentColor(Value);
    Changed();
  }
}

void TFsPicture::SetPicture(TPicture* Value) {
  // Assign copies the graphic and fires FPicture's OnChange, which leads to GraphicChanged.
  if (Value != FPicture) FPicture->Assign(Value);
}

void TFsPicture::Assign(TPersistent* Source) {
  if (!Source || dynamic_cast<TGraphic*>(Source)) {
    FPicture->SetGraphic(static_cast<TGraphic*>(Source));
    return;
  }
  TPersistent::Assign(Source);
}

void TFsPicture::AssignTo(TPersistent* Dest) {
  // Applying first makes the copied graphic carry the holder's settings. A TFsPicture destination
  // rereads the same values in its GraphicChanged.
  ApplyTransparency();
  if (auto* picture = dynamic_cast<TPicture*>(Dest)) {
    picture->Assign(FPicture);
  } else if (auto* holder = dynamic_cast<TFsPicture*>(Dest)) {
    holder->FTransparent = FTransparent;
    holder->FTransparentColor = FTransparentColor;
    holder->FPicture->Assign(FPicture);
  } else {
    TPersistent::AssignTo(Dest);
  }
}

void TFsPicture::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (TGraphic* graphic = FPicture->Graphic()) {
    ApplyTransparency();
    // StretchDraw fills Rect whatever the graphic's size; with no graphic nothing is drawn.
    ACanvas->StretchDraw(Rect, graphic);
  }
}

void TFsPicture::Draw(TCanvas* ACanvas, int X, int Y) {
  // No ApplyTransparency here, so the graphic keeps whatever settings it holds now.
  if (TGraphic* graphic = FPicture->Graphic()) ACanvas->Draw(X, Y, graphic);
}

bool TFsPicture::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"TransparentColor") {
    SetTransparentColor(Reader.ReadColor());
  } else if (Name == u"Transparent") {
    SetTransparent(Reader.ReadBoolean());
  } else {
    return TPersistent::ReadProperty(Name, Reader);
  }
  return true;
}

TPersistent* TFsPicture::GetSubObject(const String& Name) {
  // The reader fills the owned picture directly; there is no copy.
  if (Name == u"Picture") return FPicture;
  return TPersistent::GetSubObject(Name);
}

}  // namespace vcl
