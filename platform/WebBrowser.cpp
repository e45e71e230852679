#include "platform/WebBrowser.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/WindowManager.h"

namespace vcl {

TWebBrowser::TWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FColor = clWhite;
  FParentColor = false;
  FWidth = 300;
  FHeight = 150;
}

TWebBrowser::~TWebBrowser() {
  if (!TornDown()) TWebBrowser::BeforeDestruction();
}

void TWebBrowser::BeforeDestruction() {
  if (TornDown()) return;
  FIntentListener.Reset();
  FUrgentIntentListener.Reset();
  FIdleWarmTimer.Reset();
  FPrepareTimer.Reset();
  TWinControl::BeforeDestruction();
  if (FView) FView->SetSink(nullptr);
  FView.reset();
}

void TWebBrowser::CreateHandle() {
  TWinControl::CreateHandle();
  TCustomForm* form = GetParentForm();
  if (FView || !form || !form->NativeWindow()) return;
  FView = form->NativeWindow()->CreateWebView();
  FView->SetSink(this);
  FView->SetProgressColor(ColorToRGB(FProgressColor));
  if (FZoom != 1.0) FView->SetZoom(FZoom);
  UpdateView();
  if (!FPendingURL.empty()) {
    String url;
    url.swap(FPendingURL);
    FView->Navigate(url);
    return;
  }
  // The engine is heavy: make its view once the user shows that a lookup is coming (the
  // first key typed into the form), at idle, and never at start-up.
  // The listener ends with this control, and a handle made again replaces it.
  FIntentListener = TWindowManager::Instance().AddIntentListener(form, [this] {
    if (!FPrepareTimer) FPrepareTimer = TWindowManager::Instance().SetTimer(1, [this] { Prepare(); });
  });
  // Text pasted into the form: a lookup may come at once.
  FUrgentIntentListener = TWindowManager::Instance().AddUrgentIntentListener(form, [this] { Hurry(); });
  // Asked from the loop, once the form's creation (which sets the properties) is over; the
  // backend itself waits for the first frame and for idle.
  FIdleWarmTimer = TWindowManager::Instance().SetTimer(1, [this] {
    FIdleWarmTimer.Reset();
    if (FView && FWarmAtIdle && !FWarmURL.empty()) FView->WarmAtIdle(FWarmURL);
  });
}

void TWebBrowser::Hurry() {
  if (!FView) return;
  if (FWarmURL.empty())
    FView->Prepare();
  else
    FView->Hurry(FWarmURL);
}

void TWebBrowser::Prepare() {
  FPrepareTimer.Reset();
  if (!FView) return;
  if (FWarmURL.empty())
    FView->Prepare();
  else
    FView->Warm(FWarmURL);
}

void TWebBrowser::DestroyHandle() {
  TWinControl::DestroyHandle();
  FIntentListener.Reset();
  FUrgentIntentListener.Reset();
  FIdleWarmTimer.Reset();
  if (FView) FView->SetSink(nullptr);
  FView.reset();
  FBusy = false;
}

void TWebBrowser::Refresh() {
  if (FView) FView->Reload(false);
}

void TWebBrowser::RefreshFromNetwork() {
  if (FView) FView->Reload(true);
}

void TWebBrowser::GoBack() {
  if (FView) FView->GoBack();
}

void TWebBrowser::GoForward() {
  if (FView) FView->GoForward();
}

void TWebBrowser::Stop() {
  if (FView) FView->Stop();
}

void TWebBrowser::SetZoom(double factor) {
  if (!std::isfinite(factor)) return;
  factor = std::clamp(factor, MinZoom, MaxZoom);
  if (factor == FZoom) return;
  FZoom = factor;
  if (FView) FView->SetZoom(FZoom);
}

namespace {
constexpr std::array<double, 13> kZoomSteps{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
}

void TWebBrowser::ZoomIn() {
  for (double step : kZoomSteps) {
    if (step > FZoom + 1e-9) {
      SetZoom(step);
      return;
    }
  }
}

void TWebBrowser::ZoomOut() {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (*it < FZoom - 1e-9) {
      SetZoom(*it);
      return;
    }
  }
}

void TWebBrowser::SetProgressColor(TColor color) {
  if (color == FProgressColor) return;
  FProgressColor = color;
  if (FView) FView->SetProgressColor(ColorToRGB(color));
}

void TWebBrowser::FocusView() {
  if (FView) FView->Focus();
}

bool TWebBrowser::ViewKeyDown(TKeyCode vk, TShiftState shift) {
  TMessage m{WM_KEYDOWN, WPARAM(vk), LPARAM(shift.Bits()), 0};
  WndProc(m);
  return m.WParam == 0;
}

void TWebBrowser::LoadingChanged(bool loading) { FBusy = loading; }

// From the loop, as the focus is handed on from WM_SETFOCUS, and only if the control kept it.
void TWebBrowser::ViewShown() { TWindowManager::Instance().PostMessage(this, CM_FOCUSNATIVEVIEW, 0, 0); }

void TWebBrowser::Navigate(const String& URL) {
  FLocationURL = URL;
  HandleNeeded();
  if (!FView) {
    FPendingURL = URL;
    return;
  }
  FView->Navigate(URL);
}

void TWebBrowser::SetBrowserVisible(bool v) {
  FBrowserVisible = v;
  UpdateView();
}

void TWebBrowser::BoundsChanged(const TRect& oldBounds) {
  TWinControl::BoundsChanged(oldBounds);
  UpdateView();
}

void TWebBrowser::UpdateView() {
  if (!FView) return;
  FView->SetBounds(WindowRectInForm());
  bool shown = FBrowserVisible;
  for (TControl* c = this; c && shown; c = c->Parent()) shown = c->Visible();
  FView->SetVisible(shown);
}

bool TWebBrowser::CanFocus() const { return FBrowserVisible && TWinControl::CanFocus(); }

void TWebBrowser::WndProc(TMessage& Message) {
  // The engine's view takes the keys while the control has the focus. It is handed on from the
  // loop: the native focus change reports back to the form, which must not happen inside the
  // form's own focus change.
  if (Message.Msg == WM_SETFOCUS) TWindowManager::Instance().PostMessage(this, CM_FOCUSNATIVEVIEW, 0, 0);
  if (Message.Msg == CM_FOCUSNATIVEVIEW) {
    if (FView && TWindowManager::Instance().FocusWindow() == this) FView->Focus();
    return;
  }
  TWinControl::WndProc(Message);
  if (Message.Msg == CM_VISIBLECHANGED) UpdateView();
}

bool TWebBrowser::ReadProperty(const String& Name, TReader& Reader) { return TWinControl::ReadProperty(Name, Reader); }

}  // namespace vcl
