// TFsGraphicControl: the base of the kit's window-less controls. Its parent window paints it:
// first an optional background drawable over the whole client area, then the content that a
// descendant paints. It reports the natural size of its content to the auto-size mechanism.
#pragma once

#include "kit/KitFwd.h"
#include "platform/Controls.h"

namespace vcl {

class TFsGraphicControl : public TControl {
 public:
  explicit TFsGraphicControl(TComponent* AOwner);
  ~TFsGraphicControl() override;

  void WndProc(TMessage& Message) override;
  // Always true; while AutoSize is on, sets the proposal to the content size along the axes
  // that the alignment leaves free.
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  // Re-applies AutoSize; true when the bounds changed (which has repainted the control).
  bool CheckAutoSize();
  // Re-sizes the control to its content, and repaints it when the size stayed.
  void AutoSizeAndInvalidate();

 protected:
  // The natural size of the content; the base gives the present size.
  virtual void GetContentSize(int& W, int& H);
  // Paints the content on FCanvas, after the background.
  virtual void PaintContent() {}

  void Notification(TComponent* AComponent, TOperation Operation) override;

  TFsDrawable* Background() const { return FBackground; }
  void SetBackground(TFsDrawable* Value);

  TCanvas* FCanvas;
  TFsDrawable* FBackground = nullptr;

 private:
  void WMPaint(TMessage& Message);
  void PaintBackground();
  void BackgroundChanged(TObject* Sender);
  TNotifyEvent BackgroundListener() { return MakeMethod<&TFsGraphicControl::BackgroundChanged>(this); }
};

}  // namespace vcl
