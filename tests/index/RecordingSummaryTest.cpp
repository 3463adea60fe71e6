// One recording's summary from its telemetry texts: distance, speeds, the thinned route.
#include "RecordingSummary.h"

#include "TelemetryScript.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180.0;

// A text of the comma-separated form at `tick`: `north` metres north of 37.5 N, 127 E (no fix
// when `fix` is false), at `speed` in `unit` (0 km/h, else mph).
TelemetryText Text(std::int32_t tick, double north, bool fix = true, int speed = 36, int unit = 0, double east = 0)
{
  recgen::DriveState state;
  state.latitude = 37.5 + north / kMetresPerDegree;
  state.longitude = 127.0 + east / (kMetresPerDegree * std::cos(37.5 * 3.14159265358979323846 / 180));
  state.gpsFix = fix ? 3 : 1;
  state.speed = speed;
  state.accelZ = 1.0;
  recgen::TelemetryScript script;
  script.speedUnit = unit;
  return {tick, recgen::FormatCsvText(state, script)};
}

RecordingSummary Summary(std::vector<TelemetryText> texts)
{
  RecordingScan scan;
  scan.texts = std::move(texts);
  scan.seconds = 60;
  scan.cameras = 2;
  return SummarizeRecording({"ory_rec/20260314_083000_N.mp4", Normal, 1, 2, 0}, scan);
}

TEST(RecordingSummary, StraightDriveIsItsLengthAndTwoRoutePoints)
{
  std::vector<TelemetryText> texts;
  for (int t = 0; t <= 100; ++t)  // 10 m/s for 10 s
    texts.push_back(Text(t, t * 1.0));
  const RecordingSummary s = Summary(texts);
  EXPECT_EQ(s.fixes, 101);
  EXPECT_NEAR(s.metres, 100, 0.01);
  ASSERT_EQ(s.route.size(), 2u);
  EXPECT_EQ(s.route[0].tick, 0);
  EXPECT_TRUE(s.route[0].starts_segment);
  EXPECT_EQ(s.route[1].tick, 100);
  EXPECT_FALSE(s.route[1].starts_segment);
  EXPECT_EQ(s.route[1].kmh, 36);
  EXPECT_NEAR(s.box.max_lat - s.box.min_lat, 100 / kMetresPerDegree, 1e-7);
  EXPECT_EQ(s.cameras, 2);
}

TEST(RecordingSummary, GapsOfASecondOrMoreAreNotBridged)
{
  // Fixes at 0-2 s and 4-6 s, 100 m apart across the gap; a half-second gap inside the
  // second stretch is bridged.
  std::vector<TelemetryText> texts;
  for (int t = 0; t <= 20; ++t)
    texts.push_back(Text(t, t * 1.0));
  for (int t = 21; t < 40; ++t)
    texts.push_back(Text(t, 0, false));
  for (int t = 40; t <= 60; ++t)
    if (t < 45 || t >= 50)
      texts.push_back(Text(t, 100 + (t - 40) * 1.0));
  const RecordingSummary s = Summary(texts);
  EXPECT_NEAR(s.metres, 40, 0.01);
  ASSERT_EQ(s.route.size(), 4u);
  EXPECT_TRUE(s.route[2].starts_segment);
  EXPECT_EQ(s.route[2].tick, 40);
}

TEST(RecordingSummary, RouteKeepsTurnsAtMostOneAPoint)
{
  // A zig-zag 20 m either side of the line, turning every second: far beyond the tolerance,
  // yet at most one point a second is kept.
  std::vector<TelemetryText> texts;
  for (int t = 0; t <= 100; ++t)
    texts.push_back(Text(t, t * 1.0, true, 36, 0, t / 10 % 2 ? 20 : -20));
  const RecordingSummary s = Summary(texts);
  ASSERT_EQ(s.route.size(), 11u);
  for (std::size_t i = 1; i < s.route.size(); ++i)
    EXPECT_GE(s.route[i].tick - s.route[i - 1].tick, 10);
  // A right-angle turn keeps its corner and drops the straight points on both legs.
  texts.clear();
  for (int t = 0; t <= 100; ++t)
    texts.push_back(t <= 50 ? Text(t, t * 2.0) : Text(t, 100, true, 36, 0, (t - 50) * 2.0));
  const RecordingSummary turn = Summary(texts);
  ASSERT_EQ(turn.route.size(), 3u);
  EXPECT_EQ(turn.route[1].tick, 50);
  // A straight road driven at changing speed keeps the points that time along it needs.
  texts.clear();
  for (int t = 0; t <= 100; ++t)
    texts.push_back(Text(t, t < 50 ? t * 0.5 : 25 + (t - 50) * 2.5));
  const RecordingSummary speeds = Summary(texts);
  ASSERT_EQ(speeds.route.size(), 3u);
  EXPECT_EQ(speeds.route[1].tick, 50);
}

TEST(RecordingSummary, SpeedsInKmhMovingOnlyAndUnknownUnitsLeftOut)
{
  std::vector<TelemetryText> texts = {
      Text(0, 0, true, 0), Text(1, 0, true, 2),  // standing: below the moving threshold
      Text(2, 0, true, 31, 1),                   // 31 mph
      Text(3, 0, true, 40),
  };
  // A 300 whose unit cannot be read (the device group is damaged) is no speed.
  TelemetryText damaged = Text(4, 0, true, 300);
  const std::size_t device = damaged.text.rfind('/');
  damaged.text.replace(device + 1, damaged.text.find(',', device) - device - 1, "x.y.z");
  texts.push_back(damaged);
  const RecordingSummary s = Summary(texts);
  EXPECT_NEAR(s.max_kmh, 49.89, 0.01);
  EXPECT_EQ(s.moving_tenths, 2);
  EXPECT_NEAR(s.AverageMovingKmh(), (31 * 1.609344 + 40) / 2, 1e-9);
}

TEST(RecordingSummary, EventsCarryTheirPlaceAndSpeedAndTheConditionsOnAtTheEnd)
{
  std::vector<TelemetryText> texts;
  for (int t = 0; t < 30; ++t) {
    recgen::DriveState state;
    state.latitude = 37.5;
    state.longitude = 127;
    state.gpsFix = t < 10 ? 1 : 3;
    state.speed = 20;
    state.accelZ = 1;
    state.laneDeparture = t >= 5 && t < 8 ? 1 : 0;
    state.pedestrian = t >= 20 ? 1 : 0;
    texts.push_back({t, recgen::FormatCsvText(state, recgen::TelemetryScript{})});
  }
  const RecordingSummary s = Summary(texts);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].kind, EventKind::LaneDeparture);
  EXPECT_FALSE(s.events[0].fix);
  EXPECT_EQ(s.events[0].kmh, 20);
  EXPECT_EQ(s.events[1].kind, EventKind::Pedestrian);
  EXPECT_TRUE(s.events[1].fix);
  EXPECT_EQ(s.events[1].latitude, 37.5);
  EXPECT_EQ(s.end_kinds, 1u << static_cast<unsigned>(EventKind::Pedestrian));
}

}  // namespace
