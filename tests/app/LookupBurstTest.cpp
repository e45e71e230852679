// Lookups that come in a burst (later launches handed over back to back): each one reaches the
// web view in the order it came, and the window ends showing the last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Program.h"
#include "app/uFmNoBorderCustom.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;

namespace {

class LookupBurst : public LookupWindowFixture {
 protected:
  void SetUp() override {
    LookupWindowFixture::SetUp();
    FmNoBorderCustom = form;
    Start();
  }

  void TearDown() override {
    FmNoBorderCustom = nullptr;
    LookupWindowFixture::TearDown();
  }
};

TEST_F(LookupBurst, TheLastNameAskedForIsTheLastLoadedAndTheViewShowsIt) {
  ActivateLookupWindow(u"first");
  hl->RunToIdle();
  // Back in the compact window (the page hidden), a name half typed: then the burst, with no
  // pause for the loop in between.
  form->NewLookup();
  form->etwanwan->SetText(u"half");
  std::vector<String> expected{SiteAddress + u"/g/x/#username=first"};
  for (int i = 0; i < 20; ++i) {
    const String name = u"burst-" + Utf8ToString(std::to_string(i));
    ActivateLookupWindow(name);
    expected.push_back(SiteAddress + u"/g/x/#username=" + name);
  }
  hl->RunToIdle();

  ASSERT_EQ(win->WebViews.size(), 1u);
  EXPECT_EQ(Navigations(), expected) << "every lookup passed on, in order";
  EXPECT_EQ(form->wb1->LocationURL(), expected.back());
  EXPECT_TRUE(win->WebViews[0]->Visible) << "the page shows again";
  EXPECT_TRUE(form->BrowserMode());
  EXPECT_TRUE(form->Zoomed());

  // The next new lookup offers the last name, not the half-typed one.
  form->NewLookup();
  hl->RunToIdle();
  EXPECT_EQ(form->etwanwan->Text(), u"burst-19");
  EXPECT_EQ(form->etwanwan->SelText(), u"burst-19");
}

}  // namespace
