// Browser mode on the headless backend: the new-lookup button and Ctrl+L, browser keys from
// wherever the focus is, keys left alone in compact mode, and the engine readied at intent.
#include <gtest/gtest.h>

#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;
using headless::THeadlessBackend;
using headless::THeadlessWebView;
using headless::THeadlessWindow;

namespace {

class BrowserMode : public LookupWindowFixture {
 public:
  // The table of ways to a new lookup reaches the window from outside the fixture.
  using LookupWindowFixture::win;

  void SetUp() override {
    LookupWindowFixture::SetUp();
    Start();
  }

  void LookUp(const String& name) {
    win->Type(name);
    win->Press(VK_RETURN);
    hl->RunToIdle();
  }
  LRESULT HitAt(int x, int y) {
    TPoint s = form->ClientToScreen({x, y});
    return form->Perform(WM_NCHITTEST, 0, MakeLParam(s.X, s.Y));
  }
  THeadlessWebView* view() const { return win->WebViews.empty() ? nullptr : win->WebViews[0]; }
  TPoint NewLookupButtonCentre() const {
    const TRect r = form->btnNewLookup->BoundsRect();
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
  }
};

const TShiftState kCtrl = TShiftState{ssCtrl};
const TShiftState kAlt = TShiftState{ssAlt};
const TShiftState kCtrlShift = TShiftState{ssCtrl, ssShift};

TEST_F(BrowserMode, TheFirstKeyReadiesTheEngineForTheSiteWithoutLoadingAnything) {
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->WarmedFor.empty());
  win->Type(u"a");
  hl->AdvanceClock(10);
  EXPECT_EQ(view()->WarmedFor, std::vector<String>{SiteAddress + LookupPath});
  EXPECT_TRUE(view()->Navigations.empty());
  EXPECT_TRUE(view()->Commands.empty());
}

TEST_F(BrowserMode, TheEngineIsReadiedAtIdleWithNoInputAndAPasteHurriesIt) {
  ASSERT_NE(view(), nullptr);
  hl->AdvanceClock(10);
  EXPECT_EQ(view()->IdleWarmedFor, std::vector<String>{SiteAddress + LookupPath});
  EXPECT_TRUE(view()->HurriedFor.empty());
  // The first key of Ctrl+V is intent; the paste itself says a lookup may come at once, and
  // says so before the clipboard is read.
  hl->Clipboard = u"  卖家 ";
  std::vector<String> hurriedWhileRead;
  hl->WhileClipboardRead = [&] { hurriedWhileRead = view()->HurriedFor; };
  win->Press('V', kCtrl);
  hl->AdvanceClock(10);
  EXPECT_EQ(hurriedWhileRead, std::vector<String>{SiteAddress + LookupPath});
  EXPECT_EQ(form->etwanwan->Text(), u"  卖家 ");
  EXPECT_TRUE(view()->Navigations.empty());
  win->Press(VK_RETURN);
  hl->RunToIdle();
  EXPECT_EQ(view()->Navigations, std::vector<String>{SiteAddress + LookupPath + u"%E5%8D%96%E5%AE%B6"});
  // Nothing is asked again at idle later on.
  hl->AdvanceClock(1000);
  EXPECT_EQ(view()->IdleWarmedFor.size(), 1u);
}

TEST_F(BrowserMode, NewLookupButtonShowsOnlyInBrowserModeLeftOfMinimiseWithItsHint) {
  EXPECT_FALSE(form->btnNewLookup->Visible());
  LookUp(u"abc");
  ASSERT_TRUE(form->btnNewLookup->Visible());
  EXPECT_EQ(form->btnNewLookup->BoundsRect().Right, form->btnMinimize->BoundsRect().Left);
  EXPECT_EQ(form->btnNewLookup->BoundsRect().Top, 0);
  const TPoint p = NewLookupButtonCentre();
  const TRect r = form->btnNewLookup->BoundsRect();
  // Its pictures: the white magnifier on the bar, a lighter backdrop under the pointer.
  EXPECT_EQ(win->Pixel(r.Left + 3, r.Top + 3), RGB(0, 166, 218));
  win->MouseMove(p.X, p.Y);
  hl->RunToIdle();
  const TColor over = win->Pixel(r.Left + 3, r.Top + 3);
  EXPECT_GT(GetRValue(over), 50) << "the mouse-over backdrop";
  hl->AdvanceClock(600);
  EXPECT_EQ(win->Tooltip, u"新查询 (Ctrl+L)");
}

// The button and Ctrl+L (from the covered name box or from the page itself) bring back the
// compact window as it started, the web view alive and hidden, the last name selected.
TEST_F(BrowserMode, NewLookupBringsBackTheCompactWindowAsItStarted) {
  const TRect compact = form->BoundsRect();
  const TRect webStart = form->wb1->BoundsRect();
  const struct {
    const char* label;
    std::function<void(BrowserMode&)> act;
  } ways[] = {
      {"button",
       [](BrowserMode& t) {
         const TPoint p = t.NewLookupButtonCentre();
         t.win->Click(p.X, p.Y);
       }},
      {"Ctrl+L in the window", [](BrowserMode& t) { t.win->Press('L', kCtrl); }},
      {"Ctrl+L in the page", [](BrowserMode& t) { EXPECT_TRUE(t.view()->PressKey('L', kCtrl)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    LookUp(u"  seller ");
    ASSERT_TRUE(form->BrowserMode());
    // Maximised after the lookup; restored to compact from there.
    ASSERT_TRUE(form->Zoomed());
    way.act(*this);
    hl->RunToIdle();
    EXPECT_FALSE(form->BrowserMode());
    EXPECT_FALSE(form->Zoomed());
    EXPECT_EQ(form->BoundsRect(), compact);
    EXPECT_EQ(win->Bounds, compact);
    EXPECT_EQ(form->LastClientRect(), Rect(0, 0, 381, 179));
    EXPECT_NE(HitAt(380, 90), HTRIGHT) << "edges off";
    for (auto* b : {form->btnNewLookup, form->btnMinimize, form->btnMaximize, form->btnRestore})
      EXPECT_FALSE(b->Visible()) << StringToUtf8(b->Name());
    EXPECT_TRUE(form->btnClose->Visible());
    EXPECT_EQ(form->wb1->BoundsRect(), webStart);
    ASSERT_EQ(win->WebViews.size(), 1u);
    EXPECT_FALSE(view()->Visible);
    EXPECT_TRUE(form->etwanwan->Focused());
    EXPECT_FALSE(form->etwanwan->ShowingTip());
    EXPECT_EQ(form->etwanwan->Text(), u"seller");
    EXPECT_EQ(form->etwanwan->SelText(), u"seller");
    // Typing replaces the name; Enter looks it up in the same view.
    win->Type(u"x");
    EXPECT_EQ(form->etwanwan->Text(), u"x");
    win->Press(VK_RETURN);
    hl->RunToIdle();
    EXPECT_TRUE(form->BrowserMode());
    EXPECT_TRUE(view()->Visible);
    EXPECT_EQ(view()->Navigations.back(), SiteAddress + LookupPath + u"x");
    EXPECT_EQ(win->WebViews.size(), 1u);
    win->Press('L', kCtrl);
    form->etwanwan->SetText(u"");
  }
}

struct KeyCase {
  const char* label;
  Word vk;
  TShiftState shift;
  const char16_t* command;  // what the view is asked to do; null: a zoom key
  double zoom;
};

const KeyCase kBrowserKeys[] = {
    {"F5", VK_F5, {}, u"reload", 1.0},
    {"Ctrl+R", 'R', kCtrl, u"reload", 1.0},
    {"Ctrl+F5", VK_F5, kCtrl, u"reload-from-network", 1.0},
    {"Ctrl+Shift+R", 'R', kCtrlShift, u"reload-from-network", 1.0},
    {"Alt+Left", VK_LEFT, kAlt, u"back", 1.0},
    {"Alt+Right", VK_RIGHT, kAlt, u"forward", 1.0},
    {"mouse back", VK_BROWSER_BACK, {}, u"back", 1.0},
    {"mouse forward", VK_BROWSER_FORWARD, {}, u"forward", 1.0},
    {"Escape", VK_ESCAPE, {}, u"stop", 1.0},
    {"Ctrl+Plus", VK_OEM_PLUS, kCtrlShift, nullptr, 1.1},
    {"Ctrl+keypad plus", VK_ADD, kCtrl, nullptr, 1.1},
    {"Ctrl+Minus", VK_OEM_MINUS, kCtrl, nullptr, 0.9},
    {"Ctrl+keypad minus", VK_SUBTRACT, kCtrl, nullptr, 0.9},
};

// Each key works from the window (the focus in the covered name box) and from the page; the
// page never sees a key the program took.
TEST_F(BrowserMode, BrowserKeysWorkWhereverTheFocusIs) {
  LookUp(u"abc");
  ASSERT_NE(view(), nullptr);
  for (const KeyCase& c : kBrowserKeys) {
    for (bool fromPage : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (fromPage ? " in the page" : " in the window"));
      view()->Commands.clear();
      view()->ReportLoading(true);
      form->wb1->SetZoom(1.0);
      if (fromPage)
        EXPECT_TRUE(view()->PressKey(c.vk, c.shift));
      else
        win->Press(c.vk, c.shift);
      if (c.command)
        EXPECT_EQ(view()->Commands, std::vector<String>{c.command});
      else
        EXPECT_TRUE(view()->Commands.empty());
      EXPECT_DOUBLE_EQ(view()->Zoom, c.zoom);
    }
  }
  EXPECT_EQ(form->etwanwan->Text(), u"abc") << "no key reached the covered name box";
  // Keys that mean nothing to the browser go on to the page, and so does Escape once no
  // load is in progress.
  view()->ReportLoading(false);
  view()->Commands.clear();
  EXPECT_FALSE(view()->PressKey(VK_ESCAPE));
  EXPECT_TRUE(view()->Commands.empty());
  EXPECT_FALSE(view()->PressKey('A', kCtrl));
  EXPECT_FALSE(view()->PressKey(VK_LEFT));
  EXPECT_FALSE(view()->PressKey(VK_LEFT, kCtrl));
}

TEST_F(BrowserMode, ZoomStepsStopAtTheirLimitsAndCtrlZeroResets) {
  LookUp(u"abc");
  for (int i = 0; i < 20; ++i) win->Press(VK_OEM_PLUS, kCtrl);
  EXPECT_DOUBLE_EQ(view()->Zoom, TWebBrowser::MaxZoom);
  win->Press('0', kCtrl);
  EXPECT_DOUBLE_EQ(view()->Zoom, 1.0);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(view()->PressKey(VK_OEM_MINUS, kCtrl));
  EXPECT_DOUBLE_EQ(view()->Zoom, TWebBrowser::MinZoom);
  EXPECT_TRUE(view()->PressKey(VK_NUMPAD0, kCtrl));
  EXPECT_DOUBLE_EQ(view()->Zoom, 1.0);
}

// In compact mode the browser keys are the name box's: nothing reaches the view, Escape and
// Ctrl+L type nothing, and the name box keeps working.
TEST_F(BrowserMode, CompactModeLeavesKeysToTheNameBox) {
  win->Type(u"ab");
  hl->AdvanceClock(10);
  for (const KeyCase& c : kBrowserKeys) win->Press(c.vk, c.shift);
  win->Press('L', kCtrl);
  win->Press('0', kCtrl);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->Commands.empty());
  EXPECT_TRUE(view()->Navigations.empty());
  EXPECT_DOUBLE_EQ(view()->Zoom, 1.0);
  EXPECT_EQ(form->BoundsRect().Width(), 381);
  EXPECT_TRUE(form->etwanwan->Focused());
  // After a lookup and Ctrl+L the window is compact again, and so are its keys.
  LookUp(u"c");
  win->Press('L', kCtrl);
  view()->Commands.clear();
  win->Press(VK_F5);
  win->Press(VK_ESCAPE);
  EXPECT_TRUE(view()->Commands.empty());
  EXPECT_FALSE(form->BrowserMode());
}

TEST_F(BrowserMode, ProgressLineTakesTheSkinColourAndTheBusyStateFollowsTheEngine) {
  LookUp(u"abc");
  EXPECT_EQ(view()->ProgressColor, RGB(123, 228, 255));
  EXPECT_FALSE(form->wb1->Busy());
  view()->ReportLoading(true);
  EXPECT_TRUE(form->wb1->Busy());
  view()->ReportLoading(false);
  EXPECT_FALSE(form->wb1->Busy());
}

}  // namespace
