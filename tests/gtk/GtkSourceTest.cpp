// The GLib source an object holds: it runs once, goes with its holder, and can be started again
// from its own call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/GtkSource.h"

using vcl::gtk::TGtkSource;

namespace {

// Runs the default main context until nothing is ready to dispatch.
void Drain() {
  // With may_block FALSE each iteration returns whether it dispatched anything, so the loop ends
  // once nothing is ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the default main context until done or until timeoutMs passed.
template <class F>
void RunUntil(F done, int timeoutMs) {
  // g_get_monotonic_time counts microseconds, hence the factor of 1000; each iteration blocks
  // until some source is ready.
  const gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
}

TEST(GtkSource, RunsOnceAndIsPendingUntilItRuns) {
  TGtkSource source;
  int runs = 0;
  EXPECT_FALSE(source.Pending());
  source.Idle(G_PRIORITY_DEFAULT_IDLE, [&] {
    // Inside its own call the source already counts as finished, which lets the call start it
    // again.
    EXPECT_FALSE(source.Pending());
    ++runs;
  });
  EXPECT_TRUE(source.Pending());
  Drain();
  // The second Drain shows the source does not run a second time.
  Drain();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(source.Pending());
}

TEST(GtkSource, NeverRunsOnceCancelledReplacedOrItsHolderIsGone) {
  std::string ran;
  {
    TGtkSource gone;
    // The holder ends before any dispatch, so this callback must never run.
    gone.Idle(G_PRIORITY_HIGH, [&] { ran += "gone "; });
  }
  TGtkSource cancelled;
  cancelled.Idle(G_PRIORITY_HIGH, [&] { ran += "cancelled "; });
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.Pending());
  TGtkSource replaced;
  replaced.Idle(G_PRIORITY_HIGH, [&] { ran += "first "; });
  // A new Timeout on the same holder replaces its pending idle, so "first" never runs.
  replaced.Timeout(G_PRIORITY_DEFAULT, 0, [&] { ran += "second "; });
  TGtkSource movedFrom;
  movedFrom.Idle(G_PRIORITY_HIGH, [&] { ran += "moved "; });
  TGtkSource movedTo(std::move(movedFrom));
  EXPECT_FALSE(movedFrom.Pending());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_TRUE(movedTo.Pending());
  TGtkSource overwritten;
  overwritten.Idle(G_PRIORITY_HIGH, [&] { ran += "overwritten "; });
  // Move assignment drops the pending source of the target and takes over the moved one, so
  // "moved" runs and "overwritten" does not.
  overwritten = std::move(movedTo);
  // A zero-interval timeout may not be ready on the first pass, so this waits up to a second for
  // both.
  RunUntil([&] { return !replaced.Pending() && !overwritten.Pending(); }, 1000);
  Drain();
  EXPECT_EQ(ran, "moved second ");
}

TEST(GtkSource, KeepsThePriorityItWasGiven) {
  std::string order;
  TGtkSource low, high, idle;
  low.Idle(G_PRIORITY_LOW, [&] { order += "low "; });
  idle.Idle(G_PRIORITY_DEFAULT_IDLE, [&] { order += "idle "; });
  // The sources are added out of priority order; GLib dispatches lower priority numbers first.
  high.Idle(G_PRIORITY_HIGH, [&] { order += "high "; });
  Drain();
  EXPECT_EQ(order, "high idle low ");
}

TEST(GtkSource, ItsCallMayStartItAgainOrFreeItsHolder) {
  TGtkSource again;
  int runs = 0;
  // The call re-arms its own holder twice with a 1 ms timeout, so it runs three times in all.
  std::function<void()> step = [&] {
    if (++runs < 3) again.Timeout(G_PRIORITY_DEFAULT, 1, step);
  };
  again.Idle(G_PRIORITY_DEFAULT, step);
  RunUntil([&] { return runs >= 3; }, 1000);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(again.Pending());

  auto holder = std::make_unique<TGtkSource>();
  bool ran = false;
  // The callback destroys its own holder, and this must not stop it from finishing.
  holder->Idle(G_PRIORITY_DEFAULT, [&] {
    holder.reset();
    ran = true;
  });
  Drain();
  EXPECT_TRUE(ran);
  EXPECT_EQ(holder, nullptr);
}

}  // namespace
