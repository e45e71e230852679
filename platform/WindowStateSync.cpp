#include "platform/WindowStateSync.h"

#include <algorithm>
#include <utility>

namespace vcl {

TWindowStateSync::TWindowStateSync(TClock clock) : FClock(std::move(clock)) {}

void TWindowStateSync::RequestBounds(TRect bounds) {
  FRequestedBounds = bounds;
  FBoundsDeadline = bounds == FReportedBounds || bounds.IsEmpty() ? 0 : FClock() + AnswerMs;
  FBoundsOverdue = false;
  if (!FBoundsDeadline) FBoundsHeld = false;
}

void TWindowStateSync::RequestState(TNativeState state, TRect maximizedBounds) {
  FRequestedState = state;
  FStateDeadline = state == FNativeState ? 0 : FClock() + AnswerMs;
  if (state == TNativeState::Maximized && FNativeState != TNativeState::Maximized && !maximizedBounds.IsEmpty())
    RequestBounds(maximizedBounds);
  if (state == TNativeState::Normal) {
    FBoundsDeadline = 0;
    FBoundsHeld = false;
    FBoundsOverdue = false;
  }
}

TWindowStateSync::TReport TWindowStateSync::PositionKnown(TPoint origin) {
  if (FSize.cx <= 0 || FSize.cy <= 0) return {};  // not configured yet
  const TRect bounds = Bounds(origin.X, origin.Y, FSize.cx, FSize.cy);
  // Once a request is overdue, a window that did not reach it is reported even where it was
  // reported before: the class library believes the bounds it asked for.
  bool missed = std::exchange(FBoundsOverdue, false) && bounds != FRequestedBounds;
  if (FBoundsDeadline) {
    if (bounds != FRequestedBounds) {
      if (!FDragging && FClock() < FBoundsDeadline) {
        FBoundsHeld = true;  // a step on the way, or a stale place: read again when overdue
        return {};
      }
      missed = true;
    }
    FBoundsDeadline = 0;
    FBoundsHeld = false;
  }
  if (bounds == FReportedBounds && !missed) return {};
  FReportedBounds = bounds;
  return {.State = {}, .Bounds = bounds};
}

TWindowStateSync::TReport TWindowStateSync::StateReported(TNativeState state) {
  FNativeState = state;
  if (FStateDeadline && FClock() < FStateDeadline) {
    // The request being carried out, possibly through a step in between: not news.
    if (state == FRequestedState) FStateDeadline = 0;
    return {};
  }
  FStateDeadline = 0;
  // What the class library asked for last is what it believes: only a difference is news.
  if (state == FRequestedState) return {};
  FRequestedState = state;
  return {.State = state, .Bounds = {}};
}

int64_t TWindowStateSync::WakeAt() const {
  const int64_t bounds = FBoundsHeld ? FBoundsDeadline : 0;
  if (!bounds || !FStateDeadline) return std::max(bounds, FStateDeadline);
  return std::min(bounds, FStateDeadline);
}

TWindowStateSync::TReport TWindowStateSync::Expire() {
  const int64_t now = FClock();
  TReport report;
  if (FStateDeadline && now >= FStateDeadline) {
    FStateDeadline = 0;
    // No answer came: the window manager refused, and the window is where it was.
    if (FNativeState != FRequestedState) {
      FRequestedState = FNativeState;
      report.State = FNativeState;
    }
  }
  if (FBoundsDeadline && now >= FBoundsDeadline) {
    // The next position read is reported as it is.
    FBoundsDeadline = 0;
    FBoundsHeld = false;
    FBoundsOverdue = true;
  }
  return report;
}

}  // namespace vcl
