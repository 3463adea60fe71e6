/*
 * Groups stored recording summaries into drives and answers event and place queries over them. The
 * constructor runs Build, which sorts the recordings that can be placed by start time. It chains
 * the normal ones into drives and attaches each other recording to the drive whose span holds its
 * start, or gives it a drive of its own. Measure then totals each drive and collects its events,
 * and the drives are ordered newest first. Events and Near only read the result and return indices
 * into drives() and recordings(); Passes turns one recording's route into its closest approaches
 * to a place.
 */
#include "CardOverview.h"

#include "GeoDistance.h"
#include "TripNeighbours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One bit per event kind, as tested against the previous recording's end_kinds mask.
std::uint32_t Bit(EventKind kind) { return 1u << static_cast<unsigned>(kind); }

struct Pass {
  double metres;
  double tick;
};

// The closest approach of each pass of `route` within `radius` of the origin of `xy` (the
// route's points as local metres around the place).
std::vector<Pass> Passes(const std::vector<RoutePoint>& route, const std::vector<LocalMetres>& xy, double radius)
{
  std::vector<Pass> passes;
  std::optional<Pass> best;
  // Projects the origin onto the piece from a to b, with t clamped to the piece: a at (-30, 10)
  // and b at (30, 10) give t = 0.5, 10 metres, and the tick halfway between theirs. A piece inside
  // the radius may improve the current pass; the first piece outside it closes the pass.
  const auto piece = [&](std::size_t a, std::size_t b) {
    const double dx = xy[b].x - xy[a].x, dy = xy[b].y - xy[a].y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(-(xy[a].x * dx + xy[a].y * dy) / length2, 0.0, 1.0) : 0.0;
    const Pass here{std::hypot(xy[a].x + t * dx, xy[a].y + t * dy), route[a].tick + t * (route[b].tick - route[a].tick)};
    if (here.metres <= radius) {
      if (!best || here.metres < best->metres)
        best = here;
    } else if (best) {
      passes.push_back(*best);
      best.reset();
    }
  };
  for (std::size_t i = 0; i < route.size(); ++i) {
    // The start of a segment always closes the current pass, so a gap in the route never joins two
    // passes.
    const bool starts = i == 0 || route[i].starts_segment;
    if (starts && best) {
      passes.push_back(*best);
      best.reset();
    }
    // A point alone in its segment is tested as a zero-length piece (t = 0), so it can still make
    // a pass.
    const bool alone = starts && (i + 1 == route.size() || route[i + 1].starts_segment);
    if (alone)
      piece(i, i);
    else if (!starts)
      piece(i - 1, i);
  }
  if (best)
    passes.push_back(*best);
  return passes;
}

}  // namespace

CardOverview::CardOverview(std::vector<RecordingSummary> recordings) : m_recordings(std::move(recordings)) { Build(); }

void CardOverview::Build()
{
  std::vector<int> normal, others;
  for (int i = 0; i < static_cast<int>(m_recordings.size()); ++i) {
    const RecordingSummary& r = m_recordings[i];
    if (r.state != SummaryState::Scanned || !r.file.start)
      m_unplaced.push_back(i);
    else
      (r.file.kind == Normal ? normal : others).push_back(i);
  }
  // Ties in start time fall back to the path, so the order does not depend on the stored order.
  const auto by_start = [this](int a, int b) {
    const RecordingFile &fa = m_recordings[a].file, &fb = m_recordings[b].file;
    return *fa.start != *fb.start ? *fa.start < *fb.start : fa.path < fb.path;
  };
  std::sort(normal.begin(), normal.end(), by_start);
  std::sort(others.begin(), others.end(), by_start);

  // Drives in time order first.
  int last = -1;
  for (int i : normal) {
    const RecordingSummary& r = m_recordings[i];
    // A normal recording that does not continue the last one opens a new drive spanning just its
    // start; end then grows to the latest start plus seconds.
    if (last < 0 || !ContinuesTrip(*m_recordings[last].file.start, m_recordings[last].seconds, *r.file.start)) {
      m_drives.emplace_back();
      m_drives.back().start = m_drives.back().end = static_cast<double>(*r.file.start);
    }
    m_drives.back().recordings.push_back(i);
    m_drives.back().end = std::max(m_drives.back().end, *r.file.start + r.seconds);
    last = i;
  }
  // Only these first drives, still in ascending start order, are searched below; the parked drives
  // added after them never take in another recording.
  const std::size_t driven = m_drives.size();
  for (int i : others) {
    const RecordingSummary& r = m_recordings[i];
    const double start = static_cast<double>(*r.file.start);
    // The last drive that started at or before it; it holds the recording when it had not ended.
    const auto after = std::upper_bound(m_drives.begin(), m_drives.begin() + driven, start,
                                        [](double t, const Drive& d) { return t < d.start; });
    // Take a drive from 100 to 400: a recording starting at 250 joins it, while one starting at
    // 450 gets a parked drive from 450 to 450 plus its seconds.
    if (after != m_drives.begin() && start <= std::prev(after)->end)
      std::prev(after)->recordings.push_back(i);
    else {
      Drive& parked = m_drives.emplace_back();
      parked.start = start;
      parked.end = start + r.seconds;
      parked.recordings = {i};
    }
  }
  for (Drive& d : m_drives) {
    std::stable_sort(d.recordings.begin(), d.recordings.end(), by_start);
    Measure(d);
  }
  std::stable_sort(m_drives.begin(), m_drives.end(), [](const Drive& a, const Drive& b) { return a.start > b.start; });
  // Event drive indices are set only now, because the sort above moves the drives.
  for (int d = 0; d < static_cast<int>(m_drives.size()); ++d)
    for (CardEvent& e : m_drives[d].events)
      e.drive = d;
}

void CardOverview::Measure(Drive& drive) const
{
  // Distance, speeds and box come from the normal recordings (the others copy their
  // telemetry); a parked drive has only its own recording.
  const bool parked = std::none_of(drive.recordings.begin(), drive.recordings.end(),
                                   [this](int i) { return m_recordings[i].file.kind == Normal; });
  // main picks the recordings whose figures count: all of them in a parked drive, otherwise only
  // the normal ones.
  const auto main = [&](int i) { return parked || m_recordings[i].file.kind == Normal; };
  int moving_tenths = 0;
  double moving_sum = 0;
  const RecordingSummary* previous = nullptr;
  std::vector<CardEvent> events;
  for (int i : drive.recordings) {
    if (!main(i))
      continue;
    const RecordingSummary& r = m_recordings[i];
    drive.metres += r.metres;
    drive.max_kmh = std::max(drive.max_kmh, r.max_kmh);
    moving_tenths += r.moving_tenths;
    moving_sum += r.moving_kmh_sum;
    drive.box.Add(r.box);
    // Bridges the seam between consecutive main recordings. Ticks are tenths of a second, so a
    // last fix at 1000 + 59.5 s and a first fix at 1060 + 0.3 s are 0.8 s apart, and the straight
    // distance between them is added; a negative or longer gap adds nothing.
    if (previous && !previous->route.empty() && !r.route.empty()) {
      const RoutePoint &a = previous->route.back(), &b = r.route.front();
      const double gap = (*r.file.start + b.tick / 10.0) - (*previous->file.start + a.tick / 10.0);
      if (gap >= 0 && gap < kSeamGapSeconds)
        drive.metres += HaversineMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    }
    for (const RecordingEvent& e : r.events) {
      // Still on from the recording before: the same event.
      if (previous && e.tick < kEventMergeTicks && (previous->end_kinds & Bit(e.kind)))
        continue;
      // The drive index stays -1 until Build has sorted the drives.
      events.push_back({-1, i, e, *r.file.start + e.tick / 10.0});
    }
    previous = &r;
  }
  // With no moving tenths the average keeps the Drive default, which also avoids dividing by zero.
  if (moving_tenths)
    drive.average_moving_kmh = moving_sum / moving_tenths;
  // The others' events count where no normal recording of the drive covers their moment.
  const auto covered = [&](double time) {
    return std::any_of(drive.recordings.begin(), drive.recordings.end(), [&](int i) {
      const RecordingSummary& r = m_recordings[i];
      return main(i) && time >= *r.file.start && time < *r.file.start + r.seconds;
    });
  };
  // In a parked drive every recording is main, so this loop adds nothing there.
  for (int i : drive.recordings) {
    if (main(i))
      continue;
    const RecordingSummary& r = m_recordings[i];
    for (const RecordingEvent& e : r.events)
      if (const double time = *r.file.start + e.tick / 10.0; !covered(time))
        events.push_back({-1, i, e, time});
  }
  std::stable_sort(events.begin(), events.end(), [](const CardEvent& a, const CardEvent& b) { return a.time < b.time; });
  // Counts are taken after merging and coverage, so they match drive.events.
  for (const CardEvent& e : events)
    ++drive.event_counts[static_cast<std::size_t>(e.event.kind)];
  drive.events = std::move(events);
}

std::vector<CardEvent> CardOverview::Events(const EventFilter& filter) const
{
  std::vector<CardEvent> out;
  for (int d = 0; d < static_cast<int>(m_drives.size()); ++d) {
    // filter.drive indexes drives() as ordered newest first.
    if (filter.drive >= 0 && d != filter.drive)
      continue;
    for (const CardEvent& e : m_drives[d].events)
      if ((filter.kinds.empty() || filter.kinds.count(e.event.kind)) && (!filter.from || e.time >= *filter.from) &&
          (!filter.to || e.time < *filter.to))
        out.push_back(e);
  }
  // The sort is stable, so events at the same time keep their drive and recording order.
  std::stable_sort(out.begin(), out.end(), [](const CardEvent& a, const CardEvent& b) { return a.time > b.time; });
  return out;
}

std::vector<NearMoment> CardOverview::Near(double latitude, double longitude, double metres) const
{
  std::vector<NearMoment> out;
  // For 50 m the latitude margin is about 0.00045 degrees. The longitude margin widens by
  // 1/cos(latitude), doubling at 60 degrees, and the 1e-6 floor keeps it finite at the poles.
  const double lat_margin = metres / kEarthRadiusMetres * 180.0 / std::numbers::pi;
  const double lon_margin = lat_margin / std::max(std::cos(latitude * std::numbers::pi / 180.0), 1e-6);
  for (int d = 0; d < static_cast<int>(m_drives.size()); ++d) {
    std::vector<NearMoment> found;
    for (int i : m_drives[d].recordings) {
      const RecordingSummary& r = m_recordings[i];
      // A recording without a valid box, or whose box widened by the margins misses the place, is
      // skipped before any route point is projected.
      if (!r.box.valid || latitude < r.box.min_lat - lat_margin || latitude > r.box.max_lat + lat_margin ||
          longitude < r.box.min_lon - lon_margin || longitude > r.box.max_lon + lon_margin)
        continue;
      std::vector<LocalMetres> xy;
      xy.reserve(r.route.size());
      for (const RoutePoint& p : r.route)
        xy.push_back(ToLocalMetres(latitude, longitude, p.latitude, p.longitude));
      for (const Pass& pass : Passes(r.route, xy, metres)) {
        // The tick is rounded to whole tenths, and the time is derived from the rounded tick.
        const auto tick = static_cast<std::int32_t>(std::lround(pass.tick));
        found.push_back({d, i, tick, *r.file.start + tick / 10.0, pass.metres});
      }
    }
    // One moment per pass, also where recordings overlap or a pass crosses a seam.
    std::sort(found.begin(), found.end(), [](const NearMoment& a, const NearMoment& b) { return a.time < b.time; });
    for (const NearMoment& m : found) {
      // found holds one drive's moments in time order. A moment less than kSameMomentSeconds after
      // the last kept one of the same drive merges into it, keeping the closer; because a
      // replacement moves the kept time later, a chain of close moments collapses into one.
      if (!out.empty() && out.back().drive == d && m.time - out.back().time < kSameMomentSeconds) {
        if (m.metres < out.back().metres)
          out.back() = m;
        continue;
      }
      out.push_back(m);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const NearMoment& a, const NearMoment& b) { return a.time > b.time; });
  return out;
}

namespace {

constexpr const char* kKindKeys[kEventKindCount] = {
    "lane-departure", "vehicle-ahead", "pedestrian", "drowsy", "distracted", "yawning",
    "phone", "smoking", "harsh-braking", "harsh-acceleration", "impact"};

}  // namespace

// Indexes the table by the enum's number, so the table's order must follow EventKind's.
const char* EventKindKey(EventKind kind) { return kKindKeys[static_cast<std::size_t>(kind)]; }

// Linear search of the same table; any key not in it gives nullopt.
std::optional<EventKind> EventKindOfKey(std::string_view key)
{
  for (int k = 0; k < kEventKindCount; ++k)
    if (key == kKindKeys[k])
      return static_cast<EventKind>(k);
  return std::nullopt;
}
