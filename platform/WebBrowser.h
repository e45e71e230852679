// TWebBrowser: a windowed control hosting the backend's native web view over the form.
#pragma once

#include <memory>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/PlatformFwd.h"
#include "platform/Scope.h"

namespace vcl {

class TWebBrowser : public TWinControl, private IWebViewSink {
 public:
  explicit TWebBrowser(TComponent* AOwner);
  ~TWebBrowser() override;

  // Starts loading the address as a new page and returns at once.
  void Navigate(const String& URL);
  // Loads the page shown again (Refresh), or again from the network, bypassing the cache.
  void Refresh();
  void RefreshFromNetwork();
  void GoBack();
  void GoForward();
  // Stops the load in progress.
  void Stop();
  // True while a page loads.
  bool Busy() const { return FBusy; }

  // The page's zoom factor (1 is 100%), kept within MinZoom..MaxZoom; ZoomIn and ZoomOut step
  // through the usual browser steps.
  static constexpr double MinZoom = 0.3;
  static constexpr double MaxZoom = 3.0;
  double Zoom() const { return FZoom; }
  void SetZoom(double factor);
  void ZoomIn();
  void ZoomOut();

  // The colour of the progress line along the view's top while a page loads.
  TColor ProgressColor() const { return FProgressColor; }
  void SetProgressColor(TColor color);
  // The address whose site the engine readies itself for when the user shows the intent to
  // look something up (empty: the view is only made).
  const String& WarmURL() const { return FWarmURL; }
  void SetWarmURL(const String& url) { FWarmURL = url; }
  // Whether the engine readies itself for WarmURL with no input at all, once the window is on
  // screen and idle (a lookup is what the window is for); false: only at the user's intent.
  bool WarmAtIdle() const { return FWarmAtIdle; }
  void SetWarmAtIdle(bool v) { FWarmAtIdle = v; }
  // Gives the keyboard focus to the page.
  void FocusView();
  // The browser object's own Visible property, apart from the control's visibility (Visible,
  // as every control has it): the view shows only while the control is showing and this is
  // true.
  bool BrowserVisible() const { return FBrowserVisible; }
  void SetBrowserVisible(bool v);

  // The address of the latest navigation.
  const String& LocationURL() const { return FLocationURL; }
  // The native view, once made (null before the form is shown).
  IWebView* View() const { return FView.get(); }

  // The view takes the focus only while it shows.
  bool CanFocus() const override;
  bool HostsNativeView() const override { return FView && FBrowserVisible; }
  void WndProc(TMessage& Message) override;
  bool ReadProperty(const String& Name, TReader& Reader) override;

 protected:
  void BeforeDestruction() override;
  void CreateHandle() override;
  void DestroyHandle() override;
  void BoundsChanged(const TRect& oldBounds) override;
  void UpdateView();
  void Prepare();
  void Hurry();
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::WebView; }
  IWebView* AccessibleWebView() const override { return View(); }

 private:
  // IWebViewSink: a key pressed in the page goes through this control's key-down path first
  // (and so through its form's key preview).
  bool ViewKeyDown(TKeyCode vk, TShiftState shift) override;
  void LoadingChanged(bool loading) override;
  void ViewShown() override;

  std::unique_ptr<IWebView> FView;
  bool FBrowserVisible = true;
  String FLocationURL;
  String FPendingURL;
  String FWarmURL;
  double FZoom = 1.0;
  TColor FProgressColor = clHighlight;
  bool FBusy = false;
  TRegistration FPrepareTimer;
  TRegistration FIntentListener;
  bool FWarmAtIdle = false;
  TRegistration FIdleWarmTimer;
  TRegistration FUrgentIntentListener;
};

}  // namespace vcl
