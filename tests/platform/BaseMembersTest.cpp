// Controls whose members mean more than the base's, called through the base: the form's
// caption is its window's title (its window text's handler sets it); the web browser has two
// visibilities, the control's own (as every control has it) and the browser object's, and its
// native view shows only while both are on.
#include <gtest/gtest.h>

#include "platform/WebBrowser.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

class WebBrowserVisibility : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    browser = new TWebBrowser(form);
    browser->SetBounds(10, 10, 120, 90);
    browser->SetParent(form);
    ShowForm();
    ASSERT_EQ(window->WebViews.size(), 1u);
    view = window->WebViews[0];
  }

  TWebBrowser* browser = nullptr;
  headless::THeadlessWebView* view = nullptr;
};

using BaseMembers = FormFixture;

TEST_F(BaseMembers, AFormsCaptionSetThroughTheBaseIsItsTitle) {
  ShowForm();
  TControl* base = form;
  base->SetCaption(u"旺旺");
  EXPECT_EQ(window->Title, u"旺旺");
  base->SetText(u"abc");
  EXPECT_EQ(window->Title, u"abc");
}

TEST_F(WebBrowserVisibility, TheControlsVisibilityIsTheSameThroughEitherType) {
  TControl* base = browser;
  base->SetVisible(false);
  EXPECT_FALSE(browser->Visible());
  EXPECT_FALSE(view->Visible);
  EXPECT_FALSE(browser->CanFocus());
  browser->SetVisible(true);
  EXPECT_TRUE(base->Visible());
  EXPECT_TRUE(view->Visible);
}

TEST_F(WebBrowserVisibility, TheBrowserObjectsVisibilityHidesOnlyTheView) {
  browser->SetBrowserVisible(false);
  EXPECT_TRUE(browser->Visible());
  EXPECT_FALSE(view->Visible);
  EXPECT_FALSE(browser->CanFocus());
  // Shown again only while the control is shown too.
  browser->Hide();
  browser->SetBrowserVisible(true);
  EXPECT_FALSE(view->Visible);
  browser->Show();
  EXPECT_TRUE(view->Visible);
  EXPECT_TRUE(browser->CanFocus());
}

}  // namespace
