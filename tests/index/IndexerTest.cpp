// The indexer: the cache reused and refreshed, unreadable recordings remembered, cancelled
// and pulled cards resumed, and the reading order.
#include "IndexFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace indextest {
namespace {

namespace fs = std::filesystem;

// The card's eight recordings plus two unreadable files make ten. The second pass must find all
// ten unchanged without opening any, so unreadable files are remembered too. The third pass then
// changes three files and expects only the two changed ones to be read again.
TEST_F(IndexFixture, SecondPassOpensNothingAndChangedRecordingsAreReadAgain)
{
  const std::string root = CopyCard();
  // Unreadable recordings: bytes that are no recording, and a recording without telemetry.
  std::ofstream(fs::path(root) / "ory_rec/20260314_090000_N.mp4") << "not a recording";
  // A 2 s recording whose telemetry form is None, so it has video but no telemetry.
  recgen::RecordingSpec plain = Tiny({}, 0, 2);
  plain.form = recgen::TelemetryForm::None;
  ASSERT_EQ(recgen::WriteRecording(root + "/ory_rec/20260314_090100_N.mp4", plain), 0);

  int scans = 0;
  IndexReport first = Index(root, &scans);
  ASSERT_TRUE(first.complete) << first.error;
  EXPECT_EQ(scans, 10);
  EXPECT_EQ(first.scanned, 10);
  EXPECT_EQ(first.unreadable, 2);
  std::sort(first.unreadable_paths.begin(), first.unreadable_paths.end());
  EXPECT_EQ(first.unreadable_paths,
            (std::vector<std::string>{"ory_rec/20260314_090000_N.mp4", "ory_rec/20260314_090100_N.mp4"}));

  scans = 0;
  const IndexReport second = Index(root, &scans);
  EXPECT_TRUE(second.complete);
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(second.unchanged, 10);
  EXPECT_EQ(Overview(root).drives().size(), 3u);

  // A new modification time, a new size, a recording gone: two read, one forgotten.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  // UTIME_OMIT leaves the access time alone and changes only the modification time.
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/ory_rec/20260314_083000_N.mp4").c_str(), times, 0), 0);
  // Appending one byte changes only the size, not the name.
  std::ofstream(root + "/ory_rec/20260314_083140_N.mp4", std::ios::app) << '\0';
  fs::remove(root + "/evt_rec/20260314_083320_E.mp4");
  scans = 0;
  const IndexReport third = Index(root, &scans);
  EXPECT_TRUE(third.complete);
  EXPECT_EQ(scans, 2);
  // 10 recordings, minus the 2 read again, minus the 1 removed, leaves 7.
  EXPECT_EQ(third.unchanged, 7);
  EXPECT_EQ(third.forgotten, 1);
  const CardOverview overview = Overview(root);
  // 8 card recordings, plus 2 unreadable, minus 1 removed, makes 9.
  EXPECT_EQ(overview.recordings().size(), 9u);
  EXPECT_EQ(overview.unplaced().size(), 2u);
  // The removed event recording was the parked drive's only one, so drives A and B remain.
  EXPECT_EQ(overview.drives().size(), 2u);
}

// Stops a pass at the third recording it reads with `stop`, then checks that the index
// keeps the two read before and that the next pass reads only the rest.
void ExpectResumed(const std::string& root, const std::string& store,
                   const std::function<void(CardIndexer&)>& stop, const std::function<void()>& undo)
{
  IndexReport report;
  std::atomic<int> scans{0};
  // `running` is set only after construction. The scanner never runs before Start, so it sees a
  // valid pointer by then.
  CardIndexer* running = nullptr;
  CardIndexer::Callbacks callbacks;
  callbacks.finished = [&report](const IndexReport& r) { report = r; };
  {
    CardIndexer indexer(store, callbacks, [&](const std::string& path, RecordingScan& scan,
                                              const std::atomic<bool>* cancel) {
      // `stop` runs before the third recording is read, so only two are counted as scanned. The
      // third is read again in the next pass.
      if (++scans == 3)
        stop(*running);
      return ScanRecording(path, scan, cancel);
    });
    running = &indexer;
    indexer.Start(root);
    indexer.Wait();
  }
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(report.scanned, 2);
  undo();
  int rest = 0;
  IndexReport again;
  CardIndexer::Callbacks more;
  more.finished = [&again](const IndexReport& r) { again = r; };
  CardIndexer indexer(store, more, [&rest](const std::string& path, RecordingScan& scan,
                                           const std::atomic<bool>* cancel) {
    ++rest;
    return ScanRecording(path, scan, cancel);
  });
  indexer.Start(root);
  indexer.Wait();
  EXPECT_TRUE(again.complete) << again.error;
  // The two recordings stored before the stop are reused, and the other six of the eight are read.
  EXPECT_EQ(again.unchanged, 2);
  EXPECT_EQ(rest, 6);
}

TEST_F(IndexFixture, CancelledPassKeepsWhatItStoredAndTheNextOneGoesOn)
{
  const std::string root = CopyCard();
  // Cancel is called from inside the scanner, on the indexer's own pass.
  ExpectResumed(root, store_, [](CardIndexer& indexer) { indexer.Cancel(); }, [] {});
  EXPECT_EQ(Overview(root).drives().size(), 3u);
}

TEST_F(IndexFixture, PulledCardKeepsWhatWasStoredAndTheNextOneGoesOn)
{
  const std::string root = CopyCard();
  const std::string away = (dir_ / "away").string();
  // Renaming the card away while it is read stands for pulling it out. The undo step puts it back
  // before the second pass.
  ExpectResumed(
      root, store_, [&](CardIndexer&) { fs::rename(root, away); }, [&] { fs::rename(away, root); });
  EXPECT_EQ(Overview(root).drives().size(), 3u);
}

TEST_F(IndexFixture, ReadsTheGivenRecordingsFirstThenTheNewest)
{
  std::vector<std::string> order;
  CardIndexer::Callbacks callbacks;
  callbacks.recording = [&order](const RecordingSummary& r) { order.push_back(r.file.path); };
  std::vector<std::pair<int, int>> progress;
  callbacks.progress = [&progress](int done, int total) { progress.push_back({done, total}); };
  CardIndexer indexer(store_, callbacks);
  // The given paths are relative to the card root. After them the rest follow, newest name first.
  indexer.Start(card_.string(), {"ory_rec/20260314_083020_N.mp4", "usr_rec/20260314_083205_U.mp4"});
  indexer.Wait();
  EXPECT_EQ(order, (std::vector<std::string>{
                       "ory_rec/20260314_083020_N.mp4", "usr_rec/20260314_083205_U.mp4",
                       "evt_rec/20260314_083320_E.mp4", "ory_rec/20260314_083200_N.mp4",
                       "ory_rec/20260314_083140_N.mp4", "ory_rec/20260314_083040_N.mp4",
                       "evt_rec/20260314_083030_E.mp4", "ory_rec/20260314_083000_N.mp4"}));
  // There is one progress call before any recording and one after each, so 8 recordings give 9
  // calls.
  ASSERT_EQ(progress.size(), 9u);
  EXPECT_EQ(progress.front(), std::make_pair(0, 8));
  EXPECT_EQ(progress.back(), std::make_pair(8, 8));
  EXPECT_FALSE(indexer.Running());
}

TEST_F(IndexFixture, MissingFolderFailsThePass)
{
  // The error names the missing folder.
  const IndexReport report = Index((dir_ / "no-such-card").string());
  EXPECT_FALSE(report.complete);
  EXPECT_NE(report.error.find("no-such-card"), std::string::npos);
}

}  // namespace
}  // namespace indextest
