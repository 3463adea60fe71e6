// A card as drives, events and passes, built from its stored recording summaries.
//
// Drives: the normal recordings, in start-time order, make the drives; a recording that
// continues the one before it (ContinuesTrip) belongs to its drive. An event or manual
// recording belongs to the drive whose span (first start to last end) its start falls in, and
// its events count there; one outside every drive (recorded while parked) is a drive of its
// own. Recordings that could not be read, or whose names carry no start time, are in no drive.
//
// Events are counted once: a condition still on where the camera started the next recording
// is not a new event there, and an event or manual recording's events count only at moments
// no normal recording of its drive covers (it holds a copy of their telemetry around its
// moment; where a normal recording is missing or unreadable, its own events stand in).
//
// Times are civil times as the recording names give them, in seconds (RecordingStartSeconds'
// count: the camera's clock read as UTC, so no zone or daylight saving shifts them).
#pragma once

#include "RecordingSummary.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

constexpr int kEventKindCount = static_cast<int>(EventKind::Impact) + 1;
// Passes of one drive this close in time are the same pass (seen by two recordings).
constexpr double kSameMomentSeconds = 2.0;
// Fixes at the seam between two recordings of a drive are joined when less than this apart by
// the names' times (a second, plus a second for the names' rounding).
constexpr double kSeamGapSeconds = 2.0;
constexpr double kDefaultNearMetres = 50.0;

struct CardEvent {
  int drive = -1;      // index in CardOverview::drives()
  int recording = -1;  // index in CardOverview::recordings()
  RecordingEvent event;
  double time = 0;  // civil seconds
};

struct Drive {
  double start = 0;  // civil seconds
  double end = 0;
  double metres = 0;
  double max_kmh = -1;             // -1 when no speed was read
  double average_moving_kmh = -1;  // -1 when it never moved
  std::array<int, kEventKindCount> event_counts{};  // by EventKind
  GeoBox box;
  std::vector<int> recordings;    // indices in CardOverview::recordings(), by start time
  std::vector<CardEvent> events;  // counted once, in time order

  double Seconds() const { return end - start; }
  int EventCount() const { return static_cast<int>(events.size()); }
};

struct EventFilter {
  std::set<EventKind> kinds;    // empty: every kind
  std::optional<double> from;   // civil seconds, included
  std::optional<double> to;     // civil seconds, excluded
  int drive = -1;               // an index in drives(); -1: the whole card
};

// A moment a drive passed near a place: the closest approach of one pass.
struct NearMoment {
  int drive = -1;
  int recording = -1;
  std::int32_t tick = 0;  // in the recording, interpolated between route points
  double time = 0;        // civil seconds
  double metres = 0;      // from the place
};

class CardOverview {
public:
  explicit CardOverview(std::vector<RecordingSummary> recordings);

  const std::vector<RecordingSummary>& recordings() const { return m_recordings; }
  const std::vector<Drive>& drives() const { return m_drives; }  // newest first
  // Recordings in no drive (unreadable, or no start time in the name).
  const std::vector<int>& unplaced() const { return m_unplaced; }

  // The events `filter` lets through, newest first.
  std::vector<CardEvent> Events(const EventFilter& filter) const;
  // Every pass of any drive within `metres` of the place, newest first.
  std::vector<NearMoment> Near(double latitude, double longitude, double metres = kDefaultNearMetres) const;

private:
  void Build();
  void Measure(Drive& drive) const;

  std::vector<RecordingSummary> m_recordings;
  std::vector<Drive> m_drives;
  std::vector<int> m_unplaced;
};

// "lane-departure", "vehicle-ahead", ... : the kind's name on the command line and in exports.
const char* EventKindKey(EventKind kind);
std::optional<EventKind> EventKindOfKey(std::string_view key);
