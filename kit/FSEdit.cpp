/*
 * Keeps a tip edit box in one of two modes. In tip mode the window holds the tip in the tip font,
 * with no password character. Otherwise it holds the user's text in the text font. Pointer, focus,
 * pre-edit and assistive edits switch between the modes, and the pointer and focus also choose the
 * frame colour. A frame FBorderWidth wide is cut from the non-client area and painted there.
 * TFsEdit routes form properties through the same setters, so loading follows the same rules.
 */
#include "kit/FSEdit.h"

#include "platform/Gdi.h"
#include "platform/Reader.h"
#include "platform/Scope.h"
#include "platform/Windows.h"

namespace vcl {

// ---------------------------------------------------------------- TFsCustomEdit

TFsCustomEdit::TFsCustomEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  SetParentCtl3D(false);
  SetCtl3D(true);
  FBorderWidth = 1;
  FBorderColorHover = RGB(123, 228, 255);
  FBorderColor = RGB(78, 160, 209);
  // Starting equal to FBorderColor, the first UpdateBorderColor for an idle, unfocused box finds
  // nothing to repaint.
  FBorderColorUsing = FBorderColor;
  FTipFont = new TFont();
  FTipFont->SetColor(clGrayText);
  FTipFont->OnChange = MakeMethod<&TFsCustomEdit::TipFontChanged>(this);
  FTextFont = new TFont();
  FTextFont->OnChange = MakeMethod<&TFsCustomEdit::TextFontChanged>(this);
  // The control's font begins as the text font because a new box starts out of tip mode.
  SetControlFont(FTextFont);
}

TFsCustomEdit::~TFsCustomEdit() {
  FreeAndNil(FTipFont);
  FreeAndNil(FTextFont);
}

// ---- tip mode and text

void TFsCustomEdit::SetShowingTip(bool Value) {
  if (Value == FShowingTip) return;
  if (Value) {
    // While the input method composes in the box, its pre-edit is the box's content: the tip
    // never stands beside it, whatever asks for it (the pointer, the focus, a rule of the form).
    if (!FShowTip || !PreeditText().empty()) return;
    FShowingTip = true;
    // The password character is put aside so that the tip reads as plain text; leaving tip mode
    // restores this saved value.
    FOriginPasswordChar = PasswordChar();
    SetPasswordChar(0);
    SetWindowText(FTip);
    SetControlFont(FTipFont);
  } else {
    FShowingTip = false;
    SetPasswordChar(FOriginPasswordChar);
    // Leaving tip mode always empties the window, so a caller that wants text there writes it
    // afterwards, as SetText does.
    SetWindowText(String());
    SetControlFont(FTextFont);
  }
}

String TFsCustomEdit::Text() const { return FShowingTip ? String() : WindowText(); }

String TFsCustomEdit::AccessibleText() const { return FShowingTip ? String() : TCustomEdit::AccessibleText(); }

void TFsCustomEdit::AccessibleSelection(int& Anchor, int& Caret) const {
  if (FShowingTip) {
    Anchor = Caret = 0;
    return;
  }
  TCustomEdit::AccessibleSelection(Anchor, Caret);
}

bool TFsCustomEdit::AccessibleSetSelection(int Anchor, int Caret) {
  // An empty box has only the caret at 0, so that is the only selection accepted in tip mode.
  if (FShowingTip) return Anchor == 0 && Caret == 0;
  return TCustomEdit::AccessibleSetSelection(Anchor, Caret);
}

bool TFsCustomEdit::AccessibleReplace(int From, int To, const String& Text) {
  if (FShowingTip) {
    if (Text.empty()) return true;
    SetShowingTip(false);
    // The window was just emptied, so any range collapses to 0..0. For example, replacing 2..5
    // with "a" puts "a" at 0.
    From = To = 0;
  }
  if (!TCustomEdit::AccessibleReplace(From, To, Text)) return false;
  // A replace that leaves the window empty brings the tip back, which SetShowingTip allows only
  // while ShowTip is on.
  if (WindowText().empty()) SetShowingTip(true);
  return true;
}

void TFsCustomEdit::SetText(const String& Value) {
  // SetShowingTip(true) may refuse during a pre-edit; tip mode then stays off and the window
  // receives Value, which is empty.
  SetShowingTip(FShowTip && Value.empty());
  if (!FShowingTip) SetWindowText(Value);
}

void TFsCustomEdit::Loaded() {
  TCustomEdit::Loaded();
  // The password character is read only after loading, once the form has set it, so that tip mode
  // saves the real one.
  FOriginPasswordChar = PasswordChar();
  SetShowingTip(WindowText().empty());
}

void TFsCustomEdit::SetShowTip(bool Value) {
  if (Value == FShowTip) return;
  FShowTip = Value;
  // While loading, the decision waits for Loaded, which judges by the loaded window text.
  if (FComponentState.Contains(csLoading)) return;
  if (!Value)
    SetShowingTip(false);
  else if (WindowText().empty())
    SetShowingTip(true);
}

void TFsCustomEdit::SetTip(const String& Value) {
  FTip = Value;
  if (FShowingTip) SetWindowText(FTip);
}

void TFsCustomEdit::TipFontChanged(TObject*) {
  // Only the font in use is copied to the control; the other one waits until the mode changes.
  if (FShowingTip) SetControlFont(FTipFont);
}

void TFsCustomEdit::TextFontChanged(TObject*) {
  if (!FShowingTip) SetControlFont(FTextFont);
}

// ---- digits only

void TFsCustomEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  if (FNumberOnly)
    Params.Style |= ES_NUMBER;
  else
    Params.Style &= ~ES_NUMBER;
}

void TFsCustomEdit::SetNumberOnly(bool Value) {
  FNumberOnly = Value;
  // Without a window, CreateParams applies FNumberOnly when the window is created.
  if (!HandleAllocated()) return;
  LongInt style = GetWindowLongW(Handle(), GWL_STYLE);
  SetWindowLongW(Handle(), GWL_STYLE, Value ? style | LongInt(ES_NUMBER) : style & ~LongInt(ES_NUMBER));
}

// ---- frame

void TFsCustomEdit::SetBorderColor(TColor Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  Invalidate();
}

void TFsCustomEdit::SetBorderColorHover(TColor Value) {
  if (Value == FBorderColorHover) return;
  FBorderColorHover = Value;
  Invalidate();
}

void TFsCustomEdit::UpdateBorderColor(bool MouseIn, bool IsFocused) {
  TColor color = MouseIn || IsFocused ? FBorderColorHover : FBorderColor;
  if (color == FBorderColorUsing) return;
  FBorderColorUsing = color;
  TRect r = ClientRect();
  // RDW_FRAME also invalidates the non-client area, where WMNCPaint draws the frame.
  RedrawWindow(Handle(), &r, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void TFsCustomEdit::WMNCCalcSize(TMessage& Message) {
  TRect& r = TWMNCCalcSize{Message}.Rect();
  // Each side shrinks by FBorderWidth. For example, a 100x24 window gets a 98x22 client area when
  // the width is 1.
  r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  Message.Result = 0;
}

void TFsCustomEdit::WMNCPaint(TMessage& Message) {
  // A window DC covers the non-client area as well, so the frame can be drawn at (0, 0).
  TWindowDC dc(Handle());
  TGdiObject brush(CreateSolidBrush(ColorToRGB(FBorderColorUsing)));
  FrameRect(dc.Handle(), Rect(0, 0, Width(), Height()), brush.Handle());
  Message.Result = 0;
}

// ---- mouse and focus

void TFsCustomEdit::CMMouseEnter(TMessage& Message) {
  FMouseIn = true;
  // Tip mode ends before the base handler runs, so user handlers see the real, empty text.
  SetShowingTip(false);
  TControlLifeGuard self(this);  // the user's handler may free the box
  TCustomEdit::WndProc(Message);
  if (!self.Alive()) return;
  UpdateBorderColor(FMouseIn, Focused());
}

void TFsCustomEdit::CMMouseLeave(TMessage& Message) {
  FMouseIn = false;
  // The tip returns whenever the window is empty, whatever the focus.
  if (WindowText().empty()) SetShowingTip(true);
  TControlLifeGuard self(this);
  TCustomEdit::WndProc(Message);
  if (!self.Alive()) return;
  UpdateBorderColor(FMouseIn, Focused());
}

void TFsCustomEdit::DoEnter() {
  TControlLifeGuard self(this);
  // The base handler runs first; the guard catches a user OnEnter that frees the box.
  TCustomEdit::DoEnter();
  if (!self.Alive()) return;
  SetShowingTip(false);
  // True is passed because the box holds the focus.
  UpdateBorderColor(FMouseIn, true);
}

void TFsCustomEdit::DoExit() {
  TControlLifeGuard self(this);
  TCustomEdit::DoExit();
  if (!self.Alive()) return;
  if (WindowText().empty()) SetShowingTip(true);
  UpdateBorderColor(FMouseIn, false);
}

void TFsCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      WMNCCalcSize(Message);
      return;
    case WM_NCPAINT:
      WMNCPaint(Message);
      return;
    case CM_MOUSEENTER:
      CMMouseEnter(Message);
      return;
    case CM_MOUSELEAVE:
      CMMouseLeave(Message);
      return;
    case CM_IMEPREEDIT:
      // A composition that starts in tip mode takes the tip's place.
      if (FShowingTip && !reinterpret_cast<const TImePreedit*>(Message.LParam)->Text.empty()) SetShowingTip(false);
      TCustomEdit::WndProc(Message);
      return;
    default:
      TCustomEdit::WndProc(Message);
  }
}

// ---------------------------------------------------------------- TFsEdit

bool TFsEdit::ReadProperty(const String& Name, TReader& Reader) {
  // Each property goes through its setter, so tip mode and the window style follow the loaded
  // values; true means the name was consumed.
  if (Name == u"ShowTip")
    SetShowTip(Reader.ReadBoolean());
  else if (Name == u"Tip")
    SetTip(Reader.ReadString());
  else if (Name == u"BorderColor")
    SetBorderColor(Reader.ReadColor());
  else if (Name == u"BorderColorHover")
    SetBorderColorHover(Reader.ReadColor());
  else if (Name == u"NumberOnly")
    SetNumberOnly(Reader.ReadBoolean());
  else if (Name == u"Text")
    SetText(Reader.ReadString());
  else
    return TFsCustomEdit::ReadProperty(Name, Reader);
  return true;
}

TPersistent* TFsEdit::GetSubObject(const String& Name) {
  if (Name == u"TipFont") return TipFont();
  // Form font properties land in FTextFont and reach the control only through TextFontChanged.
  if (Name == u"Font") return Font();
  return TFsCustomEdit::GetSubObject(Name);
}

}  // namespace vcl
