/*
 * Answers which monitor holds a point or a rectangle, or lies nearest it, and does the arithmetic
 * of centring a rectangle in an area or keeping it inside one. TScreen caches the backend's
 * monitor list in FInfos, with one TMonitor object per index, and fills it lazily in
 * UpdateMonitors. Every query calls UpdateMonitors before the free functions scan FInfos. A
 * backend change report clears FMonitorsKnown and refills the cache at once.
 */
#include "platform/Monitors.h"

#include <algorithm>
#include <cstdint>

#include "platform/Forms.h"

namespace vcl {

namespace {

// An empty rectangle counts as zero area; the 64-bit product keeps a large width times height from
// overflowing int.
int64_t Area(const TRect& r) { return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height(); }

}  // namespace

int MonitorIndexAtPoint(const std::vector<TMonitorInfo>& monitors, TPoint p) {
  // The first match in list order wins, so overlapping monitors resolve to the earlier one.
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].Bounds.Contains(p)) return int(i);
  return -1;
}

int MonitorIndexOfRect(const std::vector<TMonitorInfo>& monitors, const TRect& r) {
  int best = -1;
  int64_t bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t a = Area(IntersectRect(monitors[i].Bounds, r));
    // Strict greater-than keeps the earlier monitor on a tie, and with bestArea starting at 0 a
    // rectangle that meets no monitor leaves -1.
    if (a > bestArea) {
      best = int(i);
      bestArea = a;
    }
  }
  return best;
}

int NearestMonitorIndex(const std::vector<TMonitorInfo>& monitors, const TRect& r) {
  int best = -1;
  int64_t bestDistance = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const TRect& m = monitors[i].Bounds;
    // A point is the one pixel at it.
    const int right = r.Right > r.Left ? r.Right : r.Left + 1;
    const int bottom = r.Bottom > r.Top ? r.Bottom : r.Top + 1;
    // The gap in columns plus one, or 0 when the spans overlap: monitor Right 1920 and r.Left 1925
    // give 1925 - 1920 + 1 = 6.
    const int64_t dx = r.Left >= m.Right ? int64_t(r.Left) - m.Right + 1
                       : right <= m.Left ? int64_t(m.Left) - right + 1
                                         : 0;
    const int64_t dy = r.Top >= m.Bottom ? int64_t(r.Top) - m.Bottom + 1
                       : bottom <= m.Top ? int64_t(m.Top) - bottom + 1
                                         : 0;
    const int64_t d = dx * dx + dy * dy;
    // The first monitor always takes best, and an equal distance keeps the earlier one; an empty
    // list returns -1.
    if (best < 0 || d < bestDistance) {
      best = int(i);
      bestDistance = d;
    }
  }
  return best;
}

bool MonitorsCover(const std::vector<TMonitorInfo>& monitors, const TRect& r) {
  int64_t covered = 0;
  for (const TMonitorInfo& m : monitors) covered += Area(IntersectRect(m.Bounds, r));
  // An empty rectangle has area 0, so it counts as shown.
  return covered >= Area(r);
}

int PrimaryMonitorIndex(const std::vector<TMonitorInfo>& monitors) {
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].Primary) return int(i);
  // When no entry is marked primary, index 0 stands in.
  return monitors.empty() ? -1 : 0;
}

TRect CenteredIn(TSize size, const TRect& area) {
  // A size larger than the area gives a negative offset: width 110 in an area 100 wide starts 5
  // left of it.
  return Bounds(area.Left + Div(area.Width() - size.cx, 2), area.Top + Div(area.Height() - size.cy, 2), size.cx,
                size.cy);
}

TRect KeptInside(const TRect& r, const TRect& area) {
  int dx = 0, dy = 0;
  if (r.Right > area.Right) dx = area.Right - r.Right;
  // The left test runs after the right one and overrides it: r 0..300 in area 50..250 first gets
  // dx -50, then dx 50, ending at 50..350, flush with area.Left.
  if (r.Left + dx < area.Left) dx = area.Left - r.Left;
  if (r.Bottom > area.Bottom) dy = area.Bottom - r.Bottom;
  if (r.Top + dy < area.Top) dy = area.Top - r.Top;
  return r.Offset(dx, dy);
}

// ---------------------------------------------------------------- TScreen's monitors

TScreen::~TScreen() = default;

void TScreen::WatchMonitors() const {
  // The handler is installed once; without a backend nothing is watched. Queries are const, but a
  // change must rebuild the cache, hence the cast.
  if (FWatching || !HasBackend()) return;
  FWatching = true;
  Backend().SetMonitorsChangedHandler([this] { const_cast<TScreen*>(this)->MonitorsChanged(); });
}

void TScreen::UpdateMonitors() const {
  if (FMonitorsKnown) return;
  WatchMonitors();
  std::vector<TMonitorInfo> infos = Backend().Monitors();
  // A desktop between two layouts may report no monitor: the last known ones stand meanwhile.
  if (infos.empty()) {
    // An empty report with a cache keeps the old monitors and leaves FMonitorsKnown false, so the
    // next query asks again; with no cache, one primary monitor the size of the screen is made.
    if (!FMonitors.empty()) return;
    const TSize s = Backend().ScreenSize();
    infos.push_back({Bounds(0, 0, s.cx, s.cy), Bounds(0, 0, s.cx, s.cy), true});
  }
  const int primary = PrimaryMonitorIndex(infos);
  // Exactly one entry ends up marked primary: the first marked one, else index 0.
  for (size_t i = 0; i < infos.size(); ++i) infos[i].Primary = int(i) == primary;
  // Existing TMonitor objects stay at their indices, so pointers already handed out stay valid
  // while the count holds; shrinking destroys the trailing ones.
  FMonitors.resize(infos.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    if (!FMonitors[i]) FMonitors[i] = std::make_unique<TMonitor>();
    FMonitors[i]->FMonitorNum = int(i);
    FMonitors[i]->FInfo = infos[i];
  }
  FInfos = std::move(infos);
  FMonitorsKnown = true;
}

int TScreen::MonitorCount() const {
  UpdateMonitors();
  return int(FMonitors.size());
}

TMonitor* TScreen::Monitors(int index) const {
  UpdateMonitors();
  return index >= 0 && index < int(FMonitors.size()) ? FMonitors[size_t(index)].get() : nullptr;
}

TMonitor* TScreen::PrimaryMonitor() const {
  UpdateMonitors();
  return Monitors(PrimaryMonitorIndex(FInfos));
}

TMonitor* TScreen::Fallback(int nearest, TMonitorDefaultTo defaultTo) const {
  switch (defaultTo) {
    case mdNull:
      return nullptr;
    case mdPrimary:
      return PrimaryMonitor();
    case mdNearest:
      break;
  }
  return Monitors(nearest);
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& point, TMonitorDefaultTo defaultTo) const {
  UpdateMonitors();
  const int i = MonitorIndexAtPoint(FInfos, point);
  if (i >= 0) return Monitors(i);
  // The point becomes a zero-size rectangle, which NearestMonitorIndex widens to one pixel.
  return Fallback(NearestMonitorIndex(FInfos, TRect{point.X, point.Y, point.X, point.Y}), defaultTo);
}

TMonitor* TScreen::MonitorFromRect(const TRect& rect, TMonitorDefaultTo defaultTo) const {
  UpdateMonitors();
  const int i = MonitorIndexOfRect(FInfos, rect);
  if (i >= 0) return Monitors(i);
  return Fallback(NearestMonitorIndex(FInfos, rect), defaultTo);
}

TMonitor* TScreen::MonitorFromWindow(HWND window, TMonitorDefaultTo defaultTo) const {
  TCustomForm* form = FormOfWindow(window);
  // A window with no form gets the primary monitor even under mdNearest; only mdNull yields
  // nullptr.
  if (!form) return defaultTo == mdNull ? nullptr : PrimaryMonitor();
  return MonitorFromRect(form->WindowRect(), defaultTo);
}

TRect TScreen::DesktopRect() const {
  UpdateMonitors();
  TRect r;
  for (const TMonitorInfo& m : FInfos) r = UnionRect(r, m.Bounds);
  return r;
}

bool TScreen::Shows(const TRect& rect) const {
  UpdateMonitors();
  return MonitorsCover(FInfos, rect);
}

void TScreen::MonitorsChanged() {
  // Clearing the flag makes UpdateMonitors query the backend again.
  FMonitorsKnown = false;
  UpdateMonitors();
  // A window that the monitors no longer show whole comes back onto one.
  const std::vector<TCustomForm*> forms = TCustomForm::ShownForms();
  for (TCustomForm* form : forms) form->BringOntoMonitor();
}

}  // namespace vcl
