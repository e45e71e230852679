// The kit's owner-drawn buttons: TFsCustomButton lays out a picture and a caption in one of six
// layouts, tracks the mouse and keeps a radio-style down state; TFsImageButton draws the
// picture from four state pictures.
#pragma once

#include <cstdint>

#include "kit/FSControls.h"
#include "kit/FSGraphics.h"
#include "kit/FSVclBase.h"

namespace vcl {

enum class TFsImageButtonLayout : uint8_t {
  blPictureLeft,
  blPictureRight,
  blPictureTop,
  blPictureBottom,
  blTextInPicture,
  blTextInStretchPicture
};
using enum TFsImageButtonLayout;

// The arrangement of a button's picture and caption, as plain geometry: the content size from
// the picture's and the caption's sizes, and the rectangles that painting uses. half() of the
// centring truncates toward zero, so content wider than the button starts left of it.
TSize FsButtonContentSize(TFsImageButtonLayout Layout, TSize Picture, TSize Caption, int Space);

struct TFsButtonRects {
  bool HasPicture = false;  // the picture is drawn (its width is greater than 0)
  TRect Picture;
  TRect Caption;
};
// Button is the button's size, Picture the displayed picture's size, Content the content size.
TFsButtonRects FsButtonLayoutRects(TFsImageButtonLayout Layout, TSize Button, TSize Picture, TSize Content, int Space,
                                   bool CanHorzStretch, bool CanVertStretch);

class TFsCustomButton : public TFsGraphicControl {
 public:
  explicit TFsCustomButton(TComponent* AOwner);

  TFsImageButtonLayout Layout() const { return FLayout; }
  void SetLayout(TFsImageButtonLayout Value);
  // Pixels between picture and caption; a negative value is ignored.
  int Space() const { return FSpace; }
  void SetSpace(int Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);

  void WndProc(TMessage& Message) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;

 protected:
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::PushButton; }
  bool AllowDown() const { return FAllowDown; }
  void SetAllowDown(bool Value) { FAllowDown = Value; }
  // Radio behaviour: a button that goes down releases the other buttons of its parent.
  bool DownRadio() const { return FDownRadio; }
  void SetDownRadio(bool Value);
  // The latched down state; changes only while AllowDown is on.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  int Group() const { return FGroup; }
  void SetGroup(int Value) { FGroup = Value; }

  // Whether a layout may widen (heighten) the picture to the content's width (height).
  virtual bool CanHorzStretchPicture() { return false; }
  virtual bool CanVertStretchPicture() { return false; }
  // The size of the picture on display, and drawing it stretched into Rect; a descendant
  // supplies both.
  virtual void GetPictureSize(int& W, int& H);
  virtual void DrawPicture(const TRect& Rect);

  void GetContentSize(int& W, int& H) override;
  void PaintContent() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  TMouseFlag FMouseFlag;

 private:
  bool HasCaption() const;
  // The caption's extent in the control's font, ampersands counted; 0 by 0 without a caption.
  void GetCaptionSize(int& W, int& H);
  void DrawCaption(const TRect& Rect);
  void ReleaseOtherButtons();

  bool FShowCaption = true;
  TFsImageButtonLayout FLayout = blTextInStretchPicture;
  bool FDown = false;
  int FGroup = 0;
  bool FAllowDown = false;
  bool FDownRadio = true;
  int FSpace = 4;
};

class TFsImageButton : public TFsCustomButton {
 public:
  explicit TFsImageButton(TComponent* AOwner);
  ~TFsImageButton() override;

  using TFsCustomButton::AllowDown;
  using TFsCustomButton::Background;
  using TFsCustomButton::Down;
  using TFsCustomButton::DownRadio;
  using TFsCustomButton::Group;
  using TFsCustomButton::SetAllowDown;
  using TFsCustomButton::SetBackground;
  using TFsCustomButton::SetDown;
  using TFsCustomButton::SetDownRadio;
  using TFsCustomButton::SetGroup;

  // The four state pictures; the setters copy into the button's own holders.
  TFsPicture* Picture() const { return FPicture; }
  void SetPicture(TFsPicture* Value) { FPicture->Assign(Value); }
  TFsPicture* DisablePicture() const { return FDisablePicture; }
  void SetDisablePicture(TFsPicture* Value) { FDisablePicture->Assign(Value); }
  TFsPicture* MouseOverPicture() const { return FMouseOverPicture; }
  void SetMouseOverPicture(TFsPicture* Value) { FMouseOverPicture->Assign(Value); }
  TFsPicture* MouseDownPicture() const { return FMouseDownPicture; }
  void SetMouseDownPicture(TFsPicture* Value) { FMouseDownPicture->Assign(Value); }

  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;

 protected:
  void GetPictureSize(int& W, int& H) override;
  void DrawPicture(const TRect& Rect) override;

 private:
  // The state picture shown now.
  TFsPicture* CurrentPicture() const;
  void PictureChanged(TObject* Sender);

  TFsPicture* FPicture;
  TFsPicture* FDisablePicture;
  TFsPicture* FMouseOverPicture;
  TFsPicture* FMouseDownPicture;
};

}  // namespace vcl
