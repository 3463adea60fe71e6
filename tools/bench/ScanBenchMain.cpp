// tavro-scan-bench: times the telemetry scan of generated dual-camera recordings (front
// 1920x1080, rear 1280x720, 30 fps, sound and telemetry), as a user's card holds them, and
// counts what it reads of them.
//
//   tavro-scan-bench [--minutes M]... [--runs N] [--dir DIR] [--textured]
//
// Default: 1 and 10 minutes, 5 runs each. For every recording, in two layouts (every text in
// a chunk of its own between the cameras' pictures, as av_interleaved_write_frame and the
// ffmpeg tool write them; and each stream in one-second runs), and read two ways (through the
// demuxer, as the scan did before it read by the index; and by the index), it prints the
// bytes read, the read calls, the least a scan by the index reads (the index and the pages
// holding texts) and the ratio, the time these reads take on a simulated SD card (1 ms a call
// plus the bytes at 20 MB/s) and the median, minimum and maximum wall time here.
// --textured codes the cameras' footage as cameras do (a textured scene at a camera's bit
// rate, about 100 MB a minute; slow to generate) instead of the plain scene. The recordings
// are written once into DIR (default: a temporary folder) and kept there for later runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "DemuxerScan.h"
#include "RecordingGenerator.h"
#include "TelemetryScan.h"

namespace fs = std::filesystem;

namespace {

// A slow SD card: every read call costs its latency, every byte its share of the bandwidth.
double SdCardMs(const RecordingScan& scan) { return scan.readCalls * 1.0 + scan.bytesRead / 20e6 * 1000.0; }

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  std::vector<double> minutes;
  int runs = 5;
  bool textured = false;
  fs::path dir = fs::temp_directory_path() / "tavro-scan-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc) minutes.push_back(std::atof(argv[++i]));
    else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (arg == "--textured") textured = true;
    else {
      std::fprintf(stderr, "usage: tavro-scan-bench [--minutes M]... [--runs N] [--dir DIR] [--textured]\n");
      return 2;
    }
  }
  if (minutes.empty()) minutes = {1, 10};
  fs::create_directories(dir);
  std::printf("%-9s %-8s %-7s %7s %8s %10s %6s %10s %6s %8s %9s %9s %9s\n", "recording", "layout", "reads", "texts",
              "MB", "read calls", "MB min", "x min", "MB file", "SD ms", "median ms", "min ms", "max ms");
  for (double m : minutes) {
    for (double chunk : {0.0, 1.0}) {
      const std::string name = "scan_" + std::to_string(static_cast<int>(m * 60)) + "s" +
                               (textured ? "_textured" : "") + (chunk > 0 ? "_runs" : "") + "_N.mp4";
      const fs::path path = dir / name;
      if (!fs::exists(path)) {
        recgen::RecordingSpec spec;
        spec.durationSeconds = m * 60;
        spec.videos = {{1920, 1080}, {1280, 720}};
        spec.fps = 30;
        spec.gopFrames = 30;
        spec.audio = true;
        spec.textured = textured;
        spec.chunkSeconds = chunk;
        if (recgen::WriteRecording(path, spec) != 0) {
          std::fprintf(stderr, "tavro-scan-bench: cannot write %s\n", path.c_str());
          return 1;
        }
      }
      for (bool by_index : {false, true}) {
        std::vector<double> ms;
        RecordingScan scan;
        RecordingScan indexed;  // for the least a scan by the index reads
        if (ScanRecording(path, indexed) != ScanResult::Complete) {
          std::fprintf(stderr, "tavro-scan-bench: scan of %s failed\n", path.c_str());
          return 1;
        }
        for (int r = 0; r < runs; ++r) {
          const auto start = std::chrono::steady_clock::now();
          const ScanResult result = by_index ? ScanRecording(path, scan) : ScanThroughDemuxer(path, scan);
          if (result != ScanResult::Complete) {
            std::fprintf(stderr, "tavro-scan-bench: scan of %s failed\n", path.c_str());
            return 1;
          }
          ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%5.1f min %-8s %-7s %7zu %8.3f %10d %6.3f %10.2f %6.1f %8.1f %9.1f %9.1f %9.1f\n", m,
                    chunk > 0 ? "1s runs" : "own", by_index ? "index" : "demuxer", scan.texts.size(),
                    scan.bytesRead / 1e6, scan.readCalls, indexed.minimumBytes / 1e6,
                    double(scan.bytesRead) / double(indexed.minimumBytes), fs::file_size(path) / 1e6, SdCardMs(scan),
                    ms[ms.size() / 2], ms.front(), ms.back());
      }
    }
  }
  return 0;
}
