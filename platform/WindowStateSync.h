// A top-level window's state and bounds: what the class library asked the window manager for,
// reconciled with what the window manager reports back. Backend-neutral: a backend feeds it its
// native window's requests and reports, and hands on the reports it returns.
//
// The class library keeps its own truth and changes it at once when it asks for a change; the
// window manager carries the request out later, sometimes through steps in between (a maximize
// first answered by a configure at the old place, or a state change before the new size).
// While a request is under way (for at most AnswerMs), those steps are not reported: they would
// arrive after the class library moved on and undo its own truth. The settled result is
// reported once it is reached; an answer that never comes (a refused minimize) leaves the
// request overdue, and what the window manager really shows is reported then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Backend.h"

namespace vcl {

class TWindowStateSync {
 public:
  // Milliseconds of a monotonic clock.
  using TClock = std::function<int64_t()>;
  // How long the window manager's reports count as the steps towards a request.
  static constexpr int64_t AnswerMs = 1000;

  // What the class library is to hear (INativeWindowSink::StateChanged, then Configured).
  struct TReport {
    std::optional<TNativeState> State;
    std::optional<TRect> Bounds;
    bool Empty() const { return !State && !Bounds; }
  };

  explicit TWindowStateSync(TClock clock);

  // ---- the class library's requests, recorded before the native window is told
  // Screen bounds of the whole window.
  void RequestBounds(TRect bounds);
  // A state; for a maximize, maximizedBounds is where the window manager will put the window
  // (the monitor's work area; empty when unknown). A restore ends the wait for earlier bounds:
  // the window goes back to those from before, or to those asked for next.
  void RequestState(TNativeState state, TRect maximizedBounds = {});
  // A move or resize driven by the pointer through the window manager began or ended. While it
  // lasts, where the window manager puts the window is the user's doing and reported at once.
  void DragStarted() { FDragging = true; }
  void DragEnded() { FDragging = false; }

  // ---- the window manager's reports
  // The window's size changed (a configure); its position is read separately.
  void SizeConfigured(TSize size) { FSize = size; }
  // Where the window's origin is now on the screen (read after a configure, on mapping, from a
  // press, and at the wake-up time).
  TReport PositionKnown(TPoint origin);
  TReport StateReported(TNativeState state);

  // ---- the clock
  // When (clock milliseconds) Expire is due, 0 for never. A backend calls Expire then, and
  // reads the window's position again.
  int64_t WakeAt() const;
  TReport Expire();

  // ---- what is known
  TNativeState NativeState() const { return FNativeState; }
  TNativeState RequestedState() const { return FRequestedState; }
  // A resize drag is refused while the window is maximized or about to be.
  bool ResizeAllowed() const {
    return FNativeState != TNativeState::Maximized && FRequestedState != TNativeState::Maximized;
  }
  TRect ReportedBounds() const { return FReportedBounds; }

 private:
  TClock FClock;
  TSize FSize;
  TRect FReportedBounds;
  TRect FRequestedBounds;
  int64_t FBoundsDeadline = 0;
  // A position read while a bounds request was under way was held back.
  bool FBoundsHeld = false;
  // The wait ended with the window elsewhere; the next read tells where.
  bool FBoundsOverdue = false;
  // The state as the window manager last reported it, and the one last asked for.
  TNativeState FNativeState = TNativeState::Normal;
  TNativeState FRequestedState = TNativeState::Normal;
  int64_t FStateDeadline = 0;
  bool FDragging = false;
};

}  // namespace vcl
