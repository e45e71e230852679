#include "WebBrowser.h"

#include "Forms.h"
#include "Reader.h"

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
  if (FPrepareTimer) TWindowManager::Instance().KillTimer(FPrepareTimer);
  FPrepareTimer = 0;
  TWinControl::BeforeDestruction();
  FView.reset();
}

void TWebBrowser::CreateHandle() {
  TWinControl::CreateHandle();
  TCustomForm* form = GetParentForm();
  if (FView || !form || !form->NativeWindow()) return;
  FView = form->NativeWindow()->CreateWebView();
  UpdateView();
  if (!FPendingURL.empty()) {
    String url;
    url.swap(FPendingURL);
    FView->Navigate(url);
    return;
  }
  // The engine is heavy: make its view once the user shows that a lookup is coming (the
  // first key typed into the form), at idle, and never at start-up.
  TWindowManager::Instance().AddIntentListener(form, [this] {
    if (!FPrepareTimer) FPrepareTimer = TWindowManager::Instance().SetTimer(1, [this] { Prepare(); });
  });
}

void TWebBrowser::Prepare() {
  TWindowManager::Instance().KillTimer(FPrepareTimer);
  FPrepareTimer = 0;
  if (FView) FView->Prepare();
}

void TWebBrowser::DestroyHandle() {
  TWinControl::DestroyHandle();
  FView.reset();
}

void TWebBrowser::Navigate(const String& URL) {
  FLocationURL = URL;
  HandleNeeded();
  if (!FView) {
    FPendingURL = URL;
    return;
  }
  FView->Navigate(URL);
}

void TWebBrowser::SetVisible(bool v) {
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
  for (TControl* c = this; c && shown; c = c->Parent()) shown = c->TControl::Visible();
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

bool TWebBrowser::ReadProperty(const String& Name, TReader& Reader) {
  // The browser control's stored state: nothing of it is kept beyond its defaults.
  if (Name == u"ControlData") {
    Reader.ReadBinary();
    return true;
  }
  return TWinControl::ReadProperty(Name, Reader);
}

}  // namespace vcl
