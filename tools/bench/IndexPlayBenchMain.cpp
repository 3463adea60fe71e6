// tavro-index-play-bench: does indexing a card get in the way of watching it?
//
//   tavro-index-play-bench [--dir DIR] [--sd] [--seconds S]
//
// The whole viewer (its main window, panes and map) opens a 1280x720 + 640x360 recording (the
// moving road scene, with sound) on a card that also holds the benchmarks' 600 recordings
// (BenchCard.h), with an empty index: the recording plays at 1x while the cold index of the
// card runs behind it. Then the same again with the index complete, for comparison. Each run
// prints the pictures shown and dropped by the playback, the longest stalls of the user
// interface thread (the lateness of a 5 ms timer) and how far the index came.
//
// --sd reads the card as a slow SD card would: after each recording's scan the indexer's
// thread waits what its read calls and bytes would have cost (BenchCard.h). Without it the
// files come from the page cache, and the index competes with playback for the CPU alone.
//
// The recordings are generated once into DIR (default ./tavro-index-bench, shared with
// tavro-index-bench) and kept; the index is made anew in a scratch cache folder at every run.
// Run it under xvfb-run.

#include "BenchCard.h"
#include "CVRANViewerDlg.h"
#include "CardIndexing.h"
#include "CViewerCtlDlg.h"
#include "EngineGlobals.h"
#include "RecordingGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTimerMs = 5;

// The recording played: named a minute after the bench card's last drive, so that nothing
// follows it in the list and playback ends with it.
std::string PlayedName()
{
  const int last = (benchcard::kRecordings / benchcard::kDriveMinutes) * (benchcard::kDriveMinutes + benchcard::kGapMinutes);
  return benchcard::Stamp(8 * 60 + last) + "_N.mp4";
}

bool WritePlayed(const fs::path& path, double seconds)
{
  if (fs::exists(path))
    return true;
  recgen::RecordingSpec spec;
  spec.durationSeconds = seconds;
  spec.videos = {{1280, 720}, {640, 360}};
  spec.fps = 30;
  spec.gopFrames = 30;
  spec.audio = true;
  spec.textured = true;
  std::fprintf(stderr, "generating the played recording (%g s)\n", seconds);
  const fs::path partial = path.string() + ".part";
  if (recgen::WriteRecording(partial.string(), spec) != 0)
    return false;
  fs::rename(partial, path);
  return true;
}

struct Run {
  long long shown = 0;
  long long dropped_before_queue = 0;
  long long dropped_at_display = 0;
  double longest_stall_ms = 0;
  double p999_stall_ms = 0;
  int stalls_over_20ms = 0;
  bool ended = false;  // the recording played to its end
  int indexed = 0;   // recordings the index held at the end of the run
  int total = 0;
  double index_seconds = -1;  // when the pass ended, from the start; -1 when it ran on
  std::vector<std::pair<double, double>> long_stalls;  // the longest, (ms, when in seconds)
};

// Plays `recording` (of `seconds`) in `window` to its end, timing the user interface thread meanwhile.
Run Play(CVRANViewerDlg& window, const std::string& recording, double seconds)
{
  Run run;
  const long long shown = engine_globals.total_pictures_shown;
  const long long before_queue = engine_globals.total_dropped_before_queue;
  const long long at_display = engine_globals.total_dropped_at_display;

  QElapsedTimer clock;
  clock.start();
  std::vector<double> stalls;
  std::vector<std::pair<double, double>> long_stalls;  // (ms, seconds from the start) over 20 ms
  qint64 last = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    stalls.push_back(std::max(0.0, (now - last) / 1e6 - kTimerMs));
    if (stalls.back() > 20)
      long_stalls.emplace_back(stalls.back(), last / 1e9);
    last = now;
  });
  const QMetaObject::Connection ended = QObject::connect(window.m_indexing, &CardIndexing::finished, [&] {
    if (run.index_seconds < 0)
      run.index_seconds = clock.elapsed() / 1000.0;
  });

  // At the recording's end the viewer closes its playback, which adds up its pictures, and
  // starts the next one in the list; the run ends there.
  QEventLoop loop;
  const QMetaObject::Connection at_end = QObject::connect(window.m_pViewerCtl, &CViewerCtlDlg::nextRequested, [&] {
    run.shown = engine_globals.total_pictures_shown - shown;
    run.dropped_before_queue = engine_globals.total_dropped_before_queue - before_queue;
    run.dropped_at_display = engine_globals.total_dropped_at_display - at_display;
    run.ended = true;
    loop.quit();
  });
  window.OpenRecordingFile(recording);
  last = clock.nsecsElapsed();
  tick.start(kTimerMs);
  QTimer::singleShot(static_cast<int>(seconds * 1000) + 10000, &loop, &QEventLoop::quit);
  loop.exec();
  tick.stop();
  QObject::disconnect(ended);
  QObject::disconnect(at_end);
  run.indexed = window.m_indexing->done();
  run.total = window.m_indexing->total();
  window.StopPlayback();
  std::sort(stalls.begin(), stalls.end());
  if (!stalls.empty()) {
    run.longest_stall_ms = stalls.back();
    run.p999_stall_ms = stalls[stalls.size() * 999 / 1000];
    run.stalls_over_20ms = static_cast<int>(long_stalls.size());
  }
  std::sort(long_stalls.rbegin(), long_stalls.rend());
  long_stalls.resize(std::min<std::size_t>(long_stalls.size(), 5));
  run.long_stalls = long_stalls;
  return run;
}

void Print(const char* what, const Run& r)
{
  std::printf("%-34s %6lld %7lld %7lld %9.1f %9.1f %6d %5d/%-5d %s\n", what, r.shown, r.dropped_before_queue,
              r.dropped_at_display, r.longest_stall_ms, r.p999_stall_ms, r.stalls_over_20ms, r.indexed, r.total,
              r.index_seconds < 0 ? "running" : (std::to_string(r.index_seconds).substr(0, 5) + " s").c_str());
  for (const auto& [ms, when] : r.long_stalls)
    std::printf("    stall of %.1f ms at %.2f s\n", ms, when);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
  fs::path dir = "tavro-index-bench";
  bool sd = false;
  double seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--sd") {
      sd = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tavro-index-play-bench [--dir DIR] [--sd] [--seconds S]\n");
      return 2;
    }
  }
  av_log_set_level(AV_LOG_ERROR);
  dir = fs::absolute(dir);
  const fs::path card = dir / "card";
  const fs::path played = card / "ory_rec" / PlayedName();
  char source[64];
  std::snprintf(source, sizeof source, "played-%gs.mp4", seconds);
  if (!benchcard::Write(card) || !WritePlayed(dir / source, seconds)) {
    std::fprintf(stderr, "tavro-index-play-bench: cannot write the recordings in %s\n", dir.c_str());
    return 1;
  }
  // On the card beside the others for this run only, so that tavro-index-bench's card stays its own.
  fs::remove(played);
  fs::create_hard_link(dir / source, played);

  // The viewer's files (Config.ini, log.txt, the index) in a scratch folder, no drive of the
  // machine taken for a card, no map tiles fetched.
  const fs::path scratch = fs::temp_directory_path() / ("tavro-index-play-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path mountinfo = scratch / "mountinfo";
  { FILE* f = std::fopen(mountinfo.c_str(), "w"); if (f) std::fclose(f); }
  setenv("TAVRO_MOUNTINFO", mountinfo.c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  setenv("TAVRO_INTERNET_CONNECTED", "0", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  if (geteuid() == 0)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  fs::current_path(scratch);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  int status = 0;
  {
    CVRANViewerDlg window;
    window.OnInitDialog();
    window.show();
    if (sd) {
      window.m_indexing->SetScanner([](const std::string& path, RecordingScan& scan, const std::atomic<bool>* cancel) {
        const benchcard::ThreadIo before = benchcard::ReadIo();
        const ScanResult result = ScanRecording(path, scan, cancel);
        const benchcard::ThreadIo after = benchcard::ReadIo();
        std::this_thread::sleep_for(std::chrono::duration<double>(
            (after.calls - before.calls) * benchcard::kSecondsPerReadCall +
            static_cast<double>(after.bytes - before.bytes) / benchcard::kBytesPerSecond));
        return result;
      });
    }
    // The map page and the web engine's processes start first: that is no part of either run.
    QEventLoop settle;
    QTimer::singleShot(5000, &settle, &QEventLoop::quit);
    settle.exec();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("1280x720 + 640x360 at 1x for %g s (%d pictures of the first video) on a card of %d recordings,\n"
                "read %s; load average before %.2f\n",
                seconds, static_cast<int>(seconds * 30), benchcard::kRecordings + 1,
                sd ? "as from a slow SD card" : "from the page cache", load[0]);
    std::printf("%-34s %6s %7s %7s %9s %9s %6s %11s %s\n", "run", "shown", "drop-q", "drop-d", "stall max",
                "p99.9 ms", ">20ms", "indexed", "index done");
    std::fflush(stdout);
    const Run cold = Play(window, played.string(), seconds);
    Print("cold index running behind it", cold);
    const Run warm = Play(window, played.string(), seconds);
    Print("index complete (unchanged pass)", warm);
    if (cold.index_seconds < 0 || !cold.ended || !warm.ended)
      status = 1;
    window.CloseViewer();
  }
  fs::current_path("/");
  fs::remove_all(scratch);
  fs::remove(played);
  return status;
}
