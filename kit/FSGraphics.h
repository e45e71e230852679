// FSGraphics: the kit's painting classes. TFsDrawable is something that paints itself into a
// rectangle and tells its listeners when its look changes; TFsPicture holds a picture together
// with the transparency settings it is drawn with.
#pragma once

#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"

namespace vcl {

class TFsDrawable : public TComponent {
 public:
  explicit TFsDrawable(TComponent* AOwner);
  ~TFsDrawable() override;

  int Height() const { return GetHeight(); }
  int Width() const { return GetWidth(); }
  bool Empty() const { return GetEmpty(); }

  // May the drawable be stretched along that axis without harm?
  virtual bool HorzSafeStretch() const;
  virtual bool VertSafeStretch() const;
  // Paints the drawable into Rect. Abstract here: raises EAbstractError.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect);

  // Paints centred in Rect, stretched along each axis that allows it.
  void DrawCenter(TCanvas* ACanvas, const TRect& Rect);

  // Listeners are called with the drawable as Sender, the last added first. Adding one that is
  // there already, or removing one that is not, does nothing. Adding raises while the drawable
  // is being destroyed; removing always works.
  void AddOnChangeListener(TNotifyEvent Listener);
  void RemoveOnChangeListener(TNotifyEvent Listener);
  // Whether a listener that is a method of Object is registered.
  bool HasOnChangeListenerOf(const TObject* Object) const;
  // A change of look is wrapped in BeginUpdate / EndUpdate; the EndUpdate that brings the count
  // back to exactly 0 notifies. The count has no lower bound.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual int GetHeight() const;
  virtual int GetWidth() const;
  virtual bool GetEmpty() const;
  void Changed();
  void BeforeDestruction() override;

 private:
  int FUpdateCount = 0;
  std::vector<TNotifyEvent> FOnChangeListeners;
};

class TFsPicture : public TPersistent {
 public:
  TFsPicture();
  ~TFsPicture() override;

  // Owned, never null; writing copies into it.
  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* Value);
  // The colour a bitmap graphic treats as transparent.
  TColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  int Width() const { return FPicture->Width(); }
  int Height() const { return FPicture->Height(); }

  // From nothing or a graphic (the picture's graphic becomes a copy of it, or none); any
  // other source is asked to assign itself.
  void Assign(TPersistent* Source) override;

  // Stretched into Rect, with the holder's transparency applied to the graphic first.
  void Draw(TCanvas* ACanvas, const TRect& Rect);
  // At its natural size at (X, Y), as the graphic is.
  void Draw(TCanvas* ACanvas, int X, int Y);

  // Form reading, in stored order: Picture (nested, its Data), TransparentColor, Transparent.
  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;

  // The owner's change handler, called with the holder as Sender.
  TNotifyEvent OnChange;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void Changed();
  void GraphicChanged(TObject* Sender);
  void ApplyTransparency();

  TPicture* FPicture;
  bool FTransparent = false;
  TColor FTransparentColor = clPurple;
};

}  // namespace vcl
