// The lookup window on a desktop of two monitors: where it starts, where a lookup puts the
// browser window, where a new lookup brings the compact window back.
#include <gtest/gtest.h>

#include "app/uFmNoBorderCustom.h"
#include "platform/Windows.h"
#include "tests/support/LookupWindowFixture.h"

using namespace vcl;

namespace {

// L 1440 x 900 at the origin, R 1920 x 1080 right of it; a 30-pixel panel along the primary's
// top edge.
std::vector<TMonitorInfo> TwoMonitors(bool primaryRight) {
  const TRect l = Bounds(0, 0, 1440, 900), r = Bounds(1440, 0, 1920, 1080);
  auto area = [](TRect b, bool panel) { return panel ? Rect(b.Left, b.Top + 30, b.Right, b.Bottom) : b; };
  return {{l, area(l, !primaryRight), !primaryRight}, {r, area(r, primaryRight), primaryRight}};
}

class LookupMonitors : public LookupWindowFixture {
 protected:
  void TearDown() override {
    LookupWindowFixture::TearDown();
    hl->SetScreenSize(1280, 1024);
  }
  void LookUp() {
    form->etwanwan->SetText(u"seller");
    form->btQueryClick(form->btQuery);
    hl->RunToIdle();
  }
};

TEST_F(LookupMonitors, EachStepStaysOnTheMonitorThatHoldsTheWindow) {
  const struct {
    const char* label;
    bool primaryRight;
    bool dragToOther;
  } cases[] = {
      {"primary left", false, false},
      {"primary right", true, false},
      {"primary left, dragged right", false, true},
      {"primary right, dragged left", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A window of its own for each case, made on the case's desktop.
    Application->SetMainForm(nullptr);
    form->Free();
    hl->RunToIdle();
    hl->SetMonitors(TwoMonitors(c.primaryRight));
    form = new TFmNoBorderCustom(Application);
    Application->SetMainForm(form);
    Start();
    const TRect primaryArea = Screen->PrimaryMonitor()->WorkareaRect();
    // Start: centred in the primary monitor's work area.
    EXPECT_EQ(form->BoundsRect(), Bounds(primaryArea.Left + (primaryArea.Width() - 381) / 2,
                                         primaryArea.Top + (primaryArea.Height() - 179) / 2, 381, 179));
    TMonitor* target = Screen->PrimaryMonitor();
    if (c.dragToOther) {
      target = Screen->Monitors(1 - target->MonitorNum());
      // The user drags the window over the edge: most of it on the other monitor.
      const int x = c.primaryRight ? 1440 - 300 : 1440 - 80;
      win->WmConfigure(Bounds(x, 200, 381, 179));
      ASSERT_EQ(form->Monitor(), target);
    }
    const TRect area = target->WorkareaRect();
    const TRect browser = Bounds(area.Left + (area.Width() - 980) / 2, area.Top + (area.Height() - 820) / 2, 980, 820);

    LookUp();
    EXPECT_TRUE(form->Zoomed());
    EXPECT_EQ(form->BoundsRect(), area);
    form->btnRestoreClick(form->btnRestore);
    EXPECT_EQ(form->BoundsRect(), browser);
    EXPECT_EQ(win->Bounds, browser);
    form->btnMaximizeClick(form->btnMaximize);
    EXPECT_EQ(form->BoundsRect(), area);

    // A new lookup: compact again, centred on the same monitor.
    form->NewLookup();
    hl->RunToIdle();
    EXPECT_EQ(form->BoundsRect(),
              Bounds(area.Left + (area.Width() - 381) / 2, area.Top + (area.Height() - 179) / 2, 381, 179));
    EXPECT_EQ(win->Bounds, form->BoundsRect());
  }
}

TEST_F(LookupMonitors, TheBrowserWindowOfAnUnpluggedMonitorComesBackRestorableOnTheOther) {
  hl->SetMonitors(TwoMonitors(false));
  Start();
  win->WmConfigure(Bounds(2000, 300, 381, 179));
  LookUp();
  ASSERT_EQ(form->BoundsRect(), Bounds(1440, 0, 1920, 1080));
  hl->SetMonitors({TwoMonitors(false)[0]});
  EXPECT_TRUE(form->Zoomed());
  EXPECT_EQ(form->BoundsRect(), Rect(0, 30, 1440, 900));
  form->btnRestoreClick(form->btnRestore);
  // The browser rectangle of the lost monitor, moved the least that puts it on this one.
  EXPECT_EQ(form->BoundsRect(), Bounds(1440 - 980, 900 - 820, 980, 820));
  form->NewLookup();
  EXPECT_EQ(form->BoundsRect(), Bounds((1440 - 381) / 2, 30 + (870 - 179) / 2, 381, 179));
}

}  // namespace
