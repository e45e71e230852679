// The lookup window without a mouse: Tab and Shift+Tab through the controls of both modes,
// Space and Enter on the focusable graphic controls, and the focus marks.
#include <gtest/gtest.h>

#include "app/uFmNoBorderCustom.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;
using headless::THeadlessBackend;
using headless::THeadlessWindow;

namespace {

class LookupWindowKeyboard : public LookupWindowFixture {
 protected:
  void SetUp() override {
    LookupWindowFixture::SetUp();
    Start();
  }

  void Lookup() {
    win->Type(u"seller");
    win->Press(VK_RETURN);
    hl->RunToIdle();
  }

  // The names of the controls that Tab (or Shift+Tab) reaches, one press each.
  std::vector<String> Walk(int presses, bool back = false) {
    std::vector<String> names;
    for (int i = 0; i < presses; ++i) {
      win->Press(VK_TAB, back ? TShiftState{ssShift} : TShiftState{});
      TControl* c = form->FocusedControl();
      names.push_back(c ? c->Name() : u"(none)");
    }
    return names;
  }
};

using Names = std::vector<String>;

TEST_F(LookupWindowKeyboard, CompactModeTabOrderRunsRoundBothWays) {
  ASSERT_TRUE(form->etwanwan->Focused());
  EXPECT_EQ(Walk(5), (Names{u"btQuery", u"lbUrl", u"imgBottomLogo", u"btnClose", u"etwanwan"}));
  EXPECT_EQ(Walk(5, true), (Names{u"btnClose", u"imgBottomLogo", u"lbUrl", u"btQuery", u"etwanwan"}));
  // Tab never reaches the name box's text.
  win->Type(u"ab");
  Walk(5);
  EXPECT_EQ(form->etwanwan->Text(), u"ab");
}

TEST_F(LookupWindowKeyboard, BrowserModeTabOrderFollowsTheShownButtons) {
  Lookup();
  ASSERT_TRUE(form->Zoomed());
  form->wb1->SetFocus();
  // Maximised: the restore button stands where the maximise button was; the covered name box
  // and query button are out of reach.
  EXPECT_EQ(Walk(7),
            (Names{u"btnNewLookup", u"btnMinimize", u"btnRestore", u"btnClose", u"lbUrl", u"imgBottomLogo", u"wb1"}));
  EXPECT_EQ(Walk(7, true),
            (Names{u"imgBottomLogo", u"lbUrl", u"btnClose", u"btnRestore", u"btnMinimize", u"btnNewLookup", u"wb1"}));
  form->btnRestoreClick(form->btnRestore);
  EXPECT_EQ(Walk(7),
            (Names{u"btnNewLookup", u"btnMinimize", u"btnMaximize", u"btnClose", u"lbUrl", u"imgBottomLogo", u"wb1"}));
}

TEST_F(LookupWindowKeyboard, TheWebViewTakesTheKeysAndTabLeavesItBothWays) {
  Lookup();
  auto* view = win->WebViews.at(0);
  form->btnRestore->SetFocus();
  for (int i = 0; i < 3; ++i) win->Press(VK_TAB, {ssShift});
  ASSERT_EQ(form->FocusedControl(), form->wb1);
  EXPECT_EQ(view->FocusRequests, 2);  // the lookup's, then this one's
  // The engine's view has the keyboard: the window's drawing lost it; Tab at the end of the
  // page brings it back to the control after the view, Shift+Tab to the one before it.
  win->Focus(false);
  win->TabInFromWebView(true);
  EXPECT_EQ(form->FocusedControl(), form->btnNewLookup);
  EXPECT_TRUE(form->btnNewLookup->Focused());
  hl->RunToIdle();
  {
    const TRect r = form->btnNewLookup->BoundsRect();
    int white = 0;
    for (int x = r.Left + 1; x < r.Right - 2; ++x) white += win->Pixel(x, r.Top + 1) == clWhite;
    EXPECT_GE(white, 8) << "the new-lookup button's focus mark";
  }
  win->Press(VK_TAB, {ssShift});
  EXPECT_EQ(view->FocusRequests, 3);
  win->Focus(false);
  win->TabInFromWebView(false);
  EXPECT_EQ(form->FocusedControl(), form->imgBottomLogo);
  // The window comes back to the front with the view active: the view gets the keys again.
  form->wb1->SetFocus();
  hl->RunToIdle();
  win->Focus(false);
  win->Focus(true);
  EXPECT_EQ(view->FocusRequests, 5);
}

// The engine may show the view only once the lookup's page has come, and then the focus the
// lookup gave it is given again, unless the user has moved it on meanwhile.
TEST_F(LookupWindowKeyboard, AViewShownOnlyWhenItsPageCameGetsTheKeyboardIfTheBrowserKeptIt) {
  Lookup();
  auto* view = win->WebViews.at(0);
  ASSERT_EQ(form->FocusedControl(), form->wb1);
  const int asked = view->FocusRequests;
  view->ReportShown();
  hl->RunToIdle();
  EXPECT_EQ(view->FocusRequests, asked + 1);
  EXPECT_TRUE(view->Focused);

  win->Press(VK_TAB);
  ASSERT_EQ(form->FocusedControl(), form->btnNewLookup);
  view->ReportShown();
  hl->RunToIdle();
  EXPECT_EQ(view->FocusRequests, asked + 1);
  EXPECT_EQ(form->FocusedControl(), form->btnNewLookup);
}

// The page forwards its keys to the window first: a Tab there moves the focus on without the
// toolkit's help, and the window's drawing must take the keyboard back from the view, or the
// button that has the focus shows no mark and the keys still go to the page.
TEST_F(LookupWindowKeyboard, TabForwardedByThePageTakesTheKeyboardBackFromTheView) {
  Lookup();
  auto* view = win->WebViews.at(0);
  form->wb1->SetFocus();
  hl->RunToIdle();
  win->Focus(false);  // the view has the keyboard
  ASSERT_EQ(form->FocusedControl(), form->wb1);
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    EXPECT_TRUE(view->PressKey(VK_TAB, back ? TShiftState{ssShift} : TShiftState{}));
    hl->RunToIdle();
    TControl* next = back ? static_cast<TControl*>(form->imgBottomLogo) : form->btnNewLookup;
    EXPECT_EQ(form->FocusedControl(), next);
    EXPECT_TRUE(form->Active());
    EXPECT_TRUE(next->Focused());
    const TRect r = next->BoundsRect();
    int white = 0;
    for (int x = r.Left + 1; x < r.Right - 2; ++x) white += win->Pixel(x, r.Top + 1) == clWhite;
    EXPECT_GE(white, 8) << "the focus mark";
    // Back into the view for the other way.
    form->wb1->SetFocus();
    hl->RunToIdle();
    win->Focus(false);
  }
  EXPECT_EQ(win->DrawingFocusRequests, 2);
  // The program moving the focus while the view has the keyboard takes it back as well.
  form->btnClose->SetFocus();
  hl->RunToIdle();
  EXPECT_EQ(win->DrawingFocusRequests, 3);
  EXPECT_TRUE(form->btnClose->Focused());
  // The window losing the keyboard to another program is not the view holding it: a focus
  // moved meanwhile waits for the window to come back.
  win->Focus(false);
  form->btnRestore->SetFocus();
  hl->RunToIdle();
  EXPECT_EQ(win->DrawingFocusRequests, 3);
  EXPECT_FALSE(form->Active());
}

TEST_F(LookupWindowKeyboard, SpaceAndEnterActOnEachFocusableGraphicControl) {
  // Enter and a Space press on the link and the logo each open the site.
  for (TControl* c : {static_cast<TControl*>(form->lbUrl), static_cast<TControl*>(form->imgBottomLogo)}) {
    for (Word key : {VK_RETURN, VK_SPACE}) {
      hl->ClearRecords();
      c->SetFocus();
      win->Press(key);
      EXPECT_EQ(hl->OpenedUrls, (std::vector<String>{SiteAddress})) << StringToUtf8(c->Name()) << " " << key;
    }
  }
  // The query button with an empty name asks for one and gives the focus to the name box.
  form->btQuery->SetFocus();
  win->Press(VK_SPACE);
  EXPECT_EQ(hl->MessageBoxes.size(), 1u);
  EXPECT_TRUE(form->etwanwan->Focused());
  // With a name it looks it up.
  win->Type(u"abc");
  form->btQuery->SetFocus();
  win->Press(VK_RETURN);
  ASSERT_EQ(win->WebViews.size(), 1u);
  EXPECT_EQ(win->WebViews[0]->Navigations.back(), SiteAddress + LookupPath + u"abc");
  // Browser mode: restore, maximise (the focus follows onto the button that took the place),
  // minimise.
  form->btnRestore->SetFocus();
  win->Press(VK_SPACE);
  EXPECT_FALSE(form->Zoomed());
  hl->RunToIdle();
  EXPECT_EQ(form->FocusedControl(), form->btnMaximize);
  win->Press(VK_RETURN);
  EXPECT_TRUE(form->Zoomed());
  hl->RunToIdle();
  EXPECT_EQ(form->FocusedControl(), form->btnRestore);
  form->btnMinimize->SetFocus();
  win->Press(VK_SPACE);
  EXPECT_EQ(form->WindowState(), wsMinimized);
}

TEST_F(LookupWindowKeyboard, SpaceClicksOnceOnReleaseAndNotWhenTheFocusLeavesFirst) {
  form->lbUrl->SetFocus();
  win->KeyDown(VK_SPACE, u" ");
  win->KeyDown(VK_SPACE, u" ");  // the key repeats
  win->KeyDown(VK_SPACE, u" ");
  EXPECT_TRUE(hl->OpenedUrls.empty());
  EXPECT_TRUE(form->lbUrl->KeyPressed());
  win->KeyUp(VK_SPACE);
  EXPECT_EQ(hl->OpenedUrls.size(), 1u);
  // Pressed on the link, released after Tab moved on: no click anywhere.
  win->KeyDown(VK_SPACE, u" ");
  win->Press(VK_TAB);
  win->KeyUp(VK_SPACE);
  EXPECT_EQ(hl->OpenedUrls.size(), 1u);
  EXPECT_FALSE(form->lbUrl->KeyPressed());
}

TEST_F(LookupWindowKeyboard, ReachesAndPressesCloseWithTabAndSpaceOnly) {
  Walk(4);
  ASSERT_EQ(form->FocusedControl(), form->btnClose);
  win->Press(VK_SPACE);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(win->Visible);
}

TEST_F(LookupWindowKeyboard, EscapeInBrowserModeKeepsTheWindow) {
  Lookup();
  for (TControl* c : {static_cast<TControl*>(form->wb1), static_cast<TControl*>(form->btnClose),
                      static_cast<TControl*>(form->etwanwan)}) {
    c->SetFocus();
    win->Press(VK_ESCAPE);
    EXPECT_TRUE(form->Visible()) << StringToUtf8(c->Name());
    EXPECT_TRUE(win->Visible);
    EXPECT_EQ(form->FocusedControl(), c);
  }
}

TEST_F(LookupWindowKeyboard, TheFocusMarkIsADottedFrameInTheSkinsColourOnlyWhileFocused) {
  const TRect r = form->btnClose->BoundsRect();  // on the title bar
  const TColor focusColour = TColor(13738062);
  auto marked = [&] {
    // Dots of the focus colour alternate with white ones along the edge, one pixel inside it.
    int colour = 0, white = 0;
    for (int x = r.Left + 1; x < r.Right - 2; ++x) {
      TColor p = win->Pixel(x, r.Top + 1);
      colour += p == ColorToRGB(focusColour);
      white += p == clWhite;
    }
    return colour >= 10 && white >= 10;
  };
  hl->RunToIdle();
  EXPECT_FALSE(marked());
  form->btnClose->SetFocus();
  hl->RunToIdle();
  EXPECT_TRUE(marked());
  win->Focus(false);  // another window is active: no mark
  hl->RunToIdle();
  EXPECT_FALSE(marked());
  win->Focus(true);
  hl->RunToIdle();
  EXPECT_TRUE(marked());
  win->Press(VK_TAB);
  hl->RunToIdle();
  EXPECT_FALSE(marked());
}

}  // namespace
