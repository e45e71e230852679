#include "kit/FSControls.h"

#include "kit/FSGraphics.h"

namespace vcl {

TFsGraphicControl::TFsGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  auto* canvas = new TControlCanvas();
  canvas->SetControl(this);
  FCanvas = canvas;
}

TFsGraphicControl::~TFsGraphicControl() {
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  // The background may live on; its listener list must not keep pointing at this control.
  if (FBackground) {
    FBackground->RemoveOnChangeListener(BackgroundListener());
    FBackground->RemoveFreeNotification(this);
    FBackground = nullptr;
  }
  FreeAndNil(FCanvas);
}

void TFsGraphicControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    WMPaint(Message);
    return;
  }
  TControl::WndProc(Message);
}

void TFsGraphicControl::WMPaint(TMessage& Message) {
  HDC dc = TWMPaint{Message}.DC();
  if (!dc || ComponentState().Contains(csDestroying)) return;
  // A device context the canvas made itself for measuring may sit at an old place.
  static_cast<TControlCanvas*>(FCanvas)->FreeHandle();
  // The device context belongs to the caller: the canvas lets go of it whatever happens.
  TCanvasLock lock(*FCanvas, dc);
  PaintBackground();
  PaintContent();
  if (Focused()) PaintFocusMark(FCanvas);
}

void TFsGraphicControl::PaintBackground() {
  if (FBackground && !FBackground->Empty()) FBackground->Draw(FCanvas, ClientRect());
}

void TFsGraphicControl::GetContentSize(int& W, int& H) {
  W = Width();
  H = Height();
}

bool TFsGraphicControl::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (ComponentState().Contains(csDestroying)) return true;
  int w = 0, h = 0;
  GetContentSize(w, h);
  if (!ComponentState().Contains(csDesigning) && (w <= 0 || h <= 0)) return true;
  TAlign align = Align();
  if (align == alNone || align == alLeft || align == alRight) NewWidth = w;
  if (align == alNone || align == alTop || align == alBottom) NewHeight = h;
  return true;
}

bool TFsGraphicControl::CheckAutoSize() {
  if (!AutoSize()) return false;
  TRect before = BoundsRect();
  SetAutoSize(false);
  SetAutoSize(true);
  return BoundsRect() != before;
}

void TFsGraphicControl::AutoSizeAndInvalidate() {
  if (!CheckAutoSize()) Invalidate();
}

void TFsGraphicControl::SetBackground(TFsDrawable* Value) {
  if (Value == FBackground) return;
  if (FBackground) {
    FBackground->RemoveOnChangeListener(BackgroundListener());
    FBackground->RemoveFreeNotification(this);
  }
  // The old background is let go first and the new one kept only once it has taken the
  // listener: a drawable that refuses it (it is being destroyed) leaves the control without a
  // background, repainted as such, and its error goes on to the caller.
  FBackground = nullptr;
  Invalidate();
  if (!Value) return;
  Value->AddOnChangeListener(BackgroundListener());
  Value->FreeNotification(this);
  FBackground = Value;
}

void TFsGraphicControl::BackgroundChanged(TObject* Sender) {
  if (Sender == FBackground) Invalidate();
}

void TFsGraphicControl::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FBackground && FBackground) {
    FBackground = nullptr;
    Invalidate();
  }
}

}  // namespace vcl
