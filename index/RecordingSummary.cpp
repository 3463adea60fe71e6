#include "RecordingSummary.h"

#include "GeoDistance.h"

#include <algorithm>
#include <cmath>

namespace {

bool HasPosition(const TrackPoint& p)
{
  return p.fix && std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= 90 &&
         std::fabs(p.longitude) <= 180;
}

double Kmh(const TrackPoint& p)
{
  if (!SpeedKnown(p))
    return -1;
  return p.speedUnit == 0 ? p.speed : p.speed * 1.609344;
}

// Marks with `keep` the points of [first, last] that Douglas-Peucker keeps at `tolerance`
// metres, measuring each point against where the line between the kept ones puts it at its
// tick (so that a point of the thinned route, interpolated in time, lies where the vehicle
// was); first and last are kept by the caller.
void Simplify(const std::vector<LocalMetres>& xy, const std::vector<std::int32_t>& ticks, std::size_t first,
              std::size_t last, double tolerance, std::vector<bool>& keep)
{
  std::vector<std::pair<std::size_t, std::size_t>> spans{{first, last}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    if (b <= a + 1)
      continue;
    double worst = -1;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double f = static_cast<double>(ticks[i] - ticks[a]) / (ticks[b] - ticks[a]);
      const double d = std::hypot(xy[i].x - (xy[a].x + f * (xy[b].x - xy[a].x)),
                                  xy[i].y - (xy[a].y + f * (xy[b].y - xy[a].y)));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst > tolerance) {
      keep[at] = true;
      spans.push_back({a, at});
      spans.push_back({at, b});
    }
  }
}

}  // namespace

void GeoBox::Add(double lat, double lon)
{
  if (!valid) {
    min_lat = max_lat = lat;
    min_lon = max_lon = lon;
    valid = true;
    return;
  }
  min_lat = std::min(min_lat, lat);
  max_lat = std::max(max_lat, lat);
  min_lon = std::min(min_lon, lon);
  max_lon = std::max(max_lon, lon);
}

void GeoBox::Add(const GeoBox& other)
{
  if (other.valid) {
    Add(other.min_lat, other.min_lon);
    Add(other.max_lat, other.max_lon);
  }
}

std::vector<RoutePoint> ThinRoute(const std::vector<TrackPoint>& points)
{
  // One stretch at a time: fixes less than a second apart.
  std::vector<RoutePoint> route;
  std::vector<const TrackPoint*> stretch;
  const auto flush = [&route, &stretch] {
    if (stretch.empty())
      return;
    // At most one point a second, the stretch's last fix included.
    std::vector<const TrackPoint*> picked{stretch.front()};
    for (std::size_t i = 1; i < stretch.size(); ++i) {
      const bool last = i + 1 == stretch.size();
      if (stretch[i]->tick - picked.back()->tick >= 10) {
        picked.push_back(stretch[i]);
      } else if (last) {
        if (picked.size() > 1)
          picked.back() = stretch[i];
        else
          picked.push_back(stretch[i]);
      }
    }
    std::vector<LocalMetres> xy;
    std::vector<std::int32_t> ticks;
    for (const TrackPoint* p : picked) {
      xy.push_back(ToLocalMetres(picked.front()->latitude, picked.front()->longitude, p->latitude, p->longitude));
      ticks.push_back(p->tick);
    }
    std::vector<bool> keep(picked.size(), false);
    keep.front() = keep.back() = true;
    Simplify(xy, ticks, 0, picked.size() - 1, kRouteToleranceMetres, keep);
    for (std::size_t i = 0; i < picked.size(); ++i)
      if (keep[i])
        route.push_back({picked[i]->tick, picked[i]->latitude, picked[i]->longitude, Kmh(*picked[i]), i == 0});
    stretch.clear();
  };
  for (const TrackPoint& p : points) {
    if (!HasPosition(p))
      continue;
    if (!stretch.empty() && p.tick - stretch.back()->tick >= kRouteGapTicks)
      flush();
    stretch.push_back(&p);
  }
  flush();
  return route;
}

RecordingSummary SummarizeRecording(RecordingFile file, const RecordingScan& scan)
{
  RecordingSummary s;
  s.file = std::move(file);
  // A container that does not tell its length: the texts' span stands in for it.
  s.seconds = scan.seconds > 0 || scan.texts.empty() ? scan.seconds : (scan.texts.back().tick + 1) / 10.0;
  s.cameras = scan.cameras;

  std::vector<TrackPoint> points;
  points.reserve(scan.texts.size());
  TrackPoint point;
  for (const TelemetryText& t : scan.texts)
    if (TrackPointOfText(t.text, t.tick, point))
      points.push_back(point);

  const TrackPoint* previous_fix = nullptr;
  for (const TrackPoint& p : points) {
    if (const double kmh = Kmh(p); kmh >= 0) {
      s.max_kmh = std::max(s.max_kmh, kmh);
      if (kmh > kMovingKmh) {
        ++s.moving_tenths;
        s.moving_kmh_sum += kmh;
      }
    }
    if (!HasPosition(p))
      continue;
    ++s.fixes;
    s.box.Add(p.latitude, p.longitude);
    if (previous_fix && p.tick - previous_fix->tick < kRouteGapTicks)
      s.metres += HaversineMetres(previous_fix->latitude, previous_fix->longitude, p.latitude, p.longitude);
    previous_fix = &p;
  }

  for (const TrackEvent& e : DetectEvents(points)) {
    const auto at = std::lower_bound(points.begin(), points.end(), e.tick,
                                     [](const TrackPoint& p, std::int32_t tick) { return p.tick < tick; });
    RecordingEvent event{e.tick, e.kind};
    if (at != points.end() && at->tick == e.tick) {
      event.fix = HasPosition(*at);
      if (event.fix) {
        event.latitude = at->latitude;
        event.longitude = at->longitude;
      }
      event.kmh = Kmh(*at);
    }
    s.events.push_back(event);
  }
  // The conditions still on when the recording ends: the events the last text alone starts.
  if (!points.empty())
    for (const TrackEvent& e : DetectEvents({points.back()}))
      s.end_kinds |= 1u << static_cast<unsigned>(e.kind);

  s.route = ThinRoute(points);
  return s;
}
