// TWebBrowser: a windowed control hosting the backend's native web view over the form.
#pragma once

#include <memory>

#include "Backend.h"
#include "Controls.h"
#include "WindowManager.h"

namespace vcl {

class TWebBrowser : public TWinControl {
 public:
  explicit TWebBrowser(TComponent* AOwner);
  ~TWebBrowser() override;

  // Starts loading the address and returns at once.
  void Navigate(const String& URL);
  // The browser object's own visibility (not the control's): the view shows only while the
  // control is showing and this is true.
  bool Visible() const { return FBrowserVisible; }
  void SetVisible(bool v);
  // The control's own visibility, as every control has it.
  bool ControlVisible() const { return TControl::Visible(); }
  void SetControlVisible(bool v) { TControl::SetVisible(v); }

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
  TAccessibleRole DefaultAccessibleRole() const override { return TAccessibleRole::WebView; }

 private:
  std::unique_ptr<IWebView> FView;
  bool FBrowserVisible = true;
  String FLocationURL;
  String FPendingURL;
  TWindowManager::TTimerId FPrepareTimer = 0;
};

}  // namespace vcl
