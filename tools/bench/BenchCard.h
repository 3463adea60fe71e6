// The benchmarks' card: 600 generated one-minute recordings in 20 drives of 30 minutes (160x90
// video at 5 fps, one telemetry text per tenth; no sound, whose coding would make the generation
// slow), and what reading them from a slow SD card costs.
#pragma once

#include <filesystem>
#include <string>

namespace benchcard {

constexpr int kRecordings = 600;
constexpr int kDriveMinutes = 30;
constexpr int kGapMinutes = 10;

// The simulated SD card: every read call costs 1 ms and every byte 1/20 MB/s.
constexpr double kSecondsPerReadCall = 0.001;
constexpr double kBytesPerSecond = 20e6;

// "YYYYMMDD_HHMMSS" of 2026-03-14 00:00 plus `minutes`, days carried.
std::string Stamp(int minutes);

// Writes the recordings into `card`/ory_rec, those not there yet; false when one cannot be written.
bool Write(const std::filesystem::path& card);

struct ThreadIo {
  long long calls = 0;
  long long bytes = 0;
};

// The calling thread's read calls and bytes so far (/proc/thread-self/io: syscr, rchar).
ThreadIo ReadIo();

}  // namespace benchcard
