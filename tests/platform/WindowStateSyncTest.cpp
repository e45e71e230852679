// A top-level window's state and bounds against what window managers really report, in the
// orders they report it, on a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowStateSync.h"

using namespace vcl;

namespace {

using TState = TNativeState;

const TRect WorkArea = Bounds(0, 0, 1024, 740);
const TRect Compact = Bounds(100, 100, 381, 179);

// One thing that happens to the window: the class library asks, the window manager reports, or
// time passes.
struct TStep {
  enum TKind { AskBounds, AskState, Configure, State, Wait, DragStart, DragEnd } Kind;
  TRect Rect{};
  TState NewState = TState::Normal;
  int Ms = 0;
};

TStep Ask(TRect bounds) { return {TStep::AskBounds, bounds}; }
TStep Ask(TState state) { return {TStep::AskState, state == TState::Maximized ? WorkArea : TRect{}, state}; }
// The window manager configures the window at these bounds; the backend reads its origin.
TStep Wm(TRect bounds) { return {TStep::Configure, bounds}; }
TStep Wm(TState state) { return {TStep::State, {}, state}; }
TStep Wait(int ms) { return {TStep::Wait, {}, TState::Normal, ms}; }
TStep Drag() { return {TStep::DragStart}; }
TStep Drop() { return {TStep::DragEnd}; }

std::string Name(TState s) {
  return s == TState::Maximized ? "maximized" : s == TState::Minimized ? "minimized" : "normal";
}

// Plays the steps as a backend does and lists what the class library hears.
class TPlayer {
 public:
  std::vector<std::string> Play(const std::vector<TStep>& steps) {
    for (const TStep& step : steps) {
      switch (step.Kind) {
        case TStep::AskBounds:
          FSync.RequestBounds(step.Rect);
          break;
        case TStep::AskState:
          FSync.RequestState(step.NewState, step.Rect);
          break;
        case TStep::Configure:
          FWindow = step.Rect;
          FSync.SizeConfigured({step.Rect.Width(), step.Rect.Height()});
          Hear(FSync.PositionKnown({step.Rect.Left, step.Rect.Top}));
          break;
        case TStep::State:
          Hear(FSync.StateReported(step.NewState));
          break;
        case TStep::Wait: {
          const int64_t until = FNow + step.Ms;
          // At each wake-up the backend expires what is due and reads the window's place again.
          while (FSync.WakeAt() && FSync.WakeAt() <= until) {
            FNow = std::max(FNow, FSync.WakeAt());
            Hear(FSync.Expire());
            if (!FWindow.IsEmpty()) Hear(FSync.PositionKnown({FWindow.Left, FWindow.Top}));
          }
          FNow = until;
          break;
        }
        case TStep::DragStart:
          FSync.DragStarted();
          break;
        case TStep::DragEnd:
          FSync.DragEnded();
          break;
      }
    }
    return FHeard;
  }

  TWindowStateSync& Sync() { return FSync; }

 private:
  void Hear(const TWindowStateSync::TReport& report) {
    if (report.State) FHeard.push_back("state " + Name(*report.State));
    if (const auto& b = report.Bounds)
      FHeard.push_back("bounds " + std::to_string(b->Left) + " " + std::to_string(b->Top) + " " +
                       std::to_string(b->Width()) + " " + std::to_string(b->Height()));
  }

  int64_t FNow = 50'000;
  TRect FWindow;
  TWindowStateSync FSync{[this] { return FNow; }};
  std::vector<std::string> FHeard;
};

struct TCase {
  const char* Name;
  std::vector<TStep> Steps;
  std::vector<std::string> Heard;
};

class WindowStateSync : public ::testing::TestWithParam<TCase> {};

TEST_P(WindowStateSync, ReportsOnlyTheWindowManagersOwnDoingAndSettledResults) {
  // Every case starts with the window shown at its compact place, as the window manager
  // reported it.
  std::vector<TStep> steps{Ask(Compact), Wm(Compact)};
  steps.insert(steps.end(), GetParam().Steps.begin(), GetParam().Steps.end());
  std::vector<std::string> heard{"bounds 100 100 381 179"};
  heard.insert(heard.end(), GetParam().Heard.begin(), GetParam().Heard.end());
  EXPECT_EQ(TPlayer().Play(steps), heard);
}

const TCase Cases[] = {
    {"MaximizeAnsweredByAConfigureBeforeTheStateChange",
     {Ask(TState::Maximized), Wm(WorkArea), Wm(TState::Maximized), Wait(3000)},
     {"bounds 0 0 1024 740"}},
    {"MaximizeAnsweredByTheStateChangeBeforeTheConfigure",
     {Ask(TState::Maximized), Wm(Compact), Wm(TState::Maximized), Wm(WorkArea), Wait(3000)},
     {"bounds 0 0 1024 740"}},
    // Browser mode: new bounds, then at once maximized; the window manager still carries out
    // the first when the second is asked for.
    {"BoundsThenMaximizeReportsNoStepInBetween",
     {Ask(Bounds(150, 102, 980, 820)), Ask(TState::Maximized), Wm(Bounds(150, 102, 980, 820)), Wm(TState::Maximized),
      Wait(200), Wm(WorkArea), Wait(3000)},
     {"bounds 0 0 1024 740"}},
    {"RefusedMinimizeGoesBackOnceOverdue",
     {Ask(TState::Minimized), Wait(999), Wm(Compact), Wait(1), Wait(3000)},
     {"state normal"}},
    // The form took the work area as its bounds when it maximized: it hears where the window is.
    {"RefusedMaximizeGoesBackOnceOverdue",
     {Ask(TState::Maximized), Wait(1000), Wait(3000)},
     {"state normal", "bounds 100 100 381 179"}},
    // Answered after the deadline: the form went back, and now follows the window again.
    {"LateMinimizeIsReportedAsTheWindowManagersOwn",
     {Ask(TState::Minimized), Wait(1500), Wm(TState::Minimized)},
     {"state normal", "state minimized"}},
    {"WindowManagersOwnChangesAreReported",
     {Wm(TState::Maximized), Wm(WorkArea), Wm(TState::Normal), Wm(Compact), Wm(TState::Minimized),
      Wm(TState::Minimized)},
     {"state maximized", "bounds 0 0 1024 740", "state normal", "bounds 100 100 381 179", "state minimized"}},
    {"MinimizeThroughAStepIsNotNews",
     {Ask(TState::Maximized), Wm(TState::Maximized), Wm(WorkArea), Ask(TState::Minimized), Wm(TState::Normal),
      Wm(TState::Minimized), Wait(3000)},
     {"bounds 0 0 1024 740"}},
    // Bounds the form took while maximized (or minimized) come with the restore; the
    // maximized place reported on the way is stale.
    {"BoundsSetWhileMaximizedAreWhereRestoreGoes",
     {Ask(TState::Maximized), Wm(TState::Maximized), Wm(WorkArea), Ask(TState::Normal), Ask(Bounds(100, 50, 400, 300)),
      Wm(WorkArea), Wm(TState::Normal), Wm(Bounds(100, 50, 400, 300)), Wait(3000)},
     {"bounds 0 0 1024 740", "bounds 100 50 400 300"}},
    {"BoundsSetWhileMinimizedAreWhereRestoreGoes",
     {Ask(TState::Minimized), Wm(TState::Minimized), Ask(TState::Normal), Ask(Bounds(5, 6, 200, 100)),
      Wm(TState::Normal), Wm(Compact), Wm(Bounds(5, 6, 200, 100)), Wait(3000)},
     {"bounds 5 6 200 100"}},
    // The window manager restores a maximized window that the user drags by its title bar;
    // the form restores too, and the window follows the pointer, not the form's old place.
    {"RestoreWhileTheUserMovesTheWindowFollowsTheMove",
     {Ask(TState::Maximized), Wm(WorkArea), Wm(TState::Maximized), Drag(), Wm(TState::Normal), Ask(TState::Normal),
      Ask(Compact), Wm(Bounds(300, 10, 381, 179)), Wm(Bounds(320, 40, 381, 179)), Drop(), Wait(3000)},
     {"bounds 0 0 1024 740", "state normal", "bounds 300 10 381 179", "bounds 320 40 381 179"}},
    // The window never reached the bounds asked for: once overdue, where it is gets reported,
    // also where it was reported before; what comes late is news.
    {"AConfigureAfterTheDeadlineIsReported",
     {Ask(Bounds(300, 200, 381, 179)), Wm(Compact), Wait(999), Wait(1), Wm(Bounds(300, 200, 381, 179)), Wait(3000)},
     {"bounds 100 100 381 179", "bounds 300 200 381 179"}},
    {"AStaleConfigureAfterTheDeadlineIsReported",
     {Ask(Bounds(300, 200, 381, 179)), Wait(1500), Wm(Compact)},
     {"bounds 100 100 381 179"}},
    {"BoundsReachedWithinTheDeadlineAreReportedOnce",
     {Ask(Bounds(300, 200, 381, 179)), Wm(Bounds(300, 200, 381, 179)), Wm(Bounds(300, 200, 381, 179)), Wait(3000)},
     {"bounds 300 200 381 179"}},
};

INSTANTIATE_TEST_SUITE_P(Orders, WindowStateSync, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowStateSyncRules, ResizeIsRefusedWhileMaximizedOrAboutToBe) {
  TPlayer player;
  TWindowStateSync& sync = player.Sync();
  EXPECT_TRUE(sync.ResizeAllowed());
  sync.RequestState(TState::Maximized, WorkArea);
  EXPECT_FALSE(sync.ResizeAllowed());
  player.Play({Wm(TState::Maximized)});
  sync.RequestState(TState::Normal);
  EXPECT_FALSE(sync.ResizeAllowed());  // until the window manager has restored it
  player.Play({Wm(TState::Normal)});
  EXPECT_TRUE(sync.ResizeAllowed());
}

TEST(WindowStateSyncRules, WakesOnlyWhileSomethingIsOverdueLater) {
  TPlayer player;
  TWindowStateSync& sync = player.Sync();
  player.Play({Wm(Compact)});
  sync.RequestBounds(Bounds(1, 2, 300, 200));
  EXPECT_EQ(sync.WakeAt(), 0);  // nothing held back yet
  player.Play({Wm(Compact)});
  EXPECT_EQ(sync.WakeAt(), 51'000);
  sync.RequestState(TState::Minimized);
  player.Play({Wm(TState::Minimized), Wm(Bounds(1, 2, 300, 200))});
  EXPECT_EQ(sync.WakeAt(), 0);  // both answered
}

}  // namespace
