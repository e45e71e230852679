// The hint edit box: a single-line edit with a tip text that stands in the empty box in a font
// of its own, a flat one-pixel frame in the non-client area that changes colour while the box
// is hovered or focused, and a digits-only switch.
#pragma once

#include "platform/Graphics.h"
#include "platform/StdCtrls.h"

namespace vcl {

// Terms used below: the window text is what the edit window really holds (TControl's text);
// the control's font is the platform's font object of the control, which only ever receives
// copies of FTextFont or FTipFont; tip mode is FShowingTip, the tip standing in the window.
class TFsCustomEdit : public TCustomEdit {
 public:
  explicit TFsCustomEdit(TComponent* AOwner);
  ~TFsCustomEdit() override;

  // Tip mode. Writing True (with ShowTip on and no pre-edit being composed in the box) puts
  // the tip in the window in the tip font, the password character put aside; writing False
  // empties the window and brings back the text font and the password character. A pre-edit
  // that starts in tip mode ends it.
  bool ShowingTip() const { return FShowingTip; }
  void SetShowingTip(bool Value);

  // Empty while the tip shows; otherwise the window text (TControl's Text reads and writes the
  // window text itself).
  String Text() const override;
  void SetText(const String& Value) override;
  // Text is stored in a form description only while the tip is not showing.
  bool IsTextStored() const { return !FShowingTip; }

  TFont* TipFont() const { return FTipFont; }
  void SetTipFont(TFont* Value) { FTipFont->Assign(Value); }
  // The font of the text outside tip mode (not the control's own font object).
  TFont* Font() const override { return FTextFont; }
  void SetFont(TFont* Value) override { FTextFont->Assign(Value); }
  bool ShowTip() const { return FShowTip; }
  void SetShowTip(bool Value);
  const String& Tip() const { return FTip; }
  void SetTip(const String& Value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  TColor BorderColorHover() const { return FBorderColorHover; }
  void SetBorderColorHover(TColor Value);
  bool NumberOnly() const { return FNumberOnly; }
  void SetNumberOnly(bool Value);

  // The colour the frame is painted in now.
  TColor BorderColorUsing() const { return FBorderColorUsing; }

  // Picks the frame colour for the state and, when it differs from the one in use, repaints
  // the frame.
  virtual void UpdateBorderColor(bool MouseIn, bool IsFocused);

  void Loaded() override;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void DoEnter() override;
  // The tip is never the text: in tip mode an assistive tool reads an empty box, named by the
  // tip unless the form names it; text put in through it ends tip mode as typing does.
  String AccessibleText() const override;
  void AccessibleSelection(int& Anchor, int& Caret) const override;
  bool AccessibleSetSelection(int Anchor, int Caret) override;
  bool AccessibleReplace(int From, int To, const String& Text) override;
  void DoExit() override;

 private:
  void WMNCCalcSize(TMessage& Message);
  void WMNCPaint(TMessage& Message);
  void CMMouseEnter(TMessage& Message);
  void CMMouseLeave(TMessage& Message);
  void TipFontChanged(TObject* Sender);
  void TextFontChanged(TObject* Sender);
  // The window text, as the platform's text read gives it.
  String WindowText() const { return TCustomEdit::Text(); }
  void SetWindowText(const String& Value) { TCustomEdit::SetText(Value); }
  void SetControlFont(TFont* Value) { TCustomEdit::SetFont(Value); }

  TColor FBorderColorHover;
  TColor FBorderColor;
  int FBorderWidth;
  bool FNumberOnly = false;
  String FTip;
  TFont* FTipFont;
  TFont* FTextFont;
  bool FShowingTip = false;
  bool FShowTip = false;
  Char FOriginPasswordChar = 0;

 protected:
  bool FMouseIn = false;
  TColor FBorderColorUsing;
};

// Publishes the box's properties, readable from a form description in this order: TipFont,
// Font, ShowTip, Tip, BorderColor, BorderColorHover, NumberOnly, then the edit's own.
class TFsEdit : public TFsCustomEdit {
 public:
  using TFsCustomEdit::TFsCustomEdit;

  bool ReadProperty(const String& Name, TReader& Reader) override;
  TPersistent* GetSubObject(const String& Name) override;
};

}  // namespace vcl
