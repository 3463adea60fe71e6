// The generated card's drives, events and passes, from an index built by the indexer.
#include "IndexFixture.h"

#include "TelemetryScript.h"

#include <algorithm>

namespace indextest {
namespace {

struct ExpectedDrive {
  double start, seconds;
  std::vector<std::string> recordings;
  double from, to;  // script drive times of the first and last fix
  recgen::TelemetryScript script;
  std::array<int, kEventKindCount> events;  // by EventKind
};

// Per 20 s cycle the forward cameras warn of two lane departures, one vehicle ahead and one
// pedestrian; drive A's stop brakes and accelerates hard once each, and it has one impact.
// The script has no fix in the last half second of each cycle, where drives A and B end.
const std::vector<ExpectedDrive>& Expected()
{
  static const std::vector<ExpectedDrive> drives = {
      {kParkedStart, 10, {"evt_rec/20260314_083320_E.mp4"}, 300, 309.9, {}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kDriveBStart, 40,
       {"ory_rec/20260314_083140_N.mp4", "ory_rec/20260314_083200_N.mp4", "usr_rec/20260314_083205_U.mp4"}, 0, 39.4,
       {}, {4, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 60,
       {"ory_rec/20260314_083000_N.mp4", "ory_rec/20260314_083020_N.mp4", "evt_rec/20260314_083030_E.mp4",
        "ory_rec/20260314_083040_N.mp4"},
       0, 59.4, DriveA(), {6, 3, 3, 0, 0, 0, 0, 0, 1, 1, 1}},
  };
  return drives;
}

TEST_F(IndexFixture, DrivesOfAScriptedCard)
{
  const IndexReport report = Index(card_.string());
  ASSERT_TRUE(report.complete) << report.error;
  EXPECT_EQ(report.recordings, 8);
  const CardOverview overview = Overview(card_.string());
  EXPECT_TRUE(overview.unplaced().empty());
  ASSERT_EQ(overview.drives().size(), Expected().size());
  for (std::size_t d = 0; d < Expected().size(); ++d) {
    SCOPED_TRACE("drive " + std::to_string(d));
    const ExpectedDrive& want = Expected()[d];
    const Drive& got = overview.drives()[d];
    EXPECT_EQ(got.start, CardTime(want.start));
    EXPECT_NEAR(got.Seconds(), want.seconds, 1e-6);
    std::vector<std::string> paths;
    for (int i : got.recordings)
      paths.push_back(overview.recordings()[i].file.path);
    EXPECT_EQ(paths, want.recordings);
    EXPECT_EQ(got.event_counts, want.events);
    const double scripted = recgen::ScriptedMetres(want.script, want.to) - recgen::ScriptedMetres(want.script, want.from);
    EXPECT_NEAR(got.metres, scripted, scripted * 0.01);
    EXPECT_EQ(got.max_kmh, 70);
    ASSERT_TRUE(got.box.valid);
  }
  // Moving speed leaves the stop out: it is the distance over the time spent moving.
  const Drive& a = overview.drives()[2];
  EXPECT_NEAR(a.average_moving_kmh, a.metres / 55 * 3.6, 1.0);
  EXPECT_NEAR(overview.drives()[1].average_moving_kmh, 50, 1.0);
}

TEST_F(IndexFixture, EventsFilteredByKindDateAndDrive)
{
  ASSERT_TRUE(Index(card_.string()).complete);
  const CardOverview overview = Overview(card_.string());

  const std::vector<CardEvent> all = overview.Events({});
  EXPECT_EQ(all.size(), 15u + 8u + 3u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const CardEvent& x, const CardEvent& y) { return x.time > y.time; }));

  // Drive A's hard stop and impact, where the script puts them.
  const std::vector<CardEvent> harsh =
      overview.Events({{EventKind::HarshBraking, EventKind::HarshAcceleration, EventKind::Impact}, {}, {}, -1});
  ASSERT_EQ(harsh.size(), 3u);
  EXPECT_EQ(harsh[0].event.kind, EventKind::Impact);
  EXPECT_EQ(harsh[0].time, CardTime(45));
  EXPECT_EQ(harsh[1].event.kind, EventKind::HarshAcceleration);
  EXPECT_EQ(harsh[1].time, CardTime(29.5));
  EXPECT_EQ(harsh[2].event.kind, EventKind::HarshBraking);
  EXPECT_EQ(harsh[2].time, CardTime(25));
  EXPECT_EQ(overview.recordings()[harsh[2].recording].file.path, "ory_rec/20260314_083020_N.mp4");
  EXPECT_TRUE(harsh[2].event.fix);
  EXPECT_EQ(harsh[2].event.kmh, 0);

  // From 08:31:00 up to 08:33:20: drive B's alone; its manual recording adds none of its own.
  const std::vector<CardEvent> b = overview.Events({{}, CardTime(60), CardTime(kParkedStart), -1});
  EXPECT_EQ(b.size(), 8u);
  for (const CardEvent& e : b)
    EXPECT_EQ(overview.recordings()[e.recording].file.kind, Normal);
  EXPECT_EQ(overview.Events({{}, {}, {}, 1}).size(), 8u);
  EXPECT_EQ(overview.Events({{EventKind::Pedestrian}, {}, {}, 0}).size(), 1u);
}

TEST_F(IndexFixture, EventRecordingWithoutItsNormalRecordingIsADriveWithItsOwnEvents)
{
  // Drive A without its second normal recording: the gap splits it, and the event recording
  // (08:30:30 to :40) lies in neither part, so it is a drive of its own with its events.
  const std::string root = CopyCard();
  std::filesystem::remove(std::filesystem::path(root) / "ory_rec/20260314_083020_N.mp4");
  ASSERT_TRUE(Index(root).complete);
  const CardOverview overview = Overview(root);
  ASSERT_EQ(overview.drives().size(), 5u);
  EXPECT_EQ(overview.drives()[2].start, CardTime(40));
  EXPECT_EQ(overview.drives()[4].start, CardTime(0));
  const Drive& parked = overview.drives()[3];
  ASSERT_EQ(parked.recordings.size(), 1u);
  EXPECT_EQ(overview.recordings()[parked.recordings[0]].file.path, "evt_rec/20260314_083030_E.mp4");
  ASSERT_EQ(parked.EventCount(), 2);  // the vehicle ahead already on at its start, and the lane departure
  EXPECT_EQ(parked.events[1].event.kind, EventKind::LaneDeparture);
  EXPECT_EQ(parked.events[1].time, CardTime(37));
}

TEST_F(IndexFixture, NearListsEveryPassOfAPlace)
{
  ASSERT_TRUE(Index(card_.string()).complete);
  const CardOverview overview = Overview(card_.string());
  // Both drives start at the same place and drive alike for their first 25 s: each passes
  // the place of second 15 once.
  const recgen::DriveState place = recgen::DriveAt(recgen::TelemetryScript{}, 15);
  const std::vector<NearMoment> near = overview.Near(place.latitude, place.longitude);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0].drive, 1);
  EXPECT_NEAR(near[0].time, CardTime(kDriveBStart + 15), 0.25);
  EXPECT_EQ(overview.recordings()[near[0].recording].file.path, "ory_rec/20260314_083140_N.mp4");
  EXPECT_NEAR(near[0].tick, 150, 2);
  EXPECT_EQ(near[1].drive, 2);
  EXPECT_NEAR(near[1].time, CardTime(15), 0.25);
  for (const NearMoment& m : near)
    EXPECT_LT(m.metres, kRouteToleranceMetres);
  // Nothing within 50 m of a place 200 m off the road; the parked car is found where it stands.
  EXPECT_TRUE(overview.Near(place.latitude, place.longitude + 0.0023).empty());
  const recgen::DriveState parked = recgen::DriveAt(recgen::TelemetryScript{}, 305);
  const std::vector<NearMoment> at_parked = overview.Near(parked.latitude, parked.longitude, 10);
  ASSERT_EQ(at_parked.size(), 1u);
  EXPECT_EQ(at_parked[0].drive, 0);
}

}  // namespace
}  // namespace indextest
