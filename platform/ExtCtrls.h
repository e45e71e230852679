// ExtCtrls: TImage (a picture in a control), TShape (a rectangle or ellipse drawn with a pen and a
// brush) and TTimer (a component that raises OnTimer at an interval).
#pragma once

#include "platform/Controls.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

namespace vcl {

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  // Owned, never null; the setter copies.
  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  // The picture fills the client area.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  // The picture sits in the middle of the client area.
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  // Stretching keeps the picture's proportions; a picture larger than the control shrinks.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value);
  // Handed to the graphic: a bitmap leaves out its transparent colour.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // Where the picture is drawn, in client coordinates.
  TRect DestRect() const;

  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;

 protected:
  void Paint() override;

 private:
  void PictureChanged(TObject* Sender);

  TPicture* FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  bool FTransparent = false;
  bool FInPictureChanged = false;
};

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
using enum TShapeType;

class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* AOwner);
  ~TShape() override;

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType Value);
  // Owned, never null; the setters copy. A change repaints the shape.
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TPen* Pen() const { return FPen; }
  void SetPen(TPen* Value) { FPen->Assign(Value); }

  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;

 protected:
  void Paint() override;

 private:
  void StyleChanged(TObject* Sender);

  TShapeType FShape = stRectangle;
  TBrush* FBrush;
  TPen* FPen;
};

// Raises OnTimer every Interval milliseconds while Enabled, no sooner than the interval and only
// when the message loop is otherwise idle. A timer read from a form starts once it is loaded.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  // Milliseconds; 0 stops the timer. Changing it restarts a running timer.
  Cardinal Interval() const { return FInterval; }
  void SetInterval(Cardinal Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Whether a tick is scheduled now.
  bool Running() const { return bool(FTimer); }

  TNotifyEvent OnTimer;

  bool ReadProperty(const String& Name, TReader& Reader) override;
  void Loaded() override;

 protected:
  void BeforeDestruction() override;
  virtual void Timer();

 private:
  void UpdateTimer();
  void StopTimer();

  Cardinal FInterval = 1000;
  bool FEnabled = true;
  TRegistration FTimer;
};

// Registers TImage, TShape and TTimer for form reading.
void RegisterExtCtrlsClasses();

}  // namespace vcl
