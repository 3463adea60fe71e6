// A recording as the folder listing shows it: where it is, what kind, and what tells a changed
// file from the one the index read (size and modification time).
#pragma once

#include "RecordingKind.h"

#include <cstdint>
#include <optional>
#include <string>

struct RecordingFile {
  std::string path;  // relative to the card root or opened folder ("ory_rec/20260314_083000_N.mp4")
  RecordingKind kind = Normal;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;          // modification time, nanoseconds since the epoch
  std::optional<std::int64_t> start;  // the civil time in its name, as RecordingStartSeconds counts it

  bool SameFile(const RecordingFile& other) const
  {
    return path == other.path && size == other.size && mtime_ns == other.mtime_ns;
  }
};
