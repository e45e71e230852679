// The desktop's monitors as the screen object hands them out, and the arithmetic of placing a
// window on one of them.
#pragma once

#include <vector>

#include "platform/BackendTypes.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace vcl {

// What a monitor query answers when no monitor holds the point or rectangle.
enum class TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };
using enum TMonitorDefaultTo;

// One monitor. The screen owns it and keeps it while the monitor count stays; a change of the
// desktop updates it in place.
class TMonitor : public TObject {
 public:
  int MonitorNum() const { return FMonitorNum; }
  bool Primary() const { return FInfo.Primary; }
  TRect BoundsRect() const { return FInfo.Bounds; }
  TRect WorkareaRect() const { return FInfo.Workarea; }
  int Left() const { return FInfo.Bounds.Left; }
  int Top() const { return FInfo.Bounds.Top; }
  int Width() const { return FInfo.Bounds.Width(); }
  int Height() const { return FInfo.Bounds.Height(); }

 private:
  friend class TScreen;
  int FMonitorNum = 0;
  TMonitorInfo FInfo;
};

// The index of the monitor that holds the point (its bounds contain it), or -1.
int MonitorIndexAtPoint(const std::vector<TMonitorInfo>& monitors, TPoint p);
// The index of the monitor that holds the largest part of the rectangle (the first of equal
// ones), or -1 when the rectangle meets none.
int MonitorIndexOfRect(const std::vector<TMonitorInfo>& monitors, const TRect& r);
// The index of the monitor nearest the rectangle (the gap between the two, each way, squared
// and summed; a point is an empty rectangle), or -1 when there is none.
int NearestMonitorIndex(const std::vector<TMonitorInfo>& monitors, const TRect& r);
// Whether every pixel of the rectangle lies on one of the monitors (which do not overlap).
bool MonitorsCover(const std::vector<TMonitorInfo>& monitors, const TRect& r);
// The primary monitor's index: the one marked primary, else the first; -1 when there is none.
int PrimaryMonitorIndex(const std::vector<TMonitorInfo>& monitors);

// A rectangle of the size centred in area (halves truncated toward zero, as the platform does).
TRect CenteredIn(TSize size, const TRect& area);
// The rectangle moved (not resized) the least distance that puts it inside area; one larger
// than area lies on area's left or top edge.
TRect KeptInside(const TRect& r, const TRect& area);

}  // namespace vcl
