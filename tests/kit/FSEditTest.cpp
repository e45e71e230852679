// The hint edit box: tip mode, the password character around it, the frame colours on the
// surface, the digits-only switch and form reading, driven through the headless backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/FSEdit.h"
#include "platform/FormReader.h"
#include "platform/PlatformClasses.h"
#include "platform/Windows.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

const String kTip = u"输入旺旺名称";
constexpr TColor kIdle = 0xD1A04E;   // RGB(78, 160, 209)
constexpr TColor kHover = 0xFFE47B;  // RGB(123, 228, 255)

// Counts what the box paints and records the tip mode its events see.
class TProbeEdit : public TFsEdit {
 public:
  using TFsEdit::TFsEdit;
  int FramePaints = 0;
  int ClientPaints = 0;
  std::vector<std::string> Seen;

  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_NCPAINT) ++FramePaints;
    if (Message.Msg == WM_PAINT) ++ClientPaints;
    TFsEdit::WndProc(Message);
  }
  void Enter(TObject*) { Seen.push_back(ShowingTip() ? "enter:tip" : "enter:text"); }
  void MouseIn(TObject*) { Seen.push_back(ShowingTip() ? "mouse:tip" : "mouse:text"); }
};

// The lookup window's name box: 169 x 21 at (72, 82), tip on, with another edit before it in
// tab order so that the box starts without the focus.
class FsEdit : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    form->SetBounds(100, 100, 381, 179);
    other = new TEdit(form);
    other->SetBounds(10, 150, 50, 21);
    other->SetParent(form);
    box = new TProbeEdit(form);
    box->SetBounds(72, 82, 169, 21);
    box->SetParent(form);
    box->SetTip(kTip);
    box->SetShowTip(true);
    ShowForm();
    ASSERT_TRUE(other->Focused());
  }

 public:  // for the table's events
  String WindowText() const { return box->TCustomEdit::Text(); }
  // The control's own font (the one the window shows its text in).
  TColor ShownFontColor() const { return box->TCustomEdit::Font()->Color(); }
  void MouseIn() { window->MouseMove(100, 90); }
  void MouseOut() { window->MouseMove(5, 5); }
  TColor Frame() const { return window->Pixel(72, 82); }

  TEdit* other = nullptr;
  TProbeEdit* box = nullptr;
};

TEST_F(FsEdit, TipModeTransitions) {
  enum TStart { tipMode, textShown, filled };
  struct Case {
    const char* name;
    TStart start;
    std::function<void(FsEdit&)> event;
    bool wantTip;
    const char16_t* wantWindow;
  };
  const Case cases[] = {
      {"mouse leaves an empty box", textShown, [](FsEdit& t) { t.MouseIn(), t.MouseOut(); }, true, kTip.c_str()},
      {"focus leaves an empty box", textShown, [](FsEdit& t) { t.box->SetFocus(), t.other->SetFocus(); }, true,
       kTip.c_str()},
      {"Text := empty", filled, [](FsEdit& t) { t.box->SetText(u""); }, true, kTip.c_str()},
      {"ShowingTip := True", filled, [](FsEdit& t) { t.box->SetShowingTip(true); }, true, kTip.c_str()},
      {"ShowTip becomes True", textShown, [](FsEdit& t) { t.box->SetShowTip(false), t.box->SetShowTip(true); }, true,
       kTip.c_str()},
      {"mouse leaves a filled box", filled, [](FsEdit& t) { t.MouseIn(), t.MouseOut(); }, false, u"abc"},
      {"focus leaves a filled box", filled, [](FsEdit& t) { t.box->SetFocus(), t.other->SetFocus(); }, false, u"abc"},
      {"mouse enters", tipMode, [](FsEdit& t) { t.MouseIn(); }, false, u""},
      {"focus enters", tipMode, [](FsEdit& t) { t.box->SetFocus(); }, false, u""},
      {"Text := a value", tipMode, [](FsEdit& t) { t.box->SetText(u"abc"); }, false, u"abc"},
      {"ShowTip becomes False", tipMode, [](FsEdit& t) { t.box->SetShowTip(false); }, false, u""},
      {"ShowingTip := False", tipMode, [](FsEdit& t) { t.box->SetShowingTip(false); }, false, u""},
      {"ShowingTip := False when not in tip mode", textShown, [](FsEdit& t) { t.box->SetShowingTip(false); }, false,
       u""},
      {"without ShowTip, ShowingTip := True is ignored", textShown,
       [](FsEdit& t) { t.box->SetShowTip(false), t.box->SetShowingTip(true); }, false, u""},
      {"without ShowTip, Text := empty leaves the window empty", filled,
       [](FsEdit& t) { t.box->SetShowTip(false), t.box->SetText(u""); }, false, u""},
  };
  for (const Case& c : cases) {
    // A fresh start: no focus, pointer outside, ShowTip on.
    other->SetFocus();
    MouseOut();
    box->SetShowTip(true);
    box->SetShowingTip(c.start == tipMode);
    if (c.start == filled) box->SetText(u"abc");
    ASSERT_EQ(box->ShowingTip(), c.start == tipMode) << c.name;

    c.event(*this);
    EXPECT_EQ(box->ShowingTip(), c.wantTip) << c.name;
    EXPECT_EQ(WindowText(), String(c.wantWindow)) << c.name;
    EXPECT_EQ(box->Text(), c.wantTip ? String() : String(c.wantWindow)) << c.name;
    EXPECT_EQ(ShownFontColor(), c.wantTip ? clGrayText : clWindowText) << c.name;
  }
}

TEST_F(FsEdit, TipIsShownUnmaskedAndThePasswordCharComesBack) {
  box->SetShowingTip(false);
  box->SetPasswordChar(u'*');
  box->SetShowingTip(true);
  EXPECT_EQ(box->PasswordChar(), 0);
  EXPECT_EQ(WindowText(), kTip);
  box->SetPasswordChar(u'#');  // written during tip mode: the remembered one wins
  box->SetText(u"secret");
  EXPECT_EQ(box->PasswordChar(), u'*');
  EXPECT_EQ(WindowText(), u"secret");

  // An empty tip: the window is empty, still in the tip font, unmasked, and Text reads empty.
  box->SetTip(u"");
  box->SetText(u"");
  EXPECT_TRUE(box->ShowingTip());
  EXPECT_EQ(WindowText(), u"");
  EXPECT_EQ(box->PasswordChar(), 0);
  EXPECT_EQ(ShownFontColor(), clGrayText);
}

TEST_F(FsEdit, MouseLeavingAFocusedEmptyBoxBringsTheTipIntoIt) {
  box->SetFocus();
  EXPECT_FALSE(box->ShowingTip());
  MouseIn();
  MouseOut();
  EXPECT_TRUE(box->Focused());
  EXPECT_TRUE(box->ShowingTip());
  // Typing now goes into the window beside the tip; Text still reads empty.
  window->Type(u"x");
  EXPECT_EQ(WindowText(), u"x" + kTip);
  EXPECT_EQ(box->Text(), u"");
  // The next mouse entry empties the window.
  MouseIn();
  EXPECT_FALSE(box->ShowingTip());
  EXPECT_EQ(WindowText(), u"");
}

TEST_F(FsEdit, EventsSeeTipModeOnEitherSideOfTheBoxsOwnHandling) {
  box->OnEnter = MakeMethod<&TProbeEdit::Enter>(box);
  box->OnMouseEnter = MakeMethod<&TProbeEdit::MouseIn>(box);
  box->SetFocus();  // OnEnter runs while the tip still shows
  box->SetShowingTip(true);
  MouseIn();  // OnMouseEnter runs after tip mode has ended
  EXPECT_EQ(box->Seen, (std::vector<std::string>{"enter:tip", "mouse:text"}));
}

TEST_F(FsEdit, FontsGoToTheControlOnlyForTheModeInUse) {
  ASSERT_TRUE(box->ShowingTip());
  box->TipFont()->SetColor(clPurple);
  EXPECT_EQ(ShownFontColor(), clPurple);
  box->Font()->SetColor(clRed);  // stored, shows at the next switch
  EXPECT_EQ(ShownFontColor(), clPurple);
  box->SetText(u"abc");
  EXPECT_EQ(ShownFontColor(), clRed);
  TFont bigger;
  bigger.SetHeight(-20);
  box->SetFont(&bigger);  // a copy, not the object
  EXPECT_EQ(box->TCustomEdit::Font()->Height(), -20);
  EXPECT_NE(box->Font(), &bigger);
}

// Code that knows only a control (the form reader, accessibility, the window's own helpers)
// reaches the box's Text and Font, not the window text and the font object underneath.
TEST_F(FsEdit, TextAndFontThroughTheBaseClassAreTheBoxs) {
  TControl* base = box;
  ASSERT_TRUE(box->ShowingTip());
  EXPECT_EQ(base->Text(), u"") << "the tip is not the text";
  base->SetText(u"abc");
  EXPECT_FALSE(box->ShowingTip());
  EXPECT_EQ(WindowText(), u"abc");
  base->SetText(u"");
  EXPECT_TRUE(box->ShowingTip());
  EXPECT_EQ(WindowText(), kTip);

  TFont red;
  red.SetColor(clRed);
  base->SetFont(&red);  // the text font: stored while the tip shows in its own
  EXPECT_EQ(base->Font(), box->Font());
  EXPECT_EQ(box->Font()->Color(), clRed);
  EXPECT_EQ(ShownFontColor(), clGrayText);
  base->SetText(u"x");
  EXPECT_EQ(ShownFontColor(), clRed);
}

TEST_F(FsEdit, FrameColoursOnTheSurface) {
  EXPECT_EQ(Frame(), kIdle);
  EXPECT_EQ(window->Pixel(72 + 168, 82 + 20), kIdle);  // the far corner
  EXPECT_NE(window->Pixel(73, 83), kIdle);             // one pixel wide
  MouseIn();
  EXPECT_EQ(Frame(), kHover);
  MouseOut();
  EXPECT_EQ(Frame(), kIdle);
  box->SetFocus();
  headless->RunToIdle();
  EXPECT_EQ(Frame(), kHover);
  other->SetFocus();
  headless->RunToIdle();
  EXPECT_EQ(Frame(), kIdle);
}

TEST_F(FsEdit, MovingOutOfAFocusedBoxDrawsNothing) {
  box->SetFocus();
  box->SetText(u"abc");
  MouseIn();
  headless->RunToIdle();
  int frames = box->FramePaints, clients = box->ClientPaints;
  MouseOut();
  EXPECT_EQ(box->FramePaints, frames);
  EXPECT_EQ(box->ClientPaints, clients);
  EXPECT_EQ(Frame(), kHover);
  EXPECT_EQ(box->BorderColorUsing(), kHover);
}

TEST_F(FsEdit, ABorderColorWriteLeavesTheOldFrameUntilTheNextColourChange) {
  box->SetBorderColor(clRed);
  headless->RunToIdle();
  EXPECT_EQ(Frame(), kIdle);
  MouseIn();
  EXPECT_EQ(Frame(), kHover);
  MouseOut();
  EXPECT_EQ(Frame(), clRed);
  box->SetBorderColorHover(clLime);
  headless->RunToIdle();
  EXPECT_EQ(Frame(), clRed);
  MouseIn();
  EXPECT_EQ(Frame(), clLime);
}

TEST_F(FsEdit, ClientAreaIsTheWindowLessOnePixelWhateverTheBorderStyle) {
  EXPECT_EQ(box->ClientRect(), Rect(0, 0, 167, 19));
  box->SetCtl3D(false);
  box->SetBorderStyle(bsNone);
  EXPECT_EQ(box->ClientRect(), Rect(0, 0, 167, 19));
  EXPECT_EQ(box->ClientToForm({0, 0}), Point(73, 83));
}

// NumberOnly is the edit window's digits-only style: given at creation when it is set before
// the window exists, written into the live window at once after. (What the style does to typed
// and pasted text is the platform edit's own test.)
TEST_F(FsEdit, NumberOnlyIsTheWindowsDigitsStyleBeforeAndAfterTheWindowExists) {
  const struct {
    const char* label;
    bool beforeWindow;
    bool on;
  } rows[] = {
      {"set before the window", true, true},
      {"left off before the window", true, false},
      {"switched on in a live window", false, true},
      {"switched off in a live window", false, false},
  };
  int top = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    auto* e = new TFsEdit(form);
    if (r.beforeWindow) {
      e->SetNumberOnly(r.on);
      EXPECT_FALSE(e->HandleAllocated());
    }
    e->SetBounds(260, top += 25, 100, 21);
    e->SetParent(form);
    ASSERT_TRUE(e->HandleAllocated());
    if (!r.beforeWindow) {
      e->SetNumberOnly(!r.on);
      e->SetNumberOnly(r.on);
    }
    EXPECT_EQ(e->NumberOnly(), r.on);
    EXPECT_EQ((GetWindowLongW(e->Handle(), GWL_STYLE) & LongInt(ES_NUMBER)) != 0, r.on);
    e->SetFocus();
    window->Type(u"4a2");
    EXPECT_EQ(e->Text(), r.on ? u"42" : u"4a2");
  }
}

TEST_F(FsEdit, ShowTipWhileLoadingOnlyStoresTheFieldAndLoadedDecides) {
  auto* loading = new TFsEdit(form);
  loading->SetLoading(true);
  loading->SetShowTip(true);
  EXPECT_FALSE(loading->ShowingTip());
  loading->Loaded();
  EXPECT_TRUE(loading->ShowingTip());

  auto* withText = new TFsEdit(form);
  withText->SetLoading(true);
  withText->SetShowTip(true);
  withText->SetText(u"kept");  // ShowTip on and a value: tip mode stays off
  withText->Loaded();
  EXPECT_FALSE(withText->ShowingTip());
  EXPECT_EQ(withText->Text(), u"kept");
}

TEST_F(FsEdit, ReadsItsPublishedPropertiesFromAFormDescription) {
  RegisterPlatformClasses();
  RegisterClass<TFsEdit>(u"TFsEdit");
  ReadComponentText(form, R"(
object Fm: TForm
  object et: TFsEdit
    Left = 72
    Top = 40
    Width = 169
    Height = 21
    TipFont.Charset = DEFAULT_CHARSET
    TipFont.Color = clGrayText
    TipFont.Height = -11
    TipFont.Name = 'Tahoma'
    Font.Color = clWindowText
    Font.Height = -13
    ShowTip = True
    Tip = '输入旺旺名称'
    BorderColor = 255
    BorderColorHover = 16770171
    NumberOnly = True
    PasswordChar = '*'
    MaxLength = 20
  end
  object et2: TFsEdit
    Left = 72
    Top = 120
    Width = 169
    Height = 21
    ShowTip = True
    Tip = 'tip'
    Text = 'stored'
  end
end
)",
                    u"fsedit.vfm");
  auto* et = dynamic_cast<TFsEdit*>(form->FindComponent(u"et"));
  auto* et2 = dynamic_cast<TFsEdit*>(form->FindComponent(u"et2"));
  ASSERT_TRUE(et && et2);
  EXPECT_TRUE(et->ShowingTip());
  EXPECT_FALSE(et->IsTextStored());
  EXPECT_EQ(et->TCustomEdit::Text(), kTip);
  EXPECT_EQ(et->PasswordChar(), 0);  // put aside while the tip shows
  EXPECT_EQ(et->Font()->Height(), -13);
  EXPECT_EQ(et->TCustomEdit::Font()->Color(), clGrayText);
  EXPECT_EQ(et->BorderColor(), clRed);
  EXPECT_EQ(et->MaxLength(), 20);
  EXPECT_NE(GetWindowLongW(et->Handle(), GWL_STYLE) & LongInt(ES_NUMBER), 0);
  headless->RunToIdle();
  // A stored BorderColor does not reach the frame before the next colour change.
  EXPECT_EQ(window->Pixel(72, 40), kIdle);
  et->SetText(u"x");
  EXPECT_EQ(et->PasswordChar(), u'*');

  EXPECT_FALSE(et2->ShowingTip());
  EXPECT_TRUE(et2->IsTextStored());
  EXPECT_EQ(et2->Text(), u"stored");
}

}  // namespace
