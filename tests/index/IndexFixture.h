// A generated card of scripted drives, written once per test program, and a folder per test.
//
// The card (forward-camera layout, recordings of 160x90 video and comma-separated telemetry,
// named from 2026-03-14 08:30:00 on):
//   drive A  08:30:00  three normal recordings of 20 s; a 5 s stop at 25 s (harsh braking,
//                      then harsh acceleration) and an impact at 45 s; an event recording
//                      of 10 s at 08:30:30 inside it
//   drive B  08:31:40  two normal recordings of 20 s, 40 s after A ends (a gap ends a drive);
//                      a manual recording of 10 s at 08:32:05 inside it
//   parked   08:33:20  an event recording of 10 s alone
// Every recording begins at a whole 20 s cycle of the script or inside one without a
// condition on, so that each event of the script is one event.
#pragma once

#include "CardIndexer.h"
#include "CardOverview.h"
#include "CardWriter.h"
#include "IndexStore.h"
#include "CardKey.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace indextest {

inline recgen::RecordingSpec Tiny(const recgen::TelemetryScript& script, double drive_seconds, double seconds)
{
  recgen::RecordingSpec spec;
  spec.durationSeconds = seconds;
  spec.videos = {{160, 90}};
  spec.fps = 5;
  spec.gopFrames = 10;
  spec.script = script;
  spec.script.startSeconds = drive_seconds;
  return spec;
}

inline recgen::TelemetryScript DriveA()
{
  recgen::TelemetryScript script;
  script.stops = {{25.0, 5.0}};
  script.impacts = {45.0};
  return script;
}

// Drive B starts at the same place as A, 100 s later on the card's clock.
constexpr int kDriveBStart = 100;
constexpr int kParkedStart = 200;

inline recgen::CardSpec ScriptedCard()
{
  using recgen::FileCode;
  const auto file = [](FileCode code, int at, recgen::RecordingSpec spec) {
    return recgen::CardFile{code, std::move(spec), recgen::RecordingFileName(recgen::TimeStamp(at), code), {}};
  };
  const recgen::TelemetryScript a = DriveA(), b;
  recgen::TelemetryScript far;  // the parked car stands 4 km down the road
  recgen::CardSpec card;
  card.files = {
      file(FileCode::N, 0, Tiny(a, 0, 20)),
      file(FileCode::N, 20, Tiny(a, 20, 20)),
      file(FileCode::N, 40, Tiny(a, 40, 20)),
      file(FileCode::E, 30, Tiny(a, 30, 10)),
      file(FileCode::N, kDriveBStart, Tiny(b, 0, 20)),
      file(FileCode::N, kDriveBStart + 20, Tiny(b, 20, 20)),
      file(FileCode::U, kDriveBStart + 25, Tiny(b, 25, 10)),
      file(FileCode::E, kParkedStart, Tiny(far, 300, 10)),
  };
  return card;
}

// Civil seconds of 08:30:00 plus `seconds` on the card's day.
inline double CardTime(double seconds) { return 1773477000.0 + seconds; }

class IndexFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    card_ = std::filesystem::temp_directory_path() / ("tavro-index-card-" + std::to_string(::getpid()));
    av_log_set_level(AV_LOG_ERROR);
    if (!std::filesystem::exists(card_)) {
      ASSERT_EQ(recgen::WriteCard(card_, ScriptedCard()), 0);
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(card_); }

  void SetUp() override
  {
    dir_ = std::filesystem::temp_directory_path() /
           ("tavro-index-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    store_ = (dir_ / "cache").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A copy of the card this test may change.
  std::string CopyCard()
  {
    const auto copy = dir_ / "card";
    std::filesystem::copy(card_, copy, std::filesystem::copy_options::recursive);
    return copy.string();
  }

  // One pass of the indexer over `root`, counting the recordings it opens.
  IndexReport Index(const std::string& root, int* scans = nullptr, std::vector<std::string> first = {})
  {
    IndexReport report;
    CardIndexer::Callbacks callbacks;
    callbacks.finished = [&report](const IndexReport& r) { report = r; };
    CardIndexer indexer(store_, callbacks, [scans](const std::string& path, RecordingScan& scan,
                                                   const std::atomic<bool>* cancel) {
      if (scans)
        ++*scans;
      return ScanRecording(path, scan, cancel);
    });
    indexer.Start(root, std::move(first));
    indexer.Wait();
    return report;
  }

  CardOverview Overview(const std::string& root)
  {
    IndexStore store;
    EXPECT_TRUE(store.Open(store_)) << store.error();
    std::vector<RecordingSummary> summaries;
    const auto card = store.Card(CardKeyOf(root));
    EXPECT_TRUE(card);
    if (card) {
      EXPECT_TRUE(store.Summaries(*card, summaries)) << store.error();
    }
    return CardOverview(std::move(summaries));
  }

  static inline std::filesystem::path card_;
  std::filesystem::path dir_;
  std::string store_;
};

}  // namespace indextest
