// KML 2.2 of recordings' GPS tracks, for Google Earth and GIS tools: per recording, the route
// as a gx:Track (a time and a position per tenth with a fix, the speed in km/h beside each) and
// a placemark per event (its kind, its time, and the last GPS fix at or before it).
// Without a start time in the recording's name the route is a plain LineString and events
// carry no time. Like the GPX, the document is valid whatever the texts hold: positions no
// place has are left out, names are made valid UTF-8.
#pragma once

#include "TelemetryEvents.h"
#include "TelemetryScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KmlSegment {
  std::string name;                       // the recording's name
  std::optional<std::int64_t> start_utc;  // when the recording began
  std::vector<TrackPoint> points;         // the route, in tick order
  std::vector<TrackEvent> events;
};

std::string KmlDocument(const std::vector<KmlSegment>& segments);
