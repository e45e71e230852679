// A form shown and hidden through what it is to its callers: a TControl (Show, Hide, Visible)
// as much as a form; the native window follows either way.
#include <gtest/gtest.h>

#include "platform/WebBrowser.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

using FormVisibility = FormFixture;

TEST_F(FormVisibility, ShowAndHideThroughTheControlBaseReachTheNativeWindow) {
  form->SetPosition(poScreenCenter);
  auto* edit = new TTestWin(form);
  edit->SetBounds(10, 10, 50, 20);
  edit->SetParent(form);
  TControl* control = form;

  control->Show();
  headless->RunToIdle();
  window = headless->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(window->Visible);
  EXPECT_EQ(window->Bounds, Bounds(540, 437, 200, 150));  // placed as a form, on first showing
  EXPECT_TRUE(form->Active());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_TRUE(edit->Showing());

  control->Hide();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(window->Visible);
  EXPECT_FALSE(edit->Showing());
  EXPECT_FALSE(form->Active());
  EXPECT_FALSE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);  // kept for the next showing

  control->SetVisible(true);
  headless->RunToIdle();
  EXPECT_TRUE(window->Visible);
  EXPECT_EQ(window->Bounds, Bounds(540, 437, 200, 150));  // not placed again
  // Shown again, the form is active with the keyboard back in the control that had it.
  EXPECT_TRUE(form->Active());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_TRUE(edit->Focused());
  control->SetVisible(false);
  EXPECT_FALSE(window->Visible);
  EXPECT_EQ(headless->WindowOf(form), window);  // one native window all along
}

// A child's window needs its form's: a page asked for before the form is ever shown makes the
// form's window (hidden) and loads there, and the form is still placed when it is first shown.
TEST_F(FormVisibility, APageAskedForBeforeTheFormIsShownLoadsInTheFormsWindow) {
  form->SetPosition(poScreenCenter);
  auto* web = new TWebBrowser(form);
  web->SetParent(form);
  web->SetBounds(0, 0, 200, 150);
  web->Navigate(u"http://site.example/page#a");

  window = headless->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Visible);
  EXPECT_TRUE(web->HandleAllocated());
  ASSERT_EQ(window->WebViews.size(), 1u);
  EXPECT_EQ(window->WebViews[0]->Navigations, std::vector<String>{u"http://site.example/page#a"});

  form->Show();
  headless->RunToIdle();
  EXPECT_EQ(headless->WindowOf(form), window);
  EXPECT_TRUE(window->Visible);
  EXPECT_EQ(window->Bounds, Bounds(540, 437, 200, 150));
  EXPECT_TRUE(form->Active());
  EXPECT_EQ(window->WebViews.size(), 1u);
  EXPECT_EQ(window->WebViews[0]->Navigations.size(), 1u);
}

TEST_F(FormVisibility, ShowingAShownFormBringsBackAWindowHiddenBehindItsBack) {
  ShowForm();
  window->Hide();  // the native side hid it; the form still counts itself shown
  ASSERT_TRUE(form->Visible());
  form->Show();
  EXPECT_TRUE(window->Visible);
}

TEST_F(FormVisibility, ClosingAndModalEndHideTheFormTheSameWay) {
  auto* second = new TForm(nullptr);
  second->SetBounds(0, 0, 100, 80);
  second->Show();
  headless->RunToIdle();
  auto* secondWindow = headless->WindowOf(second);
  ASSERT_NE(secondWindow, nullptr);
  second->Close();
  EXPECT_FALSE(second->Visible());
  EXPECT_FALSE(secondWindow->Visible);

  // Hidden again, it can be made modal; when the modal loop ends the form is hidden once more.
  TWindowManager::Instance().PostMessage(second, WM_CLOSE);
  EXPECT_EQ(second->ShowModal(), mrCancel);
  EXPECT_FALSE(second->Visible());
  EXPECT_FALSE(secondWindow->Visible);
  second->Free();
}

}  // namespace
