// Image buttons: layout geometry, the displayed picture, what repaints and re-sizes, the radio-style
// down state, the mouse flags around a click, caption drawing, real state pictures on the
// headless surface, and reading a button from a form description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kit/FSStdCtrls.h"
#include "kit/KitClasses.h"
#include "platform/FormReader.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;
using vcl::headless::Headless;

namespace {

// Joins VELBROOK_SOURCE_DIR, which the build must define as a string, with the assets folder, so
// every test reads its pictures from the source tree wherever it is run.
std::string AssetPath(const std::string& name) { return std::string(VELBROOK_SOURCE_DIR) + "/assets/" + name; }

// A solid picture of the given size and colour in a holder. Its transparent colour is the
// holder's own, so that drawing it changes nothing in it.
void Fill(TFsPicture* holder, int w, int h, TColor color = clRed) {
  TBitmap bitmap(w, h);
  bitmap.SetTransparentColor(holder->TransparentColor());
  bitmap.Canvas()->Brush()->SetColor(color);
  bitmap.Canvas()->FillRect(TRect(0, 0, w, h));
  // The assignment is what the button sees as a change of the holder: later tests count repaints
  // and re-sizes right after a call to Fill.
  holder->Assign(&bitmap);
}

// Sees what a descendant sees.
class TProbeButton : public TFsImageButton {
 public:
  using TFsImageButton::GetPictureSize;
  using TFsImageButton::TFsImageButton;
  // Gives the tests read access to the protected mouse flags, so they can check them at each event
  // without going through the paint.
  TMouseFlag Flags() const { return FMouseFlag; }
  // Setting the flags directly picks a displayed picture without sending any mouse event, so no
  // handler or repaint is involved.
  void SetFlags(TMouseFlag Value) { FMouseFlag = Value; }
  // Wraps the two out-parameters in one TSize so that a single EXPECT_EQ compares both.
  TSize PictureSize() {
    int w, h;
    GetPictureSize(w, h);
    return {w, h};
  }
};

// Another kind of button, to show that the radio release takes any TFsCustomButton.
class TPlainButton : public TFsCustomButton {
 public:
  using TFsCustomButton::Down;
  using TFsCustomButton::SetAllowDown;
  using TFsCustomButton::SetDown;
  using TFsCustomButton::SetDownRadio;
  using TFsCustomButton::TFsCustomButton;

 protected:
  // Reports an empty picture and draws nothing, so only the down state this class inherits matters
  // in the radio test.
  void GetPictureSize(int& W, int& H) override { W = H = 0; }
  void DrawPicture(const TRect&) override {}
};

// Measures on a 1x1 scratch bitmap with the button's own font, giving the extent that the tests
// expect an auto-sized caption-only button to take.
TSize TextExtentOf(TFont* font, const String& text) {
  TBitmap scratch(1, 1);
  scratch.Canvas()->SetFont(font);
  return scratch.Canvas()->TextExtent(text);
}

// ---------------------------------------------------------------- geometry

TEST(FsButtonGeometry, LayoutRectanglesAndContentSizes) {
  // One layout case: button is the outer size, picture and caption are the part sizes, space is
  // the gap between them, canHorz and canVert let the picture stretch along that axis, and
  // content, pictureRect and captionRect are the expected results; rects are Left, Top, Right,
  // Bottom.
  struct Case {
    const char* name;
    TFsImageButtonLayout layout;
    TSize button, picture, caption;
    int space;
    bool canHorz, canVert;
    TSize content;
    bool hasPicture;
    TRect pictureRect, captionRect;
  };
  // The same 16x16 picture and 40x12 caption are used in most cases; none stands for a part that
  // is absent.
  const TSize pic{16, 16}, cap{40, 12}, none{0, 0};
  // Worked "left" case: content is 16+4+40 = 60 wide and max(16,12) = 16 high, centred in 70x20 at
  // (5,2); the picture ends at 21, the caption starts at 21+4 = 25 and spans the whole content
  // height 2..18. "top" works the same way down the other axis: 40x32 content at (10,4), with the
  // picture centred across 40 at 22.
  const Case cases[] = {
      {"left", blPictureLeft, {70, 20}, pic, cap, 4, false, false, {60, 16}, true, {5, 2, 21, 18}, {25, 2, 65, 18}},
      {"right", blPictureRight, {70, 20}, pic, cap, 4, false, false, {60, 16}, true, {49, 2, 65, 18}, {5, 2, 45, 18}},
      {"top", blPictureTop, {60, 40}, pic, cap, 4, false, false, {40, 32}, true, {22, 4, 38, 20}, {10, 24, 50, 36}},
      {"bottom",
       blPictureBottom,
       {60, 40},
       pic,
       cap,
       4,
       false,
       false,
       {40, 32},
       true,
       {22, 20, 38, 36},
       {10, 4, 50, 16}},
      {"text in picture",
       blTextInPicture,
       {70, 20},
       pic,
       cap,
       4,
       false,
       false,
       {40, 16},
       true,
       {27, 2, 43, 18},
       {0, 0, 70, 20}},
      {"text in picture, odd difference",
       blTextInPicture,
       {61, 20},
       {60, 20},
       none,
       4,
       false,
       false,
       {60, 20},
       true,
       {0, 0, 61, 20},
       {0, 0, 61, 20}},
      {"text in stretch picture",
       blTextInStretchPicture,
       {70, 20},
       pic,
       cap,
       4,
       false,
       false,
       {40, 16},
       true,
       {0, 0, 70, 20},
       {0, 0, 70, 20}},
      {"left, content wider than the button",
       blPictureLeft,
       {50, 20},
       pic,
       cap,
       4,
       false,
       false,
       {60, 16},
       true,
       {-5, 2, 11, 18},
       {15, 2, 55, 18}},
      {"left, space 0",
       blPictureLeft,
       {70, 20},
       pic,
       cap,
       0,
       false,
       false,
       {56, 16},
       true,
       {7, 2, 23, 18},
       {23, 2, 63, 18}},
      {"left, no caption",
       blPictureLeft,
       {70, 20},
       pic,
       none,
       4,
       false,
       false,
       {16, 16},
       true,
       {27, 2, 43, 18},
       {47, 2, 43, 18}},
      {"top, no caption",
       blPictureTop,
       {60, 40},
       pic,
       none,
       4,
       false,
       false,
       {16, 16},
       true,
       {22, 12, 38, 28},
       {22, 32, 38, 28}},
      {"left, no picture", blPictureLeft, {70, 20}, none, cap, 4, false, false, {40, 12}, false, {}, {15, 4, 55, 16}},
      {"right, no picture", blPictureRight, {70, 20}, none, cap, 4, false, false, {40, 12}, false, {}, {15, 4, 55, 16}},
      {"top, no picture", blPictureTop, {60, 40}, none, cap, 4, false, false, {40, 12}, false, {}, {10, 14, 50, 26}},
      {"bottom, no picture",
       blPictureBottom,
       {60, 40},
       none,
       cap,
       4,
       false,
       false,
       {40, 12},
       false,
       {},
       {10, 14, 50, 26}},
      {"text in picture, no picture",
       blTextInPicture,
       {60, 40},
       none,
       cap,
       4,
       false,
       false,
       {40, 12},
       false,
       {},
       {0, 0, 60, 40}},
      {"left, neither", blPictureLeft, {70, 20}, none, none, 4, false, false, {0, 0}, false, {}, {35, 10, 35, 10}},
      // Stretchable pictures take the content's extent across the axis they share with the caption.
      {"left, stretched to the content height",
       blPictureLeft,
       {70, 20},
       {16, 8},
       cap,
       4,
       false,
       true,
       {60, 12},
       true,
       {5, 4, 21, 16},
       {25, 4, 65, 16}},
      {"left, not stretched",
       blPictureLeft,
       {70, 20},
       {16, 8},
       cap,
       4,
       false,
       false,
       {60, 12},
       true,
       {5, 6, 21, 14},
       {25, 4, 65, 16}},
      {"top, stretched to the content width",
       blPictureTop,
       {60, 40},
       pic,
       cap,
       4,
       true,
       false,
       {40, 32},
       true,
       {10, 4, 50, 20},
       {10, 24, 50, 36}},
      {"text in picture, stretched both ways",
       blTextInPicture,
       {70, 20},
       {16, 8},
       cap,
       4,
       true,
       true,
       {40, 12},
       true,
       {15, 4, 55, 16},
       {0, 0, 70, 20}},
  };
  // With no caption the gap is still counted when placing the caption, so "left, no caption"
  // expects an inverted caption rect {47,2,43,18}; with nothing at all the caption collapses to
  // the button's centre {35,10,35,10}; content wider than the button gives a negative offset,
  // (50-60)/2 = -5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout is fed the computed content size rather than the case's expected one, so a wrong
    // content size also shows up as wrong rectangles.
    TSize content = FsButtonContentSize(c.layout, c.picture, c.caption, c.space);
    EXPECT_EQ(content, c.content);
    TFsButtonRects r = FsButtonLayoutRects(c.layout, c.button, c.picture, content, c.space, c.canHorz, c.canVert);
    EXPECT_EQ(r.HasPicture, c.hasPicture);
    // Cases without a picture leave pictureRect as {} and it is not compared, since no rectangle
    // is expected to be meaningful there.
    if (c.hasPicture) {
      EXPECT_EQ(r.Picture, c.pictureRect);
    }
    EXPECT_EQ(r.Caption, c.captionRect);
  }
  // The content alone in every layout.
  for (auto layout :
       {blPictureLeft, blPictureRight, blPictureTop, blPictureBottom, blTextInPicture, blTextInStretchPicture}) {
    SCOPED_TRACE(int(layout));
    // With only one part present, no gap is added in any layout: 16x16 stays 16x16 and 40x12 stays
    // 40x12.
    EXPECT_EQ(FsButtonContentSize(layout, pic, none, 4), (TSize{16, 16}));
    EXPECT_EQ(FsButtonContentSize(layout, none, cap, 4), (TSize{40, 12}));
    EXPECT_EQ(FsButtonContentSize(layout, none, none, 4), (TSize{0, 0}));
  }
}

// ---------------------------------------------------------------- displayed picture

TEST(FsImageButtonPicture, ChoiceOfTheDisplayedPicture) {
  // Each holder is told apart by its width: Picture 10, Disable 11, Over 12, Down 13.
  enum Holder { P = 1, D = 2, O = 4, M = 8 };
  // filled is a bit set of the Holder values; expectedWidth is the width of the holder that should
  // be displayed, or 0 when none holds a picture.
  struct Case {
    const char* name;
    int filled;  // the holders that hold a picture
    bool enabled, allowDown, down;
    TMouseFlag flags;
    int expectedWidth;
  };
  // The table encodes the order of choice: an enabled button shows Down (with AllowDown) or a held
  // left button first, then pointer-over, else the normal picture; a disabled one shows its own
  // picture whatever the flags; a missing holder falls back to Picture, and a held right button
  // alone changes nothing.
  const int all = P | D | O | M;
  const Case cases[] = {
      {"normal", all, true, false, false, {}, 10},
      {"disabled, over and pressed", all, false, false, false, {mfMouseOver, mfLButtonDown}, 11},
      {"disabled without its picture", P | O | M, false, false, false, {mfMouseOver, mfLButtonDown}, 10},
      {"down", all, true, true, true, {}, 13},
      {"down while AllowDown is off", all, true, false, true, {}, 10},
      {"left button held", all, true, false, false, {mfLButtonDown}, 13},
      {"left button held and over", all, true, false, false, {mfLButtonDown, mfMouseOver}, 13},
      {"left button held, no down picture", P | D | O, true, false, false, {mfLButtonDown, mfMouseOver}, 10},
      {"over", all, true, false, false, {mfMouseOver}, 12},
      {"over, no over picture", P | D | M, true, false, false, {mfMouseOver}, 10},
      {"right button held", all, true, false, false, {mfRButtonDown}, 10},
      {"right button held and over", all, true, false, false, {mfRButtonDown, mfMouseOver}, 12},
      {"over without a normal picture", O, true, false, false, {mfMouseOver}, 12},
      {"nothing to show", 0, true, false, false, {mfMouseOver}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeButton button(nullptr);
    // The fills are square, so one width identifies the holder on both axes.
    if (c.filled & P) Fill(button.Picture(), 10, 10);
    if (c.filled & D) Fill(button.DisablePicture(), 11, 11);
    if (c.filled & O) Fill(button.MouseOverPicture(), 12, 12);
    if (c.filled & M) Fill(button.MouseDownPicture(), 13, 13);
    // AllowDown is switched on first because SetDown is ignored while it is off; switching it to
    // the case's value afterwards reaches the state where Down is true but AllowDown is off.
    button.SetAllowDown(true);
    button.SetDown(c.down);
    button.SetAllowDown(c.allowDown);
    button.SetEnabled(c.enabled);
    button.SetFlags(c.flags);
    // Checks the size reported to a descendant rather than pixels, so the choice is tested without
    // painting.
    EXPECT_EQ(button.PictureSize(), (TSize{c.expectedWidth, c.expectedWidth}));
  }
}

// ---------------------------------------------------------------- on a form

class TButtonForm : public TForm {
 public:
  // Publishes the handler under the name that a form description's OnClick = ButtonClick resolves
  // to.
  explicit TButtonForm(TComponent* AOwner) : TForm(AOwner) { PublishMethod<&TButtonForm::ButtonClick>(u"ButtonClick"); }
  // Counts clicks so that the form-reading test can confirm the handler was bound and fired.
  void ButtonClick(TObject*) { ++Clicks; }
  int Clicks = 0;
};

class FsImageButtonTest : public ::testing::Test {
 protected:
  // Every fixture test starts from a shown, borderless form of one known colour, so window pixels
  // are read at form coordinates and can be told apart from button pixels.
  void SetUp() override {
    Form = new TButtonForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetColor(FormColor);
    Form->SetBounds(0, 0, 200, 120);
    Form->Show();
    // Pending work is finished before the headless window is looked up and before any test counts
    // presents.
    Headless().RunToIdle();
    Window = Headless().WindowOf(Form);
  }
  void TearDown() override {
    // The form owns each button made by NewButton, so freeing it also frees them; running to idle
    // afterwards finishes any pending work before the next test.
    Form->Free();
    Headless().RunToIdle();
  }
  template <class T = TProbeButton>
  T* NewButton(int left, int top, int width, int height) {
    // Form is both owner and parent, so the button is freed with the form and is drawn on its
    // window.
    auto* button = new T(Form);
    button->SetParent(Form);
    button->SetBounds(left, top, width, height);
    // The button's first paint is finished here, so a later Presents() counts only what the test
    // itself causes.
    Headless().RunToIdle();
    return button;
  }
  // Runs to idle and answers how many times the surface was presented meanwhile.
  int Presents() {
    // PresentCount is a running total on the headless window; only the difference across one run
    // to idle is returned.
    int before = Window->PresentCount;
    Headless().RunToIdle();
    return Window->PresentCount - before;
  }

  // A colour unlike any picture used, so see-through areas and pixels outside the button show as
  // exactly this value.
  static constexpr TColor FormColor = RGB(10, 120, 30);
  TButtonForm* Form = nullptr;
  headless::THeadlessWindow* Window = nullptr;
};

TEST_F(FsImageButtonTest, ChangeToAHolderNotOnDisplayCostsNothing) {
  // Starts at 5x5 so that the auto-size to the 20x20 picture is plain to see.
  TProbeButton* button = NewButton(10, 10, 5, 5);
  Fill(button->Picture(), 20, 20, clRed);
  button->SetAutoSize(true);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 20, 20));
  // Drains the repaints of the set-up, so the next count starts from zero.
  Presents();

  // The button is enabled with no pointer or press, so only Picture is displayed; filling the
  // other three holders must neither re-size nor repaint.
  Fill(button->MouseDownPicture(), 30, 30, clBlue);
  Fill(button->MouseOverPicture(), 25, 25, clBlue);
  Fill(button->DisablePicture(), 24, 24, clBlue);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 20, 20));
  EXPECT_EQ(Presents(), 0);

  // The displayed holder: a new picture repaints, then one of another size re-sizes.
  Fill(button->Picture(), 20, 20, clYellow);
  // Same size, new colour: exactly one present, and the new colour shows at (15,15), inside the
  // button at (10,10)-(30,30).
  EXPECT_EQ(Presents(), 1);
  EXPECT_EQ(Window->Pixel(15, 15), clYellow);
  // A 22x18 picture changes the auto size and the repaint in one present, not two.
  Fill(button->Picture(), 22, 18, clYellow);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 22, 18));
  EXPECT_EQ(Presents(), 1);
  // A transparency change of the displayed holder is a change too.
  button->Picture()->SetTransparent(true);
  EXPECT_EQ(Presents(), 1);
}

TEST_F(FsImageButtonTest, SettersRepaintOnlyOnAChange) {
  TProbeButton* button = NewButton(10, 10, 40, 20);
  Fill(button->Picture(), 16, 16);
  Presents();

  // A negative space is refused and the default of 4 stays, with no repaint.
  button->SetSpace(-1);
  EXPECT_EQ(button->Space(), 4);
  EXPECT_EQ(Presents(), 0);
  button->SetSpace(0);
  EXPECT_EQ(button->Space(), 0);
  EXPECT_EQ(Presents(), 1);
  // Setting values the button already has must not repaint.
  button->SetLayout(blTextInStretchPicture);  // the default: no change
  button->SetShowCaption(true);
  EXPECT_EQ(Presents(), 0);
  button->SetLayout(blPictureTop);
  EXPECT_EQ(Presents(), 1);

  // Down needs AllowDown; AllowDown alone repaints nothing and leaves Down as it is.
  button->SetDown(true);
  EXPECT_FALSE(button->Down());
  button->SetAllowDown(true);
  EXPECT_EQ(Presents(), 0);
  button->SetDown(true);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(Presents(), 1);
  // Turning AllowDown off keeps an existing down state and does not repaint.
  button->SetAllowDown(false);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(Presents(), 0);
  // Neither the group nor DownRadio changes the picture on display, so neither repaints.
  button->SetGroup(7);
  button->SetDownRadio(false);
  EXPECT_EQ(Presents(), 0);
}

TEST_F(FsImageButtonTest, RadioReleaseTakesEveryDownSiblingThatMayGoUp) {
  auto* panel = new TWinControl(Form);
  panel->SetParent(Form);
  panel->SetBounds(100, 0, 100, 100);

  // DownRadio is off while Down is set, so the buttons being made do not release one another and
  // all begin down.
  auto make = [&](TWinControl* parent, int group) {
    auto* b = new TProbeButton(Form);
    b->SetParent(parent);
    b->SetAllowDown(true);
    b->SetDownRadio(false);
    b->SetGroup(group);
    b->SetDown(true);
    return b;
  };
  TProbeButton* a = make(Form, 1);
  TProbeButton* otherGroup = make(Form, 2);
  TProbeButton* sameGroup = make(Form, 1);
  TProbeButton* locked = make(Form, 1);
  // A button with AllowDown off may not change its down state, so the release must skip it.
  locked->SetAllowDown(false);  // stays down: it may not change
  TProbeButton* elsewhere = make(panel, 1);
  auto* plain = new TPlainButton(Form);
  plain->SetParent(Form);
  plain->SetAllowDown(true);
  plain->SetDownRadio(false);
  plain->SetDown(true);
  // a is put up first, so turning DownRadio on for it releases nothing yet; the release comes from
  // SetDown(true) below.
  a->SetDown(false);

  // The expectations show that siblings under the same parent are released whatever their group,
  // including the TPlainButton, while the locked button and the one on another parent stay down.
  a->SetDownRadio(true);
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(otherGroup->Down());
  EXPECT_FALSE(sameGroup->Down());
  EXPECT_FALSE(plain->Down());
  EXPECT_TRUE(locked->Down());
  EXPECT_TRUE(elsewhere->Down());

  // Without a parent nothing is released, and nothing breaks.
  TProbeButton orphan(nullptr);
  orphan.SetAllowDown(true);
  orphan.SetDown(true);
  EXPECT_TRUE(orphan.Down());
}

TEST_F(FsImageButtonTest, DownRadioTurnedOnWhileDownReleasesAtOnce) {
  TProbeButton* a = NewButton(0, 0, 10, 10);
  TProbeButton* b = NewButton(20, 0, 10, 10);
  for (TProbeButton* x : {a, b}) {
    x->SetAllowDown(true);
    x->SetDownRadio(false);
    x->SetDown(true);
  }
  // Turning DownRadio on for a button that is already down releases its siblings at once, without
  // a new SetDown.
  a->SetDownRadio(true);
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(b->Down());

  // b's DownRadio is still off, so putting it down does not release a.
  b->SetDown(true);
  a->SetDownRadio(true);  // already on: nothing happens
  EXPECT_TRUE(b->Down());
}

TEST_F(FsImageButtonTest, AnyMouseButtonPutsItDownAndNothingPutsItUp) {
  TProbeButton* button = NewButton(10, 10, 20, 20);
  // Right and middle are tried before left, so each button kind proves on its own that it puts the
  // button down.
  for (TMouseButton mb : {mbRight, mbMiddle, mbLeft}) {
    SCOPED_TRACE(int(mb));
    // With AllowDown off, a full press and release leaves the button up.
    button->SetAllowDown(false);
    Window->MouseDown(15, 15, mb);
    Window->MouseUp(15, 15, mb);
    EXPECT_FALSE(button->Down());

    button->SetAllowDown(true);
    Window->MouseDown(15, 15, mb);
    EXPECT_TRUE(button->Down());
    Window->MouseUp(15, 15, mb);
    EXPECT_TRUE(button->Down());
    // Pressing a down button leaves it down.
    Window->Click(15, 15, mb);
    EXPECT_TRUE(button->Down());
    button->SetDown(false);
  }
}

// Records the mouse flags as they stand at the moment each event fires, to show the order of flag
// changes and handlers.
struct TFlagSpy : TObject {
  TProbeButton* Button = nullptr;
  std::vector<TMouseFlag> AtClick, AtEnter, AtMouseUp;
  // Button must be set before any event arrives.
  void Click(TObject*) { AtClick.push_back(Button->Flags()); }
  void Enter(TObject*) { AtEnter.push_back(Button->Flags()); }
  void MouseUp(TObject*, TMouseButton, TShiftState, int, int) { AtMouseUp.push_back(Button->Flags()); }
};

TEST_F(FsImageButtonTest, MouseFlagsAroundAClick) {
  TProbeButton* button = NewButton(10, 10, 20, 20);
  TFlagSpy spy;
  spy.Button = button;
  button->OnClick = MakeMethod<&TFlagSpy::Click>(&spy);
  button->OnMouseEnter = MakeMethod<&TFlagSpy::Enter>(&spy);
  button->OnMouseUp = MakeMethod<&TFlagSpy::MouseUp>(&spy);

  // The pointer enters the button, which spans (10,10)-(30,30) on the form.
  Window->MouseMove(15, 15);
  ASSERT_EQ(spy.AtEnter.size(), 1u);
  EXPECT_EQ(spy.AtEnter[0], TMouseFlag{});  // OnMouseEnter comes before the flag
  EXPECT_EQ(button->Flags(), TMouseFlag{mfMouseOver});

  Window->MouseDown(15, 15, mbRight);
  EXPECT_EQ(button->Flags(), (TMouseFlag{mfMouseOver, mfRButtonDown}));
  // The right release clears mfRButtonDown, so the left press finds only mfMouseOver plus its own
  // flag.
  Window->MouseUp(15, 15, mbRight);
  Window->MouseDown(15, 15);
  EXPECT_EQ(button->Flags(), (TMouseFlag{mfMouseOver, mfLButtonDown}));
  Window->MouseUp(15, 15);
  // Only the left press and release produce a click; the right pair before it does not.
  ASSERT_EQ(spy.AtClick.size(), 1u);
  EXPECT_EQ(spy.AtClick[0], (TMouseFlag{mfMouseOver, mfLButtonDown}));
  // The inherited MouseUp raises OnMouseUp before the flag goes.
  ASSERT_EQ(spy.AtMouseUp.size(), 2u);
  EXPECT_EQ(spy.AtMouseUp[1], (TMouseFlag{mfMouseOver, mfLButtonDown}));
  EXPECT_EQ(button->Flags(), TMouseFlag{mfMouseOver});

  // Leaving the button clears every flag, mfMouseOver included.
  Window->MouseMove(100, 100);
  EXPECT_EQ(button->Flags(), TMouseFlag{});
}

TEST_F(FsImageButtonTest, CaptionAndFontChangesResizeAtOnceEnabledOnlyRepaints) {
  // No picture here, so the auto size comes from the caption alone: the text extent in the
  // button's font.
  TProbeButton* button = NewButton(10, 10, 5, 5);
  button->SetAutoSize(true);
  button->SetCaption(u"A");
  TSize a = TextExtentOf(button->Font(), u"A");
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, a.cx, a.cy));
  button->SetCaption(u"ABCDEF");
  TSize abc = TextExtentOf(button->Font(), u"ABCDEF");
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, abc.cx, abc.cy));
  button->Font()->SetHeight(-24);
  TSize big = TextExtentOf(button->Font(), u"ABCDEF");
  // Makes sure the larger font really made the text taller, so the check below compares a changed
  // size.
  EXPECT_GT(big.cy, abc.cy);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, big.cx, big.cy));
  // Without the caption shown, nothing to size to: the size stays.
  button->SetShowCaption(false);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, big.cx, big.cy));

  // An empty caption, shown, leaves the picture to size the button: 20x20 from Picture, not 30x30
  // from DisablePicture.
  button->SetCaption(u"");
  button->SetShowCaption(true);
  Fill(button->Picture(), 20, 20, clRed);
  Fill(button->DisablePicture(), 30, 30, clBlue);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 20, 20));
  Presents();
  // Disabling swaps the displayed picture to the 30x30 blue one and repaints once, but the bounds
  // stay 20x20.
  button->SetEnabled(false);
  EXPECT_EQ(Presents(), 1);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 20, 20));
  EXPECT_EQ(Window->Pixel(15, 15), clBlue);
  // The next event that re-sizes takes the disabled picture's size.
  button->Perform(CM_FONTCHANGED);
  EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 30, 30));
}

TEST_F(FsImageButtonTest, AmpersandIsMeasuredButDrawnAsAnUnderline) {
  auto setUp = [](TProbeButton* b, const String& caption) {
    b->Font()->SetHeight(-20);
    b->Font()->SetColor(clBlack);
    b->SetCaption(caption);
  };
  // Two buttons with the same font 100 pixels apart: pixel (x,y) of one is compared with (100+x,y)
  // of the other.
  TProbeButton* prefixed = NewButton(0, 0, 60, 30);
  TProbeButton* plain = NewButton(100, 0, 60, 30);
  setUp(prefixed, u"&Go");
  setUp(plain, u"Go");
  Headless().RunToIdle();

  // Measured as written.
  TProbeButton* sized = NewButton(0, 50, 5, 5);
  setUp(sized, u"&Go");
  sized->SetAutoSize(true);
  // The width counts the ampersand as a character, so it is wider than the extent of "Go".
  EXPECT_EQ(sized->Width(), TextExtentOf(sized->Font(), u"&Go").cx);
  EXPECT_GT(sized->Width(), TextExtentOf(sized->Font(), u"Go").cx);

  // Drawn: the same glyphs in the same place, plus a line under the first character only.
  auto ink = [](TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 160; };
  int inkLeft = 60, inkRight = -1, diffTop = 30, diffBottom = -1, diffLeft = 60, diffRight = -1;
  // Walks the same 60x30 area of both buttons, taking the plain button's ink extent and the box
  // around every differing pixel.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      TColor p = Window->Pixel(x, y), q = Window->Pixel(100 + x, y);
      if (ink(q)) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
      if (p != q) {
        // Every differing pixel must be ink on the prefixed button, so the prefix adds pixels and
        // removes none.
        EXPECT_TRUE(ink(p)) << "removed ink at " << x << "," << y;
        diffTop = std::min(diffTop, y);
        diffBottom = std::max(diffBottom, y);
        diffLeft = std::min(diffLeft, x);
        diffRight = std::max(diffRight, x);
      }
    }
  ASSERT_GE(inkRight, 0) << "nothing drawn";
  ASSERT_GE(diffBottom, 0) << "no underline";
  // The difference spans at most three rows, i.e. one thin line.
  EXPECT_LE(diffBottom - diffTop, 2) << "more than a line differs";
  // As long as the G, starting where the ink starts.
  const int gWidth = TextExtentOf(prefixed->Font(), u"G").cx;
  // The line may start at most one pixel left of where the plain text's ink starts.
  EXPECT_GE(diffLeft, inkLeft - 1);
  // The underline must cover at least half the width of G and at most its full width plus one
  // pixel.
  EXPECT_GE(diffRight - diffLeft + 1, gWidth / 2) << "the underline is too short";
  EXPECT_LE(diffRight - diffLeft + 1, gWidth + 1) << "the underline reaches past the first character";
}

// The button's pixels against the picture laid over the form colour by alpha.
void ExpectShows(headless::THeadlessWindow* window, TPoint at, const TPngImage& png, TColor background) {
  // Mismatches are counted rather than asserted per pixel, so a wrong picture gives one failure
  // instead of hundreds.
  int mismatches = 0;
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x) {
      // PixelRGBA keeps red in the low byte and alpha in the top byte.
      uint32_t rgba = png.PixelRGBA(x, y);
      int alpha = int(rgba >> 24);
      // Straight alpha blend with rounding: alpha 128 of red 255 over form red 10 gives (255*128 +
      // 10*127 + 127)/255 = 34037/255 = 133.
      auto blend = [&](int src, int dst) { return (src * alpha + dst * (255 - alpha) + 127) / 255; };
      int r = blend(int(rgba & 0xFF), GetRValue(background));
      int g = blend(int((rgba >> 8) & 0xFF), GetGValue(background));
      int b = blend(int((rgba >> 16) & 0xFF), GetBValue(background));
      TColor got = window->Pixel(at.X + x, at.Y + y);
      // A channel may be off by up to 2, to allow for rounding in the surface's own blend.
      if (std::abs(GetRValue(got) - r) > 2 || std::abs(GetGValue(got) - g) > 2 || std::abs(GetBValue(got) - b) > 2)
        ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(FsImageButtonTest, RealStatePicturesOnTheSurface) {
  // The button is exactly the 28x31 size of the assets, as asserted below, so each picture fills
  // it and is compared from its top-left corner (40,30).
  TProbeButton* button = NewButton(40, 30, 28, 31);
  // No caption is drawn over the pictures, so only picture pixels are compared.
  button->SetShowCaption(false);
  struct State {
    TFsPicture* holder;
    const char* file;
    TPngImage png;
  };
  // Each state is held on the heap, so growing the vector never moves a TPngImage.
  std::vector<std::unique_ptr<State>> states;
  // DisablePicture gets a picture from another set, so the disabled check can tell it from the
  // other three.
  for (auto [holder, file] :
       {std::pair{button->Picture(), "min_normal.png"}, std::pair{button->MouseOverPicture(), "min_over.png"},
        std::pair{button->MouseDownPicture(), "min_down.png"},
        std::pair{button->DisablePicture(), "close_normal.png"}}) {
    auto s = std::make_unique<State>();
    s->holder = holder;
    s->file = file;
    s->png.LoadFromFile(AssetPath(file));
    ASSERT_EQ(s->png.Width(), 28);
    ASSERT_EQ(s->png.Height(), 31);
    // The test keeps its own decoded copy in png; the holder loads the same file and is made
    // transparent so the picture's alpha is honoured.
    holder->Picture()->LoadFromFile(AssetPath(file));
    holder->SetTransparent(true);
    states.push_back(std::move(s));
  }
  // The four pictures differ, so each check below tells them apart; and they are see-through
  // somewhere, so the form colour must show there.
  bool seeThrough = false;
  // Only the normal picture is searched for a fully transparent pixel.
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 28; ++x) seeThrough |= (states[0]->png.PixelRGBA(x, y) >> 24) == 0;
  ASSERT_TRUE(seeThrough);

  // The pointer is moved well outside the button at (40,30)-(68,61), so no over flag is left from
  // earlier.
  Window->MouseMove(150, 100);
  {
    SCOPED_TRACE("normal");
    ExpectShows(Window, {40, 30}, states[0]->png, FormColor);
  }
  Window->MouseMove(50, 40);
  {
    SCOPED_TRACE("pointer over");
    ExpectShows(Window, {40, 30}, states[1]->png, FormColor);
  }
  Window->MouseDown(50, 40);
  {
    SCOPED_TRACE("pressed");
    ExpectShows(Window, {40, 30}, states[2]->png, FormColor);
  }
  // The button is released and left before it is disabled, so the disabled picture is shown for
  // its own sake and not by the mouse flags.
  Window->MouseUp(50, 40);
  Window->MouseMove(150, 100);
  button->SetEnabled(false);
  Headless().RunToIdle();
  {
    SCOPED_TRACE("disabled");
    ExpectShows(Window, {40, 30}, states[3]->png, FormColor);
  }
}

TEST_F(FsImageButtonTest, PaintedPictureSitsInItsLayoutRectangle) {
  // The button is wide enough that the content sits inside it, so the rectangle checked below lies
  // fully on the form.
  TProbeButton* button = NewButton(20, 20, 120, 40);
  // A white caption cannot be mistaken for the red picture.
  button->SetCaption(u"Query");
  button->Font()->SetColor(clWhite);
  button->SetLayout(blPictureRight);
  Fill(button->Picture(), 16, 16, clRed);
  Headless().RunToIdle();

  TSize text = TextExtentOf(button->Font(), u"Query");
  // The expected rectangle comes from the same layout functions with the default space 4, then is
  // moved by the button's position (20,20) into form coordinates.
  TSize content = FsButtonContentSize(blPictureRight, {16, 16}, text, 4);
  TFsButtonRects r = FsButtonLayoutRects(blPictureRight, {120, 40}, {16, 16}, content, 4, false, false);
  TRect p = r.Picture.Offset(20, 20);
  // Opposite corners must be red and the pixels just outside the left and right edges must be the
  // form colour, so the picture is neither shifted nor larger than its rectangle.
  EXPECT_EQ(Window->Pixel(p.Left, p.Top), clRed);
  EXPECT_EQ(Window->Pixel(p.Right - 1, p.Bottom - 1), clRed);
  EXPECT_EQ(Window->Pixel(p.Left - 1, p.Top), FormColor);
  EXPECT_EQ(Window->Pixel(p.Right, p.Bottom - 1), FormColor);
}

// ---------------------------------------------------------------- form reading

std::vector<uint8_t> Asset(const String& name) {
  // Reads a whole asset into bytes; a file that cannot be opened gives an empty vector.
  std::ifstream in(AssetPath(StringToUtf8(name)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FsImageButtonTest, ReadFromAFormDescription) {
  // Makes the class names in the text known to the reader so it can create the button.
  RegisterKitClasses();
  const char* text = R"(object Form: TButtonForm
  object btn: TFsImageButton
    Left = 5
    Top = 6
    Width = 28
    Height = 31
    Layout = blPictureLeft
    Space = 2
    ShowCaption = False
    Anchors = [akTop, akRight]
    AutoSize = True
    Caption = 'Go'
    Enabled = True
    Font.Height = -13
    ShowHint = True
    Visible = True
    OnClick = ButtonClick
    AllowDown = True
    DownRadio = False
    Down = True
    Group = 3
    Picture.Picture.Data = asset 'min_normal.png'
    Picture.TransparentColor = clPurple
    Picture.Transparent = True
    DisablePicture.TransparentColor = clPurple
    DisablePicture.Transparent = False
    MouseOverPicture.Picture.Data = asset 'query_over.png'
    MouseOverPicture.Transparent = True
    MouseDownPicture.Picture.Data = asset 'min_down.png'
  end
end
)";
  // The file name given here is the one error messages cite; Asset supplies the bytes for each
  // "asset" picture value.
  ReadComponentText(Form, text, u"buttons.vfm", Asset);
  auto* button = dynamic_cast<TFsImageButton*>(Form->FindComponent(u"btn"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Layout(), blPictureLeft);
  EXPECT_EQ(button->Space(), 2);
  EXPECT_FALSE(button->ShowCaption());
  EXPECT_EQ(button->Anchors(), (TAnchors{akTop, akRight}));
  EXPECT_EQ(button->Caption(), u"Go");
  EXPECT_EQ(button->Font()->Height(), -13);
  EXPECT_TRUE(button->AllowDown());
  EXPECT_FALSE(button->DownRadio());
  // The reader applies properties in text order, and Down = True comes after AllowDown = True, so
  // it is kept.
  EXPECT_TRUE(button->Down());  // AllowDown came first
  EXPECT_EQ(button->Group(), 3);
  EXPECT_EQ(button->Picture()->Width(), 28);
  EXPECT_TRUE(button->Picture()->Transparent());
  // The over picture comes from query_over.png, a different asset, so its width 60 shows it was
  // read into the right holder.
  EXPECT_EQ(button->MouseOverPicture()->Width(), 60);
  EXPECT_EQ(button->MouseDownPicture()->Height(), 31);
  // DisablePicture only had its transparency set and got no data, so it holds no picture.
  EXPECT_EQ(button->DisablePicture()->Width(), 0);
  // Loaded down and auto-sized: the down picture's size.
  EXPECT_EQ(button->BoundsRect(), Bounds(5, 6, 28, 31));

  // (10,10) lies inside the button's (5,6)-(33,37), so the click must reach the handler bound by
  // name.
  Window->Click(10, 10);
  EXPECT_EQ(Form->Clicks, 1);
}

// A concrete drawable with a do-nothing Draw, so a stored component of that kind can be registered
// and named in a description.
class TStoredDrawable : public TFsDrawable {
 public:
  using TFsDrawable::TFsDrawable;
  void Draw(TCanvas*, const TRect&) override {}
};

TEST_F(FsImageButtonTest, BackgroundNamesADrawableStoredBeforeTheButton) {
  RegisterKitClasses();
  // Registers the drawable under the class name the text uses.
  RegisterClass<TStoredDrawable>(u"TStoredDrawable");
  const char* text = R"(object Form: TButtonForm
  object bg: TStoredDrawable
  end
  object btn: TFsImageButton
    Background = bg
  end
end
)";
  ReadComponentText(Form, text, u"background.vfm", Asset);
  auto* button = dynamic_cast<TFsImageButton*>(Form->FindComponent(u"btn"));
  ASSERT_NE(button, nullptr);
  // The reference is resolved to the component created earlier from the same text.
  EXPECT_EQ(button->Background(), Form->FindComponent(u"bg"));

  const char* missing = R"(object Form: TButtonForm
  object btn2: TFsImageButton
    Background = nothere
  end
end
)";
  // A name no component in the text has must fail the read with EReadError.
  EXPECT_THROW(ReadComponentText(Form, missing, u"background.vfm", Asset), EReadError);
}

TEST_F(FsImageButtonTest, PropertiesTheButtonDoesNotPublishAreMistakes) {
  RegisterKitClasses();
  // Actions are not built: a reference to one is a mistake like any other, not silently dropped.
  for (const char* property :
       {"Cursor = crHandPoint", "Hint = 'x'", "Color = clRed", "Margins.Left = 1", "Action = actQuery"}) {
    SCOPED_TRACE(property);
    // Each property sits on the third line of the text, which is why the message must cite
    // "bad.vfm:3".
    std::string text =
        std::string("object Form: TButtonForm\n  object b: TFsImageButton\n    ") + property + "\n  end\nend\n";
    try {
      ReadComponentText(Form, text, u"bad.vfm", Asset);
      ADD_FAILURE() << "read without a word";
    } catch (const EReadError& e) {
      // The property name is the part before the first space, for example "Margins.Left"; the
      // message must contain it.
      const std::string name(property, std::string_view(property).find(' '));
      EXPECT_NE(e.Message().find(u"bad.vfm:3"), String::npos) << StringToUtf8(e.Message());
      EXPECT_NE(e.Message().find(Utf8ToString(name)), String::npos) << StringToUtf8(e.Message());
    }
    // A button left behind by a failed read is freed, so each round starts without a component
    // named b.
    if (TComponent* b = Form->FindComponent(u"b")) b->Free();
  }
}

// A handler that frees the control it is called for.
class TSelfFreeingHandlers : public TObject {
 public:
  // The control to free; it is cleared before Free, so a second event does nothing and the test
  // can see that the handler ran.
  TControl* Victim = nullptr;
  void Up(TObject*, TMouseButton, TShiftState, int, int) { FreeVictim(); }
  void Enter(TObject*) { FreeVictim(); }
  void FreeVictim() {
    if (TControl* v = Victim) {
      Victim = nullptr;
      v->Free();
    }
  }
};

// Round 0 frees the button in OnMouseUp, round 1 in OnMouseEnter; each time the click must finish
// without the button's code using the freed object.
TEST(FsImageButtonLifetime, AButtonFreedByItsOwnHandlerIsNotTouchedAfterwards) {
  auto& headless = vcl::headless::Headless();
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 200, 120);
  form->Show();
  headless.RunToIdle();
  auto* window = headless.WindowOf(form);
  TSelfFreeingHandlers handlers;
  for (int round = 0; round < 2; ++round) {
    auto* button = new TFsImageButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 40, 20);
    handlers.Victim = button;
    if (round == 0)
      button->OnMouseUp = MakeMethod<&TSelfFreeingHandlers::Up>(&handlers);
    else
      button->OnMouseEnter = MakeMethod<&TSelfFreeingHandlers::Enter>(&handlers);
    // Moving away first makes the click's own move enter the button again, which round 1 needs for
    // OnMouseEnter to fire.
    window->MouseMove(100, 100);
    window->Click(20, 20);
    EXPECT_EQ(handlers.Victim, nullptr) << round;
    // The freed button must also be gone from the form's controls.
    EXPECT_EQ(form->ControlCount(), 0) << round;
  }
  form->Free();
  headless.RunToIdle();
}

}  // namespace
