// KML of generated drives read back by the tools that take it: xmllint for the XML, GDAL's
// ogrinfo for the route and the event placemarks, against the scripted drive.
#include "ExportFixture.h"

#include "TelemetryEvents.h"
#include "TelemetryExport.h"
#include "TelemetryScan.h"
#include "TelemetryScript.h"

#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

using recgen::TelemetryForm;

// Returns everything printed, with stderr merged, and discards the exit status, so callers judge
// success by the text alone (for example, an echo chained with &&).
std::string Shell(const std::string& command)
{
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A feature as ogrinfo lists it.
struct Feature {
  std::string name, timestamp;
  // ogrinfo prints longitude before latitude.
  std::vector<std::pair<double, double>> points;  // longitude, latitude
};

// Parses an `ogrinfo -ro -al` listing. Each "OGRFeature(" line opens a feature, and lines before
// the first one are skipped. Name, timestamp and geometry lines are matched by their two-space
// indent.
std::vector<Feature> OgrFeatures(const std::string& kml)
{
  // The path is single-quoted so that the odd characters in names reach ogrinfo as they are.
  const std::string listing = Shell("ogrinfo -ro -al '" + kml + "'");
  std::vector<Feature> features;
  std::istringstream lines(listing);
  std::string line;
  static const std::regex name(R"(  Name \(String\) = (.*))"), time(R"(  timestamp \(DateTime\) = (.*))"),
      geometry(R"(  (LINESTRING|POINT) Z \((.*)\))");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0)
      features.emplace_back();
    else if (features.empty())
      continue;
    else if (std::regex_match(line, m, name))
      features.back().name = m[1];
    else if (std::regex_match(line, m, time))
      features.back().timestamp = m[1];
    else if (std::regex_match(line, m, geometry)) {
      std::istringstream coords(m[2].str());
      std::string point;
      while (std::getline(coords, point, ',')) {
        double lon = 0, lat = 0;
        // Each comma-separated point is "lon lat z"; only the first two numbers are read.
        std::istringstream(point) >> lon >> lat;
        features.back().points.emplace_back(lon, lat);
      }
    }
  }
  return features;
}

TEST_F(ExportFixture, KmlHoldsTheRouteWithItsTimesAndAPlacemarkPerEventThatGdalReads)
{
  // UTC makes the local times in the names equal the timestamps that ogrinfo reports.
  setenv("TZ", "UTC", 1);
  tzset();
  recgen::RecordingSpec spec = Drive(TelemetryForm::Csv, 20);
  // The stop is expected as harsh braking at tick 110, which is 11.0 s counted in tenths.
  spec.script.stops = {{11.0, 2.0}};
  const std::string rec = Write("20261210_100000_N.mp4", spec);
  // A name a card may hold that XML cannot take as it is.
  const std::string odd = Write("20261210_100020_N&<\"\xff>.mp4", Drive(TelemetryForm::Csv, 2, 20));
  const std::string kml = (dir_ / "t.kml").string();
  std::string error;
  ASSERT_TRUE(ExportTelemetry(TelemetryFormat::Kml, kml, {rec, odd}, &error)) << error;

  EXPECT_EQ(Shell("xmllint --noout '" + kml + "' && echo well-formed"), "well-formed\n");
  const std::vector<Feature> features = OgrFeatures(kml);

  TelemetryTrack track;
  ASSERT_EQ(ScanTelemetry(rec, track), ScanResult::Complete);
  const std::vector<TrackEvent> events = DetectEvents(track.points);
  ASSERT_GE(events.size(), 5u);
  bool braking = false;
  for (const TrackEvent& e : events)
    braking |= e.kind == EventKind::HarshBraking && e.tick == 110;
  EXPECT_TRUE(braking) << "the scripted stop";
  // The first recording's route and events, then the second's route (2 s without an event).
  ASSERT_EQ(features.size(), 1 + events.size() + 1);
  const Feature& route = features[0];
  EXPECT_EQ(route.name, "20261210_100000_N route");
  int fixes = 0;
  for (const TrackPoint& p : track.points)
    fixes += p.fix;
  // p.fix counts as 1 for each tenth with a fix.
  ASSERT_EQ(route.points.size(), size_t(fixes)) << "a point per tenth with a fix";
  const recgen::DriveState start = recgen::DriveAt(spec.script, 0);
  EXPECT_NEAR(route.points[0].first, start.longitude, 1e-6);
  EXPECT_NEAR(route.points[0].second, start.latitude, 1e-6);
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const Feature& f = features[1 + i];
    EXPECT_EQ(f.name, EventKindName(events[i].kind));
    char when[32];
    // The tick's tenths are truncated: tick 110 gives "10:00:11". Only the first 19 characters are
    // compared, so fractions or a zone suffix are ignored.
    std::snprintf(when, sizeof when, "2026/12/10 10:00:%02d", events[i].tick / 10);
    EXPECT_EQ(f.timestamp.substr(0, 19), when) << f.timestamp;
    ASSERT_EQ(f.points.size(), 1u);
    const recgen::DriveState at = recgen::DriveAt(spec.script, events[i].tick / 10.0);
    EXPECT_NEAR(f.points[0].second, at.latitude, 1e-4);
  }
  // A 2 s recording gives 20 fixed tenths. The name must come back with the XML-special characters
  // intact and the stray byte as U+FFFD.
  EXPECT_EQ(features.back().points.size(), 20u);
  EXPECT_EQ(features.back().name, "20261210_100020_N&<\"\xEF\xBF\xBD> route");
  unsetenv("TZ");
  tzset();
}

}  // namespace
