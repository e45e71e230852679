// The lookup window's own controls as the form description makes them: the title label, the
// link and the logo at every window size, the query button's pictures, and the name box's keys
// and mouse releases that its rules filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;

namespace {

const TColor kBar = RGB(0, 166, 218);
const TColor kBackground = RGB(238, 253, 255);
const String kTip = u"输入旺旺名称";

class WindowControls : public LookupWindowFixture {
 protected:
  TFsEdit* box() const { return form->etwanwan; }
  String WindowText() const {
    String text;
    box()->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    return text;
  }
  // The pixels of a client rectangle, row by row.
  std::vector<TColor> PixelsOf(const TRect& r) const {
    std::vector<TColor> pixels;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) pixels.push_back(win->Pixel(x, y));
    return pixels;
  }
  LRESULT HitAt(int x, int y) {
    TPoint s = form->ClientToScreen({x, y});
    return form->Perform(WM_NCHITTEST, 0, MakeLParam(s.X, s.Y));
  }
};

// ---------------------------------------------------------------- the title label

TEST_F(WindowControls, TitleLabelWritesTheCaptionInItsColourOnTheTitleBar) {
  Start();
  TLabel* title = form->lbTitle;
  EXPECT_EQ(title->Caption(), u"Velbrook 增强版");
  EXPECT_EQ(win->Title, title->Caption());
  // Sized to its caption, from its place in the description, inside the 31-pixel bar.
  EXPECT_EQ(title->Left(), 17);
  EXPECT_EQ(title->Top(), 10);
  EXPECT_GT(title->Width(), 60);
  EXPECT_LE(title->BoundsRect().Bottom, 31);
  EXPECT_EQ(title->Font()->Name(), u"宋体");
  EXPECT_EQ(title->Font()->Height(), -12);
  EXPECT_EQ(title->Font()->Style(), TFontStyles({fsBold}));
  EXPECT_EQ(title->Font()->Charset(), GB2312_CHARSET);

  // Its letters are in its colour; transparent, it leaves the bar around them.
  const TColor ink = RGB(205, 239, 180);
  int inked = 0, bar = 0;
  for (TColor c : PixelsOf(title->BoundsRect())) {
    if (c == ink) ++inked;
    if (c == kBar) ++bar;
  }
  EXPECT_GT(inked, 40);
  EXPECT_GT(bar, inked);
  // Sized to its caption: the letters run from its left edge to its right edge.
  int firstInk = title->BoundsRect().Right, lastInk = -1;
  for (int y = title->Top(); y < title->BoundsRect().Bottom; ++y)
    for (int x = title->Left(); x < title->BoundsRect().Right; ++x)
      if (win->Pixel(x, y) != kBar) {
        firstInk = std::min(firstInk, x);
        lastInk = std::max(lastInk, x);
      }
  EXPECT_LE(firstInk, title->Left() + 2);
  EXPECT_GE(lastInk, title->BoundsRect().Right - 3);
  for (int y = title->Top(); y < title->BoundsRect().Bottom; ++y)
    EXPECT_EQ(win->Pixel(title->BoundsRect().Right + 2, y), kBar) << y;
  // It is part of the title bar: a press on it drags the window.
  EXPECT_EQ(HitAt(title->Left() + 2, title->Top() + 2), HTCAPTION);
}

// ---------------------------------------------------------------- the link and the logo

TEST_F(WindowControls, LinkAndLogoKeepTheirCornersOfTheBottomBarAtEverySize) {
  Start();
  // The link is as tall as its font's line and keeps the gap to the bottom edge that it has in
  // the compact window; its right end stays 20 pixels from the right edge.
  const int linkHeight = form->lbUrl->Height();
  const int linkGap = 179 - form->lbUrl->BoundsRect().Bottom;
  EXPECT_GE(linkGap, 0);
  auto expectPlaces = [&](const char* when) {
    SCOPED_TRACE(when);
    const int w = form->ClientWidth(), h = form->ClientHeight();
    const TRect link = form->lbUrl->BoundsRect(), logo = form->imgBottomLogo->BoundsRect();
    EXPECT_EQ(link.Right, w - 20);
    EXPECT_EQ(link.Bottom, h - linkGap);
    EXPECT_EQ(link.Height(), linkHeight);
    EXPECT_EQ(logo, Rect(17, h - 3 - 18, 17 + 57, h - 3));
    const TRect bottomBar = form->imgBottom->BoundsRect();
    EXPECT_GE(link.Top, bottomBar.Top);
    EXPECT_GE(logo.Top, bottomBar.Top);
    // Over the web view or not, they take the pointer and open the site.
    hl->OpenedUrls.clear();
    win->Click(link.Left + 2, link.Bottom - 3);
    win->Click(logo.Left + 5, logo.Top + 5);
    win->MouseMove(w / 2, 15);
    EXPECT_EQ(hl->OpenedUrls, (std::vector<String>{SiteAddress, SiteAddress}));
  };
  expectPlaces("compact");
  win->Type(u"name");
  win->Press(VK_RETURN);
  ASSERT_TRUE(form->Zoomed());
  expectPlaces("maximized browser");
  form->btnRestoreClick(form->btnRestore);
  hl->RunToIdle();
  ASSERT_EQ(form->BoundsRect(), Bounds(150, 102, 980, 820));
  expectPlaces("browser size, 980 x 820");
  form->SetBounds(100, 100, 700, 500);  // dragged smaller by an edge
  expectPlaces("resized");
}

// ---------------------------------------------------------------- the query button

TEST_F(WindowControls, QueryButtonShowsItsPictureLightsUpUnderThePointerAndKeepsItWhilePressed) {
  Start();
  const TRect r = form->btQuery->BoundsRect();
  EXPECT_EQ(r, Bounds(256, 82, 60, 20));  // sized to its picture
  win->MouseMove(150, 60);
  const std::vector<TColor> normal = PixelsOf(r);
  // Transparent pictures: the window's background shows at the pill's rounded corners.
  EXPECT_EQ(win->Pixel(r.Left, r.Top), kBackground);
  EXPECT_EQ(win->Pixel(r.Right - 1, r.Bottom - 1), kBackground);
  // The light-blue pill at rest.
  const TColor rest = win->Pixel(r.Left + 6, r.Top + 10);
  EXPECT_GT(GetBValue(rest), GetRValue(rest) + 10);

  win->MouseMove(r.Left + 6, r.Top + 10);
  const std::vector<TColor> over = PixelsOf(r);
  EXPECT_NE(over, normal);
  const TColor lit = win->Pixel(r.Left + 6, r.Top + 10);
  EXPECT_GE(GetRValue(lit), 236) << std::hex << lit;  // the white pill
  EXPECT_EQ(win->Pixel(r.Left, r.Top), kBackground);

  // With no pressed picture the pressed button shows its normal one.
  win->MouseDown(r.Left + 6, r.Top + 10);
  EXPECT_EQ(PixelsOf(r), normal);
  win->MouseMove(150, 60);
  win->MouseUp(150, 60);  // released away from it: no click
  EXPECT_EQ(PixelsOf(r), normal);
  EXPECT_TRUE(hl->MessageBoxes.empty());

  // Back under the pointer, and clicked: the lookup runs (here: no name, so the message).
  win->Click(r.Left + 6, r.Top + 10);
  EXPECT_EQ(hl->MessageBoxes.size(), 1u);
}

// ---------------------------------------------------------------- the name box's keys

TEST_F(WindowControls, InsertWithShiftOrCtrlNeitherPastesNorCopiesInTheNameBox) {
  Start();
  hl->Clipboard = u"from the clipboard";
  struct {
    const char* label;
    TShiftState shift;
  } const presses[] = {{"Shift+Insert", {ssShift}}, {"Ctrl+Insert", {ssCtrl}}, {"Insert", {}}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.label);
    // In tip mode: the key is swallowed, the tip stays whole.
    box()->SetShowingTip(true);
    box()->SelectAll();
    win->Press(VK_INSERT, p.shift);
    EXPECT_TRUE(box()->ShowingTip());
    EXPECT_EQ(WindowText(), kTip);
    // With a name, all of it selected: nothing pasted over it, nothing copied from it.
    box()->SetText(u"卖家");
    box()->SelectAll();
    win->Press(VK_INSERT, p.shift);
    EXPECT_EQ(box()->Text(), u"卖家");
    EXPECT_EQ(hl->Clipboard, u"from the clipboard");
  }
  // The box's other clipboard keys still work.
  win->Press('C', {ssCtrl});
  EXPECT_EQ(hl->Clipboard, u"卖家");
}

TEST_F(WindowControls, OnlyTheLeftWindowsKeyIsFilteredTheRightOneEndsTipMode) {
  Start();
  ASSERT_TRUE(box()->ShowingTip());
  win->Press(VK_LWIN);
  EXPECT_TRUE(box()->ShowingTip());
  EXPECT_EQ(WindowText(), kTip);
  win->Press(VK_RWIN);  // any other key: the box is left empty, in the text font
  EXPECT_FALSE(box()->ShowingTip());
  EXPECT_EQ(WindowText(), u"");
  EXPECT_EQ(box()->Font()->Color(), clWindowText);
  // With a name, neither Windows key changes it.
  win->Type(u"ab");
  win->Press(VK_LWIN);
  win->Press(VK_RWIN);
  EXPECT_EQ(box()->Text(), u"ab");
}

// Inputs the name box's fuzzing once found breaking tip mode, as a user would give them.
TEST_F(WindowControls, TextArrivingInTipModeReplacesTheWholeTip) {
  Start();
  struct {
    const char* label;
    std::function<void()> before;  // in tip mode
    std::function<void()> give;
    String text;
  } const cases[] = {
      {"a character of a key with no code of its own, after Ctrl+Backspace", [&] { win->Press(VK_BACK, {ssCtrl}); },
       [&] { win->Type(u"慐"); }, u"慐"},
      {"an input-method commit over a selected part of the tip",
       [&] {
         box()->SetSelStart(2);
         box()->SetSelLength(4);
       },
       [&] {
         win->KeyDown(VK_PROCESSKEY);
         win->ImeCommit(u"卖家");
         win->KeyUp(VK_PROCESSKEY);
       },
       u"卖家"},
      {"a paste over the whole tip", [&] { box()->SelectAll(); },
       [&] {
         hl->Clipboard = u"店主";
         win->Press('V', {ssCtrl});
       },
       u"店主"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    box()->SetShowingTip(true);
    c.before();
    ASSERT_TRUE(box()->ShowingTip());
    c.give();
    EXPECT_FALSE(box()->ShowingTip());
    EXPECT_EQ(WindowText(), c.text);
    EXPECT_EQ(box()->Text(), c.text);
  }
}

TEST_F(WindowControls, AnyButtonReleasedOverAnEmptyBoxPutsTheCaretAtTheStart) {
  Start();
  const TRect r = box()->BoundsRect();
  const TPoint at{r.Left + 60, r.Top + 10};
  struct {
    const char* label;
    TMouseButton button;
    int menuChoice;  // the right button opens the edit menu first: -1 closes it
  } const releases[] = {
      {"right, menu closed", mbRight, -1},
      {"right, select all from the menu", mbRight, 7},
      {"middle", mbMiddle, -1},
  };
  for (const auto& c : releases) {
    SCOPED_TRACE(c.label);
    // Tip mode with part of the tip selected, as a drag over it leaves it.
    box()->SetShowingTip(true);
    box()->SetSelStart(2);
    box()->SetSelLength(2);
    hl->NextMenuChoice = c.menuChoice;
    win->Click(at.X, at.Y, c.button);
    EXPECT_TRUE(box()->ShowingTip());
    EXPECT_EQ(box()->SelStart(), 0);
    EXPECT_EQ(box()->SelLength(), 0);
    // A box with a name keeps its selection.
    box()->SetText(u"abcd");
    box()->SetSelStart(1);
    box()->SetSelLength(2);
    hl->NextMenuChoice = -1;
    win->Click(at.X, at.Y, c.button);
    EXPECT_EQ(box()->SelStart(), 1);
    EXPECT_EQ(box()->SelLength(), 2);
  }
}

}  // namespace
