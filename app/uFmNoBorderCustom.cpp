/*
 * Implements the lookup window, which has two modes kept apart by FcanSize. In compact mode the
 * name box and query button are shown. A query trims the name, percent-encodes it into the site's
 * lookup address and calls showWeb, which navigates, enlarges and maximizes the window and sets
 * FcanSize. NewLookup undoes this, putting the web view back at the bounds recorded by the
 * constructor. Because the window is frameless, WndProc sends hit tests to custom edge zones and
 * caption areas, which read FlpRect, and routes system commands through a handler that refuses
 * minimize and swaps the maximize and restore buttons.
 */
#include "app/uFmNoBorderCustom.h"

#include <string>

#include "platform/Windows.h"

namespace vcl {

// Null until the form is created; callers that reach the window from outside check it first.
TFmNoBorderCustom* FmNoBorderCustom = nullptr;

String TrimName(const String& name) {
  size_t first = 0, last = name.size();
  while (first < last && name[first] <= 32) ++first;
  while (last > first && name[last - 1] <= 32) --last;
  return name.substr(first, last - first);
}

String EncodeUriComponent(const String& text) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  const std::string utf8 = StringToUtf8(text);
  String out;
  // Reserves the worst case, in which every byte is written as three characters.
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    // The cast is unsigned, so bytes from 0x80 up compare and shift as 128 to 255. "a b" gives
    // "a%20b", and a character taking three UTF-8 bytes gives nine characters.
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '_' || b == '.' || b == '~';
    if (unreserved) {
      out.push_back(char16_t(b));
    } else {
      out.push_back(u'%');
      // High nibble first, then low nibble: byte 0x2F gives "%2F".
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 0xF]);
    }
  }
  return out;
}

TFmNoBorderCustom::TFmNoBorderCustom(TComponent* AOwner) : TForm(AOwner) {
  // Fields and handlers are published before the description is read, so reading it can bind the
  // controls and events by name. No control may be used before that point.
  PublishField(u"etwanwan", etwanwan);
  PublishField(u"btQuery", btQuery);
  PublishField(u"wb1", wb1);
  PublishField(u"imgTop", imgTop);
  PublishField(u"btnMinimize", btnMinimize);
  PublishField(u"btnMaximize", btnMaximize);
  PublishField(u"btnClose", btnClose);
  PublishField(u"lbTitle", lbTitle);
  PublishField(u"btnRestore", btnRestore);
  PublishField(u"btnNewLookup", btnNewLookup);
  PublishField(u"imgBottom", imgBottom);
  PublishField(u"imgBottomLogo", imgBottomLogo);
  PublishField(u"lbUrl", lbUrl);
  PublishField(u"tm1", tm1);
  PublishField(u"spbg", spbg);
  PublishMethod<&TFmNoBorderCustom::btQueryClick>(u"btQueryClick");
  PublishMethod<&TFmNoBorderCustom::btnCloseClick>(u"btnCloseClick");
  PublishMethod<&TFmNoBorderCustom::btnMaximizeClick>(u"btnMaximizeClick");
  PublishMethod<&TFmNoBorderCustom::btnMinimizeClick>(u"btnMinimizeClick");
  PublishMethod<&TFmNoBorderCustom::btnRestoreClick>(u"btnRestoreClick");
  PublishMethod<&TFmNoBorderCustom::btnNewLookupClick>(u"btnNewLookupClick");
  PublishMethod<&TFmNoBorderCustom::etwanwanEnter>(u"etwanwanEnter");
  PublishMethod<&TFmNoBorderCustom::etwanwanKeyDown>(u"etwanwanKeyDown");
  PublishMethod<&TFmNoBorderCustom::etwanwanKeyPress>(u"etwanwanKeyPress");
  PublishMethod<&TFmNoBorderCustom::etwanwanMouseEnter>(u"etwanwanMouseEnter");
  PublishMethod<&TFmNoBorderCustom::etwanwanMouseUp>(u"etwanwanMouseUp");
  PublishMethod<&TFmNoBorderCustom::lbUrlClick>(u"lbUrlClick");
  PublishMethod<&TFmNoBorderCustom::lbUrlMouseEnter>(u"lbUrlMouseEnter");
  PublishMethod<&TFmNoBorderCustom::lbUrlMouseLeave>(u"lbUrlMouseLeave");
  PublishMethod<&TFmNoBorderCustom::tm1Timer>(u"tm1Timer");

  // Everything below uses controls and sizes that the description has just set.
  ReadFormDescription(u"uFmNoBorderCustom.vfm");
  FlpRect = ClientRect();
  FcanSize = false;
  SetCaption(lbTitle->Caption());
  Application->SetTitle(Caption());
  // The compact size and the web view's place in it are kept so that NewLookup can restore them.
  FCompactSize = TSize{Width(), Height()};
  FCompactWebBounds = wb1->BoundsRect();
  btnNewLookup->SetHint(NewLookupHint);
  wb1->SetProgressColor(ProgressLineColor);
  // The first key typed readies the engine for the site, not only the view.
  wb1->SetWarmURL(SiteAddress + LookupPath);
  // And so does the window left idle on screen: a name pasted in its first second is looked up
  // as fast as one typed.
  wb1->SetWarmAtIdle(true);
}

// ---------------------------------------------------------------- lookup

void TFmNoBorderCustom::btQueryClick(TObject*) {
  String name = TrimName(etwanwan->Text());
  // An empty name is not queried. Focus returns to the box and a message box is shown, owned by
  // the main form or, before one exists, by this window.
  if (name.empty()) {
    etwanwan->SetFocus();
    TCustomForm* mainForm = Application->MainForm() ? Application->MainForm() : this;
    MessageBoxW(mainForm->Handle(), EmptyNameMessage, Application->Title(), MB_OK);
    return;
  }
  // Remembered so that NewLookup can offer it again, selected.
  FLastName = name;
  // For example, the name "a b" loads SiteAddress + "/g/x/#username=a%20b".
  showWeb(SiteAddress + LookupPath + EncodeUriComponent(name));
}

void TFmNoBorderCustom::showWeb(const String& _url) {
  wb1->Navigate(_url);
  wb1->SetAlign(alClient);
  wb1->SetBrowserVisible(true);
  btnNewLookup->SetVisible(true);
  btnMinimize->SetVisible(true);
  btnMaximize->SetVisible(true);
  // Centred in the work area of the monitor that shows the window; maximized there.
  const TRect browser = CenteredIn({BrowserModeWidth, BrowserModeHeight}, Monitor()->WorkareaRect());
  // The unmaximized bounds are set first, so restoring from the maximize below gives a 980 by 820
  // window centred on the monitor.
  SetBounds(browser.Left, browser.Top, BrowserModeWidth, BrowserModeHeight);
  // Browser mode begins here, before the maximize, so the edge zones and browser keys apply from
  // this point on.
  FcanSize = true;
  // This goes through WMSysCommand. Because btnMinimize is already visible, the restore button is
  // swapped in.
  btnMaximizeClick(btnMaximize);
  // The keyboard goes into the page (its keys scroll it, a screen reader reads it): the name
  // box is covered now.
  if (wb1->CanFocus()) wb1->SetFocus();
}

void TFmNoBorderCustom::NewLookup() {
  if (!FcanSize) return;
  // Restores first, so the SetBounds below applies to the normal window rather than a maximized
  // one.
  if (IsZoomed(Handle())) Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  FcanSize = false;
  btnNewLookup->SetVisible(false);
  btnMinimize->SetVisible(false);
  btnMaximize->SetVisible(false);
  btnRestore->SetVisible(false);
  wb1->SetBrowserVisible(false);
  wb1->SetAlign(alNone);
  // The web view goes back to the place recorded by the constructor and no longer fills the
  // client.
  wb1->SetBoundsRect(FCompactWebBounds);
  // Back on the monitor the browser window was on, wholly inside its work area.
  const TRect area = Monitor()->WorkareaRect();
  const TRect compact = KeptInside(CenteredIn(FCompactSize, area), area);
  SetBounds(compact.Left, compact.Top, FCompactSize.cx, FCompactSize.cy);
  // Kept current for the compact size, as Resizing does.
  FlpRect = ClientRect();
  etwanwan->SetFocus();
  // The last name comes back selected, so typing replaces it. With no earlier lookup, an empty box
  // shows its tip.
  if (!FLastName.empty()) {
    etwanwan->SetShowingTip(false);
    etwanwan->SetText(FLastName);
    etwanwan->SelectAll();
  } else if (etwanwan->Text().empty()) {
    RestoreTip();
  }
}

void TFmNoBorderCustom::btnNewLookupClick(TObject*) { NewLookup(); }

void TFmNoBorderCustom::KeyDown(Word& Key, TShiftState Shift) {
  TForm::KeyDown(Key, Shift);
  // The base class runs first, and a key it set to 0 is left alone. Browser keys act only in
  // browser mode, and a key that is used is zeroed so nothing else acts on it.
  if (Key != 0 && FcanSize && BrowserKey(Key, Shift)) Key = 0;
}

bool TFmNoBorderCustom::BrowserKey(Word Key, TShiftState Shift) {
  const bool ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt), shift = Shift.Contains(ssShift);
  // F5, the refresh key and Ctrl+R reload normally. Ctrl with any refresh key other than R, or
  // Ctrl+Shift+R, reloads from the network: Ctrl+F5 and Ctrl+Shift+R bypass, while Ctrl+R does
  // not.
  if (Key == VK_F5 || Key == VK_BROWSER_REFRESH || (ctrl && !alt && Key == 'R')) {
    if (ctrl && (Key != 'R' || shift))
      wb1->RefreshFromNetwork();
    else
      wb1->Refresh();
  } else if (Key == VK_BROWSER_BACK || (alt && !ctrl && Key == VK_LEFT)) {
    // Alt+Left goes back and Alt+Right goes forward; Ctrl+Alt is excluded.
    wb1->GoBack();
  } else if (Key == VK_BROWSER_FORWARD || (alt && !ctrl && Key == VK_RIGHT)) {
    wb1->GoForward();
  } else if (ctrl && !alt && (Key == VK_OEM_PLUS || Key == VK_ADD)) {
    // Ctrl with plus or minus on either keyboard zooms, and Ctrl+0 resets the zoom to 1.0.
    wb1->ZoomIn();
  } else if (ctrl && !alt && (Key == VK_OEM_MINUS || Key == VK_SUBTRACT)) {
    wb1->ZoomOut();
  } else if (ctrl && !alt && (Key == '0' || Key == VK_NUMPAD0)) {
    wb1->SetZoom(1.0);
  } else if (Key == VK_BROWSER_STOP || (Key == VK_ESCAPE && wb1->Busy())) {
    // Escape stops a load; with none in progress it is the page's own key.
    wb1->Stop();
  } else if (ctrl && !alt && !shift && Key == 'L') {
    // Ctrl+L without Shift returns to the compact window.
    NewLookup();
  } else {
    return false;
  }
  return true;
}

// Opens the site's home address with the desktop's handler, not in the web view.
void TFmNoBorderCustom::lbUrlClick(TObject*) { ShellExecuteW(nullptr, u"open", SiteAddress, u"", u"", SW_SHOW); }

void TFmNoBorderCustom::lbUrlMouseEnter(TObject*) { lbUrl->Font()->SetColor(clWhite); }

void TFmNoBorderCustom::lbUrlMouseLeave(TObject*) { lbUrl->Font()->SetColor(15785678); }

// ---------------------------------------------------------------- name box rules

void TFmNoBorderCustom::RestoreTip() { etwanwan->SetShowingTip(true); }

void TFmNoBorderCustom::etwanwanKeyDown(TObject*, Word& Key, TShiftState) {
  // Enter queries as the button does.
  if (Key == VK_RETURN) {
    btQueryClick(btQuery);
    return;
  }
  const String text = etwanwan->Text();
  const bool backOrDelete = Key == VK_BACK || Key == VK_DELETE;
  // A key that would empty the box is swallowed, and the tip returns instead. This happens for
  // Back or Delete with the whole text selected, Back after the only character, or Delete before
  // it. For example, the text "a" with the caret at 1 and Back pressed.
  if ((backOrDelete && etwanwan->SelText() == text) ||
      (Key == VK_BACK && text.size() == 1 && etwanwan->SelStart() > 0) ||
      (Key == VK_DELETE && text.size() == 1 && etwanwan->SelStart() == 0)) {
    Key = 0;
    RestoreTip();
    return;
  }
  // These keys are swallowed and leave tip mode as it is.
  if (Key == VK_CONTROL || Key == VK_MENU || Key == VK_ESCAPE || Key == VK_INSERT || Key == VK_LWIN) {
    Key = 0;
    return;
  }
  // Any other key leaves tip mode before its character arrives.
  if (etwanwan->ShowingTip()) etwanwan->SetShowingTip(false);
}

void TFmNoBorderCustom::etwanwanKeyPress(TObject*, Char& Key) {
  // Back also arrives as a character, so the same emptying test stops it being applied. Delete
  // produces no character, so only Back is checked.
  if (Key != VK_BACK) return;
  const String text = etwanwan->Text();
  if (etwanwan->SelText() == text || (text.size() == 1 && etwanwan->SelStart() > 0)) {
    Key = 0;
    RestoreTip();
  }
}

void TFmNoBorderCustom::etwanwanMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  // An empty box keeps its caret at the start with nothing selected, wherever it was clicked.
  if (etwanwan->Text().empty() && (etwanwan->SelStart() != 0 || etwanwan->SelLength() != 0)) {
    etwanwan->SetSelLength(0);
    etwanwan->SetSelStart(0);
  }
}

void TFmNoBorderCustom::etwanwanEnter(TObject*) {
  if (etwanwan->Text().empty()) RestoreTip();
}

void TFmNoBorderCustom::etwanwanMouseEnter(TObject*) {
  if (etwanwan->Text().empty()) RestoreTip();
}

void TFmNoBorderCustom::tm1Timer(TObject*) {
  // The timer disables itself on its first tick, so it fires once per enabling.
  tm1->SetEnabled(false);
  if (etwanwan->Text().empty()) RestoreTip();
}

// ---------------------------------------------------------------- window buttons and frame

void TFmNoBorderCustom::btnCloseClick(TObject*) {
  // When shown modally, the window ends its modal loop with mrCancel instead of closing.
  if (FormState().Contains(fsModal)) {
    SetModalResult(mrCancel);
    return;
  }
  Close();
}

void TFmNoBorderCustom::btnMinimizeClick(TObject*) { MinimizeWindow(); }

void TFmNoBorderCustom::MinimizeWindow() { SetWindowState(wsMinimized); }

void TFmNoBorderCustom::btnMaximizeClick(TObject*) { Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }

void TFmNoBorderCustom::btnRestoreClick(TObject*) { Perform(WM_SYSCOMMAND, SC_RESTORE, 0); }

void TFmNoBorderCustom::Resizing(TWindowState State) {
  TForm::Resizing(State);
  // The edge zones in WMNCHitTest read FlpRect, so it follows every size change.
  FlpRect = ClientRect();
}

void TFmNoBorderCustom::WndProc(TMessage& Message) {
  // Hit tests and system commands go to the window's own handlers; every other message goes to the
  // base class.
  switch (Message.Msg) {
    case WM_NCHITTEST:
      WMNCHitTest(TWMNCHitTest{Message});
      return;
    case WM_SYSCOMMAND:
      WMSysCommand(TWMSysCommand{Message});
      return;
    default:
      TForm::WndProc(Message);
  }
}

void TFmNoBorderCustom::WMNCHitTest(TWMNCHitTest Message) {
  const TPoint p = ScreenToClient(Message.Pos());
  // A maximized window has no edges to drag: there the zones give way to what lies under them
  // (the close button in the screen's corner, the title bar along the top).
  if (FcanSize && !IsZoomed(Handle())) {
    // The zones reach w = 5 pixels either side of each client edge. For example, with client
    // (0,0,980,820) the right edge zone spans x 975 to 985 and y 5 to 815, and each corner is a 10
    // by 10 square. PtInRect excludes the right and bottom, so the zones do not overlap.
    constexpr int w = 5;
    const int L = FlpRect.Left, T = FlpRect.Top, R = FlpRect.Right, B = FlpRect.Bottom;
    const struct {
      TRect Zone;
      LRESULT Code;
    } zones[] = {
        {Rect(R - w, T + w, R + w, B - w), HTRIGHT},      {Rect(L - w, T + w, L + w, B - w), HTLEFT},
        {Rect(L + w, T - w, R - w, T + w), HTTOP},        {Rect(L + w, B - w, R - w, B + w), HTBOTTOM},
        {Rect(L - w, T - w, L + w, T + w), HTTOPLEFT},    {Rect(R - w, B - w, R + w, B + w), HTBOTTOMRIGHT},
        {Rect(L - w, B - w, L + w, B + w), HTBOTTOMLEFT}, {Rect(R - w, T - w, R + w, T + w), HTTOPRIGHT},
    };
    for (const auto& z : zones) {
      if (PtInRect(z.Zone, p)) {
        Message.Result() = z.Code;
        return;
      }
    }
  }
  // Outside the zones, the control under the point decides whether the window is dragged from
  // there; otherwise the base class answers.
  TControl* control = ControlAtPos(p, true, false, false);
  bool handled = false;
  CaptionHitTest(control, Message.M, handled);
  if (!handled) TForm::WndProc(Message.M);
}

void TFmNoBorderCustom::CaptionHitTest(TControl* AControl, TMessage& Message, bool& Handled) {
  // The form itself, empty space, the top and bottom images, the title label and the background
  // shape all count as caption, so dragging them moves the window. The method is virtual, so a
  // subclass can claim more.
  if (!AControl || AControl == this || AControl == imgTop || AControl == imgBottom || AControl == lbTitle ||
      AControl == spbg) {
    Message.Result = HTCAPTION;
    Handled = true;
  }
}

void TFmNoBorderCustom::WMSysCommand(TWMSysCommand Message) {
  // The system's own minimize is refused; only the minimize button minimizes.
  if (Message.CmdType() == SC_MINIMIZE) {
    Message.Result() = 0;
    return;
  }
  // The base class carries out the command first, so the buttons below reflect the new state.
  TForm::WndProc(Message.M);
  // Maximize and restore are swapped only in browser mode, where the minimize button is visible.
  if (btnMinimize->Visible()) {
    if (IsZoomed(Handle())) {
      btnRestore->SetVisible(true);
      btnMaximize->SetVisible(false);
    } else {
      btnRestore->SetVisible(false);
      btnMaximize->SetVisible(true);
    }
  }
}

}  // namespace vcl
