/*
 * Generates the benchmark card's recordings into ory_rec, naming each by a timestamp, and reads
 * the calling thread's read counters. Write resumes a partly built card by skipping files that
 * already exist.
 */
#include "BenchCard.h"

#include "RecordingGenerator.h"

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace benchcard {

std::string Stamp(int minutes)
{
  char text[32];
  // Minutes carry into hours and days, for example 1500 gives day field 15, hour 01 and minute 00.
  std::snprintf(text, sizeof text, "202603%02d_%02d%02d00", 14 + minutes / 1440, minutes / 60 % 24, minutes % 60);
  return text;
}

bool Write(const fs::path& card)
{
  fs::create_directories(card / "ory_rec");
  for (int i = 0; i < kRecordings; ++i) {
    const int drive = i / kDriveMinutes, minute = i % kDriveMinutes;
    // Drives start 40 minutes apart from minute 480, for example i 31 is drive 1, minute 1, at
    // minute 521.
    const fs::path path = card / "ory_rec" / (Stamp(8 * 60 + drive * (kDriveMinutes + kGapMinutes) + minute) + "_N.mp4");
    if (fs::exists(path))
      continue;
    recgen::RecordingSpec spec;
    spec.durationSeconds = 60;
    spec.videos = {{160, 90}};
    spec.fps = 5;
    spec.gopFrames = 25;
    spec.script.startSeconds = minute * 60;
    // The file is renamed only after it has been written, so an interrupted run never leaves a
    // partial file under the final name.
    const fs::path partial = path.string() + ".part";
    if (recgen::WriteRecording(partial.string(), spec) != 0)
      return false;
    fs::rename(partial, path);
    if (i % 50 == 0)
      std::fprintf(stderr, "generated %d/%d recordings of the bench card\n", i, kRecordings);
  }
  return true;
}

ThreadIo ReadIo()
{
  ThreadIo io;
  std::ifstream in("/proc/thread-self/io");
  std::string key;
  long long value;
  // Reads key and value pairs until the stream fails; keys other than these two are ignored.
  while (in >> key >> value) {
    if (key == "rchar:")
      io.bytes = value;
    else if (key == "syscr:")
      io.calls = value;
  }
  return io;
}

}  // namespace benchcard
