// tavro-index-bench: what the card index costs.
//
//   tavro-index-bench [--dir DIR]
//
// 1. A cold index of the benchmarks' card (BenchCard.h) read through a simulated SD card: each
//    read call and byte costs what BenchCard.h says, on top of the measured time. The scan's
//    read calls and bytes are counted from the kernel's per-thread I/O counters around each scan.
// 2. The second look at the same card: a pass that finds every recording unchanged (no
//    recording opened), then listing its drives from the index.
// 3. A folder of 5,000 recordings already in the index (links to one generated recording under
//    5,000 names, their summaries stored once): the unchanged pass, listing its drives, and
//    the database's size.
//
// The recordings are generated once into DIR (default ./tavro-index-bench) and kept for later
// runs; the index is made anew in DIR/cache at every run.

#include "BenchCard.h"
#include "CardIndexer.h"
#include "CardKey.h"
#include "CardListing.h"
#include "CardOverview.h"
#include "IndexStore.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFolderRecordings = 5000;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Pass {
  IndexReport report;
  double seconds = 0;
  int scans = 0;
  benchcard::ThreadIo io;  // of the scans
};

Pass Index(const std::string& store, const std::string& root)
{
  Pass pass;
  CardIndexer::Callbacks callbacks;
  callbacks.finished = [&pass](const IndexReport& r) { pass.report = r; };
  const benchcard::ThreadIo a = benchcard::ReadIo(), b = benchcard::ReadIo();
  const benchcard::ThreadIo overhead{b.calls - a.calls, b.bytes - a.bytes};  // of reading the counters
  CardIndexer indexer(store, callbacks, [&pass, overhead](const std::string& path, RecordingScan& scan,
                                                          const std::atomic<bool>* cancel) {
    ++pass.scans;
    const benchcard::ThreadIo before = benchcard::ReadIo();
    const ScanResult result = ScanRecording(path, scan, cancel);
    const benchcard::ThreadIo after = benchcard::ReadIo();
    pass.io.calls += after.calls - before.calls - overhead.calls;
    pass.io.bytes += after.bytes - before.bytes - overhead.bytes;
    return result;
  });
  const auto start = Clock::now();
  indexer.Start(root);
  indexer.Wait();
  pass.seconds = Since(start);
  return pass;
}

// Seconds to load the card's summaries and group its drives.
double ListDrives(const std::string& store_folder, const std::string& root, std::size_t* drives)
{
  const auto start = Clock::now();
  IndexStore store;
  std::vector<RecordingSummary> summaries;
  const auto card = store.Open(store_folder) ? store.Card(CardKeyOf(root)) : std::nullopt;
  if (card)
    store.Summaries(*card, summaries);
  const CardOverview overview(std::move(summaries));
  *drives = overview.drives().size();
  return Since(start);
}

long long DatabaseBytes(const std::string& store)
{
  long long bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    const auto size = fs::file_size(store + "/" + IndexStore::kFileName + suffix, ec);
    if (!ec)
      bytes += static_cast<long long>(size);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
  av_log_set_level(AV_LOG_ERROR);
  fs::path dir = "tavro-index-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tavro-index-bench [--dir DIR]\n");
      return 2;
    }
  }
  const fs::path card = dir / "card";
  if (!benchcard::Write(card)) {
    std::fprintf(stderr, "tavro-index-bench: cannot write the recordings in %s\n", card.c_str());
    return 1;
  }
  const std::string store = (dir / "cache").string();
  fs::remove_all(store);

  // 1. Cold.
  const Pass cold = Index(store, card.string());
  if (!cold.report.complete) {
    std::fprintf(stderr, "tavro-index-bench: the cold pass did not complete: %s\n", cold.report.error.c_str());
    return 1;
  }
  const double simulated =
      cold.seconds + cold.io.calls * benchcard::kSecondsPerReadCall + static_cast<double>(cold.io.bytes) / benchcard::kBytesPerSecond;
  std::uintmax_t card_bytes = 0;
  for (const auto& e : fs::directory_iterator(card / "ory_rec"))
    card_bytes += e.file_size();
  std::printf("cold index of %d one-minute recordings (%.1f MB on the card)\n", benchcard::kRecordings, card_bytes / 1e6);
  std::printf("  measured (files in the page cache)   %8.2f s  (%.1f ms a recording)\n", cold.seconds,
              1000 * cold.seconds / benchcard::kRecordings);
  std::printf("  read calls                           %8lld    (%.1f a recording)\n", cold.io.calls,
              static_cast<double>(cold.io.calls) / benchcard::kRecordings);
  std::printf("  bytes read                           %8.1f MB (%.0f kB a recording, %.1f %% of the card)\n",
              cold.io.bytes / 1e6, cold.io.bytes / 1e3 / benchcard::kRecordings, 100.0 * cold.io.bytes / card_bytes);
  std::printf("  simulated SD card (1 ms a call, 20 MB/s) %5.1f s  (%.0f ms a recording)\n", simulated,
              1000 * simulated / benchcard::kRecordings);

  // 2. The second look.
  const Pass warm = Index(store, card.string());
  std::size_t drives = 0;
  const double list = ListDrives(store, card.string(), &drives);
  std::printf("second look at the same card\n");
  std::printf("  unchanged pass (listing, no recording opened: %d scans) %6.1f ms\n", warm.scans, 1000 * warm.seconds);
  std::printf("  listing its %zu drives from the index                   %6.1f ms\n", drives, 1000 * list);
  std::printf("  database                                                %6.1f kB\n", DatabaseBytes(store) / 1e3);

  // 3. A folder of 5,000 recordings from the cache.
  const fs::path many = dir / "folder";
  const fs::path model = card / "ory_rec" / (benchcard::Stamp(8 * 60) + "_N.mp4");
  fs::create_directories(many);
  std::vector<RecordingFile> files;
  for (int i = 0; i < kFolderRecordings; ++i) {
    const int drive = i / benchcard::kDriveMinutes, minute = i % benchcard::kDriveMinutes;
    const std::string name = benchcard::Stamp(drive * 90 + minute) + "_N.mp4";
    if (!fs::exists(many / name))
      fs::create_hard_link(model, many / name);
  }
  const std::string folder_store = (dir / "cache-folder").string();
  fs::remove_all(folder_store);
  {
    RecordingScan scan;
    ScanRecording(model.string(), scan);
    IndexStore writer;
    std::string error;
    if (!writer.Open(folder_store) || !ListRecordings(many.string(), files, &error)) {
      std::fprintf(stderr, "tavro-index-bench: %s%s\n", writer.error().c_str(), error.c_str());
      return 1;
    }
    const auto id = writer.Card(CardKeyOf(many.string()), many.string());
    const auto start = Clock::now();
    for (const RecordingFile& f : files)
      writer.Put(*id, SummarizeRecording(f, scan));
    writer.SetComplete(*id, true);
    std::printf("a folder of %d recordings from the index\n", kFolderRecordings);
    std::printf("  storing their summaries, one transaction each         %6.2f s\n", Since(start));
  }
  const Pass folder = Index(folder_store, many.string());
  const double folder_list = ListDrives(folder_store, many.string(), &drives);
  std::printf("  unchanged pass (%d scans)                               %6.1f ms\n", folder.scans,
              1000 * folder.seconds);
  std::printf("  listing its %zu drives from the index                  %6.1f ms\n", drives, 1000 * folder_list);
  std::printf("  database                                                %6.2f MB (%.0f bytes a recording)\n",
              DatabaseBytes(folder_store) / 1e6, static_cast<double>(DatabaseBytes(folder_store)) / kFolderRecordings);
  return 0;
}
