// What the index keeps of one recording, taken from a single ScanRecording pass: enough to
// place it in a drive, count its events, measure its distance and speeds and draw its route
// without opening it again.
#pragma once

#include "RecordingFile.h"
#include "TelemetryEvents.h"
#include "TelemetryScan.h"

#include <cstdint>
#include <vector>

// A speed above this (km/h) counts as moving: below it the vehicle stands, whatever jitter
// the speed reading shows at rest.
constexpr double kMovingKmh = 3.0;
// Fixes this far apart or further (a second) are not joined: the distance is not counted over
// the gap and the route breaks there.
constexpr std::int32_t kRouteGapTicks = 10;
// The drawn route keeps at most one point a second, and leaves out those within this many
// metres of where the line between the points kept around them puts them at their time.
constexpr double kRouteToleranceMetres = 5.0;

// How the recording's scan went; the unreadable ones are stored too, so that they are not
// read again until they change.
enum class SummaryState { Scanned = 0, NoTelemetry = 1, CannotOpen = 2 };

struct GeoBox {
  double min_lat = 0, min_lon = 0, max_lat = 0, max_lon = 0;
  bool valid = false;  // false: no position at all

  void Add(double lat, double lon);
  void Add(const GeoBox& other);
};

struct RoutePoint {
  std::int32_t tick = 0;
  double latitude = 0;
  double longitude = 0;
  double kmh = -1;  // -1 when the speed or its unit could not be read
  bool starts_segment = false;  // not joined to the point before (a gap of a second or more)
};

struct RecordingEvent {
  std::int32_t tick = 0;
  EventKind kind = EventKind::LaneDeparture;
  bool fix = false;  // latitude and longitude valid
  double latitude = 0;
  double longitude = 0;
  double kmh = -1;  // -1 when unknown
};

struct RecordingSummary {
  RecordingFile file;
  SummaryState state = SummaryState::Scanned;
  double seconds = 0;  // the recording's length (the texts' span when the container does not tell)
  int cameras = 0;
  int fixes = 0;  // tenths with a valid position
  GeoBox box;
  double metres = 0;   // driven, along the fixes
  double max_kmh = -1;  // -1 when no speed could be read
  int moving_tenths = 0;  // tenths with a known speed above kMovingKmh
  double moving_kmh_sum = 0;  // their speeds added up
  std::uint32_t end_kinds = 0;  // bits (1 << EventKind) of the conditions holding at the last text
  std::vector<RecordingEvent> events;  // DetectEvents' events, in time order
  std::vector<RoutePoint> route;  // thinned for drawing

  // The average moving speed, km/h; -1 when it never moved.
  double AverageMovingKmh() const { return moving_tenths ? moving_kmh_sum / moving_tenths : -1; }
};

// The summary of a recording scanned completely.
RecordingSummary SummarizeRecording(RecordingFile file, const RecordingScan& scan);

// The route of `points` thinned for drawing: the fixes, at most one a second, without those
// that the line between the kept ones, interpolated in time, places within
// kRouteToleranceMetres; the first and last fix of each stretch without a gap are always kept.
std::vector<RoutePoint> ThinRoute(const std::vector<TrackPoint>& points);
