// The screen's monitors and where windows go on them, on layouts of the headless desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;

namespace {

TMonitorInfo Monitor(TRect bounds, bool primary, int panel = 0) {
  // A panel of that height along the monitor's top edge.
  return {bounds, Rect(bounds.Left, bounds.Top + panel, bounds.Right, bounds.Bottom), primary};
}

struct TLayout {
  std::string Name;
  std::vector<TMonitorInfo> Monitors;
};

// Side by side, primary left (with a panel) or right; one left of the primary at negative x;
// one above it at negative y; none marked primary.
const std::vector<TLayout>& Layouts() {
  static const std::vector<TLayout> layouts{
      {"primary left", {Monitor(Bounds(0, 0, 1440, 900), true, 30), Monitor(Bounds(1440, 0, 1920, 1080), false)}},
      {"primary right", {Monitor(Bounds(0, 0, 1440, 900), false), Monitor(Bounds(1440, 0, 1920, 1080), true, 30)}},
      {"left of primary", {Monitor(Bounds(0, 0, 1920, 1080), true), Monitor(Bounds(-1440, 180, 1440, 900), false)}},
      {"above primary", {Monitor(Bounds(0, 0, 1920, 1080), true), Monitor(Bounds(240, -900, 1440, 900), false, 30)}},
      {"no primary named", {Monitor(Bounds(0, 0, 1440, 900), false), Monitor(Bounds(1440, 0, 1920, 1080), false)}},
  };
  return layouts;
}

class Monitors : public ::testing::Test {
 protected:
  void SetUp() override { hl = &headless::Headless(); }
  void TearDown() override {
    for (TForm* f : forms) f->Free();
    hl->SetScreenSize(1280, 1024);
    hl->RunToIdle();
  }
  TForm* NewForm(TPosition position, TRect bounds) {
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetPosition(position);
    form->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    forms.push_back(form);
    return form;
  }
  headless::THeadlessBackend* hl = nullptr;
  std::vector<TForm*> forms;
};

TEST_F(Monitors, TheScreenFindsTheMonitorOfAPointARectangleAndAWindowOnEachLayout) {
  for (const TLayout& layout : Layouts()) {
    SCOPED_TRACE(layout.Name);
    hl->SetMonitors(layout.Monitors);
    const auto& m = layout.Monitors;
    const int primary = layout.Name == "no primary named" ? 0 : (m[0].Primary ? 0 : 1);
    const int other = 1 - primary;
    ASSERT_EQ(Screen->MonitorCount(), 2);
    EXPECT_EQ(Screen->PrimaryMonitor(), Screen->Monitors(primary));
    EXPECT_TRUE(Screen->PrimaryMonitor()->Primary());
    EXPECT_FALSE(Screen->Monitors(other)->Primary());
    EXPECT_EQ(Screen->Monitors(2), nullptr);
    // The screen's size is the primary monitor's, wherever that lies.
    EXPECT_EQ(Screen->Width(), m[primary].Bounds.Width());
    EXPECT_EQ(Screen->Height(), m[primary].Bounds.Height());
    for (int i = 0; i < 2; ++i) {
      TMonitor* monitor = Screen->Monitors(i);
      EXPECT_EQ(monitor->MonitorNum(), i);
      EXPECT_EQ(monitor->BoundsRect(), m[i].Bounds);
      EXPECT_EQ(monitor->WorkareaRect(), m[i].Workarea);
      EXPECT_EQ(
          Rect(monitor->Left(), monitor->Top(), monitor->Left() + monitor->Width(), monitor->Top() + monitor->Height()),
          m[i].Bounds);
      // Corners belong to their monitor; one past the bottom-right corner does not.
      const TRect b = m[i].Bounds;
      EXPECT_EQ(Screen->MonitorFromPoint({b.Left, b.Top}), monitor);
      EXPECT_EQ(Screen->MonitorFromPoint({b.Right - 1, b.Bottom - 1}), monitor);
      // A rectangle goes to the monitor with most of it: 10 pixels over the edge do not move it.
      const TRect inside = Bounds(b.Left + 20, b.Top + 20, 300, 200);
      EXPECT_EQ(Screen->MonitorFromRect(inside), monitor);
    }
    // Straddling the shared edge: the larger share decides.
    const TRect o = m[other].Bounds, p = m[primary].Bounds;
    const TRect meet = IntersectRect(o.Inflate(1, 1), p.Inflate(1, 1));
    ASSERT_FALSE(meet.IsEmpty());
    const bool sideBySide = meet.Height() > meet.Width();
    const int edge = sideBySide ? (o.Left == p.Right ? o.Left : p.Left) : (o.Top == p.Bottom ? o.Top : p.Top);
    const bool otherAfter = sideBySide ? o.Left == edge : o.Top == edge;
    const int y = std::max(o.Top, p.Top) + 10, x = std::max(o.Left, p.Left) + 10;
    const TRect mostlyAfter = sideBySide ? Bounds(edge - 100, y, 300, 100) : Bounds(x, edge - 50, 100, 300);
    EXPECT_EQ(Screen->MonitorFromRect(mostlyAfter), Screen->Monitors(otherAfter ? other : primary));
    // Nothing there: the nearest, the primary or none, as asked.
    const TPoint far = sideBySide ? TPoint{otherAfter ? o.Right + 5000 : o.Left - 5000, o.Top + 5}
                                  : TPoint{o.Left + 5, otherAfter ? o.Bottom + 5000 : o.Top - 5000};
    EXPECT_EQ(Screen->MonitorFromPoint(far), Screen->Monitors(other));
    EXPECT_EQ(Screen->MonitorFromPoint(far, mdPrimary), Screen->PrimaryMonitor());
    EXPECT_EQ(Screen->MonitorFromPoint(far, mdNull), nullptr);
    EXPECT_EQ(Screen->MonitorFromRect(Bounds(far.X, far.Y, 50, 50)), Screen->Monitors(other));
    EXPECT_EQ(Screen->MonitorFromRect(Bounds(far.X, far.Y, 50, 50), mdNull), nullptr);
    EXPECT_EQ(Screen->DesktopRect(), UnionRect(o, p));

    // A window: by its form's place; a form knows its own monitor.
    TForm* form = NewForm(poDesigned, Bounds(o.Left + 40, o.Top + 40, 200, 100));
    form->Show();
    EXPECT_EQ(Screen->MonitorFromWindow(form->Handle()), Screen->Monitors(other));
    EXPECT_EQ(form->Monitor(), Screen->Monitors(other));
    EXPECT_EQ(Screen->MonitorFromWindow(nullptr, mdNull), nullptr);
    EXPECT_EQ(Screen->MonitorFromWindow(nullptr), Screen->PrimaryMonitor());
  }
}

TEST_F(Monitors, ACentredFormStartsInThePrimaryWorkAreaAndMaximizesOnItsOwnMonitor) {
  for (const TLayout& layout : Layouts()) {
    SCOPED_TRACE(layout.Name);
    hl->SetMonitors(layout.Monitors);
    const TRect area = Screen->PrimaryMonitor()->WorkareaRect();
    TForm* form = NewForm(poMainFormCenter, Bounds(0, 0, 381, 179));
    form->Show();
    hl->RunToIdle();
    EXPECT_EQ(form->BoundsRect(),
              Bounds(area.Left + (area.Width() - 381) / 2, area.Top + (area.Height() - 179) / 2, 381, 179));
    EXPECT_EQ(hl->WindowOf(form)->Bounds, form->BoundsRect());

    // Moved onto the other monitor by the window manager, it maximizes there and restores back.
    TMonitor* other = Screen->Monitors(1 - Screen->PrimaryMonitor()->MonitorNum());
    const TRect moved = Bounds(other->Left() + 30, other->Top() + 60, 381, 179);
    hl->WindowOf(form)->WmConfigure(moved);
    EXPECT_EQ(form->Monitor(), other);
    form->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(form->BoundsRect(), other->WorkareaRect());
    form->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(form->BoundsRect(), moved);
    form->Free();
    forms.clear();
  }
}

TEST_F(Monitors, AFormLargerThanThePrimaryStartsOnItsTopLeftNeverOnTheNextMonitor) {
  hl->SetMonitors(Layouts()[1].Monitors);  // primary right, with a panel
  TForm* form = NewForm(poScreenCenter, Bounds(0, 0, 2000, 500));
  form->Show();
  EXPECT_EQ(form->BoundsRect(), Bounds(1440, 30 + (1050 - 500) / 2, 2000, 500));
}

TEST_F(Monitors, AWindowTheMonitorsNoLongerShowWholeComesBackOntoOne) {
  hl->SetMonitors(Layouts()[0].Monitors);
  TForm* normal = NewForm(poDesigned, Bounds(3000, 500, 300, 200));
  TForm* maximized = NewForm(poDesigned, Bounds(1500, 100, 300, 200));
  TForm* straddling = NewForm(poDesigned, Bounds(1300, 100, 300, 200));
  for (TForm* f : forms) f->Show();
  maximized->Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_EQ(maximized->BoundsRect(), Bounds(1440, 0, 1920, 1080));

  // The primary moves to the right: every window is still shown whole, none moves.
  hl->SetMonitors(Layouts()[1].Monitors);
  EXPECT_EQ(straddling->BoundsRect(), Bounds(1300, 100, 300, 200));
  EXPECT_EQ(normal->BoundsRect(), Bounds(3000, 500, 300, 200));

  // The right monitor is unplugged.
  hl->SetMonitors({Monitor(Bounds(0, 0, 1440, 900), true, 30)});
  EXPECT_EQ(normal->BoundsRect(), Bounds(1440 - 300, 500, 300, 200));
  EXPECT_EQ(hl->WindowOf(normal)->Bounds, normal->BoundsRect());
  EXPECT_EQ(maximized->BoundsRect(), Rect(0, 30, 1440, 900));
  EXPECT_TRUE(maximized->Zoomed());
  // Partly on the left one, partly on nothing: wholly on the left one.
  EXPECT_EQ(straddling->BoundsRect(), Bounds(1440 - 300, 100, 300, 200));
  maximized->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(maximized->BoundsRect(), Bounds(1440 - 300, 100, 300, 200));

  // The left one shrinks: the window below its new bottom edge comes up.
  normal->SetBounds(100, 700, 300, 200);
  hl->SetMonitors({Monitor(Bounds(0, 0, 1024, 600), true)});
  EXPECT_EQ(normal->BoundsRect(), Bounds(100, 400, 300, 200));
}

}  // namespace
