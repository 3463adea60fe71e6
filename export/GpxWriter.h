// GPX 1.1 of recordings' GPS tracks: one track, one segment per recording in the given order,
// a track point per tenth with a fix (latitude, longitude, UTC time, speed). GPX 1.1 has no
// speed element of its own; the speed goes, in metres per second, into the Garmin
// TrackPointExtension (v2) that common GPS tools read. The document is valid GPX 1.1 whatever
// the texts hold: a position outside ±90°/±180° or not finite is left out, a speed whose unit
// is unknown is not written, names are made valid UTF-8.
#pragma once

#include "TelemetryScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GpxSegment {
  std::string name;                    // the recording's name, kept in a comment
  std::optional<std::int64_t> start_utc;  // when the recording began; without it points have no time
  TelemetryTrack track;
};

// Points of a segment that the document leaves out, by reason.
struct GpxLeftOut {
  int no_fix = 0;            // no GPS fix, or a damaged position
  int impossible_place = 0;  // a fix at a position no place has
};

// `left_out` (may be null) gets one entry per segment.
std::string GpxDocument(const std::vector<GpxSegment>& segments, std::vector<GpxLeftOut>* left_out = nullptr);

// Whether a position is one a place can have: finite, within +-90 and +-180 degrees.
bool PossiblePlace(double latitude, double longitude);

// Speed in metres per second of a speed in the given unit (0 km/h, else mph).
double SpeedMetresPerSecond(std::int32_t speed, std::int32_t unit);
