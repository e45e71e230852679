// The lookup window: a frameless window with its own title bar, bottom bar and buttons, a name
// box and a query button; a lookup turns it into a large browser window.
#pragma once

#include "kit/FSEdit.h"
#include "kit/FSStdCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WebBrowser.h"

namespace vcl {

// The build states the site (the CMake cache variable VELBROOK_SITE_ADDRESS).
#ifndef VELBROOK_SITE_ADDRESS
#error "VELBROOK_SITE_ADDRESS is set by the build"
#endif

// The maker's site: an HTTP address without a trailing slash.
inline const String SiteAddress = Utf8ToString(VELBROOK_SITE_ADDRESS);
// What follows the site address in a lookup; the name goes into the fragment.
inline const String LookupPath = u"/g/x/#username=";
inline const String EmptyNameMessage = u"请先输入要查询的旺旺名";
inline const String NewLookupHint = u"新查询 (Ctrl+L)";
constexpr int BrowserModeWidth = 980;
constexpr int BrowserModeHeight = 820;

// The name with every code unit of value 32 or less removed from both ends.
String TrimName(const String& name);

// The text as a URI component: its UTF-8 bytes, each byte other than the unreserved A-Z a-z 0-9
// - _ . ~ written as %XX (upper-case hex). A lone surrogate, which has no UTF-8 form, becomes
// U+FFFD. A page's decodeURIComponent of the result gives back the text.
String EncodeUriComponent(const String& text);

class TFmNoBorderCustom : public TForm {
 public:  // the form's controls, bound by name when the form description is read
  TFsEdit* etwanwan = nullptr;
  TFsImageButton* btQuery = nullptr;
  TWebBrowser* wb1 = nullptr;
  TImage* imgTop = nullptr;
  TFsImageButton* btnMinimize = nullptr;
  TFsImageButton* btnMaximize = nullptr;
  TFsImageButton* btnClose = nullptr;
  TLabel* lbTitle = nullptr;
  TFsImageButton* btnRestore = nullptr;
  TFsImageButton* btnNewLookup = nullptr;
  TImage* imgBottom = nullptr;
  TImage* imgBottomLogo = nullptr;
  TLabel* lbUrl = nullptr;
  TTimer* tm1 = nullptr;
  TShape* spbg = nullptr;

 protected:
  TRect FlpRect;
  bool FcanSize = false;

 public:
  explicit TFmNoBorderCustom(TComponent* AOwner);

  void showWeb(const String& _url);
  void MinimizeWindow();
  // Brings back the compact window as it started, the name box focused with the last name
  // looked up selected; the web view stays alive, hidden. Nothing in compact mode.
  void NewLookup();
  // True while the window is the browser (after a lookup, until a new lookup begins).
  bool BrowserMode() const { return FcanSize; }
  // The colour of the progress line under the title bar.
  static constexpr TColor ProgressLineColor = 16770171;

  // Event handlers, bound by name by the form description.
  void btQueryClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnMaximizeClick(TObject* Sender);
  void btnMinimizeClick(TObject* Sender);
  void btnRestoreClick(TObject* Sender);
  void btnNewLookupClick(TObject* Sender);
  void etwanwanEnter(TObject* Sender);
  void etwanwanKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void etwanwanKeyPress(TObject* Sender, Char& Key);
  void etwanwanMouseEnter(TObject* Sender);
  void etwanwanMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void lbUrlClick(TObject* Sender);
  void lbUrlMouseEnter(TObject* Sender);
  void lbUrlMouseLeave(TObject* Sender);
  void tm1Timer(TObject* Sender);

  void WndProc(TMessage& Message) override;

  // Read access for tests and tools.
  const TRect& LastClientRect() const { return FlpRect; }
  bool CanSize() const { return FcanSize; }

 protected:
  void Resizing(TWindowState State) override;
  // Browser keys, whatever has the focus in the window (the form previews every key).
  void KeyDown(Word& Key, TShiftState Shift) override;
  // Decides whether a point over AControl (or over no control) counts as caption.
  virtual void CaptionHitTest(TControl* AControl, TMessage& Message, bool& Handled);

 private:
  void WMNCHitTest(TWMNCHitTest Message);
  void WMSysCommand(TWMSysCommand Message);
  // Puts the name box back into tip mode.
  void RestoreTip();
  // Carries out a browser key; false when the key means nothing to the browser.
  bool BrowserKey(Word Key, TShiftState Shift);

  // The compact window's size, the web browser's place in it and the last name looked up.
  TSize FCompactSize;
  TRect FCompactWebBounds;
  String FLastName;
};

extern TFmNoBorderCustom* FmNoBorderCustom;

}  // namespace vcl
