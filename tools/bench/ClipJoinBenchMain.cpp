// The stream-copy join's cost: two consecutive one-minute recordings of camera size (1920x1080
// front, 1280x720 second camera, 30 frames a second, sound, telemetry; textured pictures coded
// at a camera's bit rate) written once into a folder, then the clip of both whole, three times,
// with the wall time, the CPU time and the throughput of each run. Needs no display.
//
//   tavro-clip-join-bench [FOLDER]   (default: a folder under /tmp, kept for the next run)
#include "ClipExport.h"
#include "RecordingGenerator.h"
#include "RecordingSpan.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
  av_log_set_level(AV_LOG_QUIET);
  const std::filesystem::path folder = argc > 1 ? argv[1] : "/tmp/tavro-clip-join-bench";
  std::filesystem::create_directories(folder);
  const std::string names[2] = {(folder / "20261210_100000_N.mp4").string(), (folder / "20261210_100100_N.mp4").string()};
  for (int i = 0; i < 2; ++i) {
    if (std::filesystem::exists(names[i]))
      continue;
    recgen::RecordingSpec spec;
    spec.durationSeconds = 60;
    spec.videos = {{1920, 1080}, {1280, 720}};
    spec.fps = 30;
    spec.gopFrames = 30;
    spec.audio = true;
    spec.textured = true;
    spec.firstFrame = i * 1800;
    spec.script.startSeconds = i * 60;
    std::printf("writing %s ...\n", names[i].c_str());
    std::fflush(stdout);
    if (recgen::WriteRecording(names[i], spec) != 0) {
      std::fprintf(stderr, "cannot write %s\n", names[i].c_str());
      return 1;
    }
  }
  RecordingSpan span;
  std::string error;
  if (!span.Open({names[0], names[1]}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double bytes = std::filesystem::file_size(names[0]) + std::filesystem::file_size(names[1]);
  std::printf("recordings: 2 x 60 s, %.1f MB together, timeline %.3f s\n", bytes / 1e6, span.Seconds());
  const std::string out = (folder / "joined.mp4").string();
  for (int run = 1; run <= 3; ++run) {
    std::filesystem::remove(out);
    const auto wall = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    const ClipResult result = ExportClip(span, out, 0, span.Seconds());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double cpu_seconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (!result.ok) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      return 1;
    }
    std::printf("run %d: wall %.3f s, cpu %.3f s, %.0f MB/s, %.0fx real time\n", run, seconds, cpu_seconds,
                bytes / 1e6 / seconds, span.Seconds() / seconds);
  }
  return 0;
}
