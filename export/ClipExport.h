// Cuts a clip out of a recording by stream copy: every video, the sound and the telemetry
// text track between two positions, without re-encoding, into an mp4 that presents exactly
// that span. Each video begins at its own keyframe at or before the start, and the sound at
// the packet before the start; the mp4's edit lists keep that lead-in for decoding without
// showing it, and end every track at the end mark. The texts are timed in thousandths
// of a second from the clip's start, the one on screen at the start beginning at zero.
// Written under a temporary name beside the output and renamed when complete.
//
// A clip may run across consecutive recordings of a drive (a RecordingSpan): their packets are
// joined by stream copy, each recording's placed where the one before it ends, which the mp4
// allows only when each stream is coded alike in all of them (codec, picture size and format,
// sound rate and channels, the coder's parameter sets); otherwise the clip is refused, naming
// the stream and the recordings.
#pragma once

class RecordingSpan;

#include <functional>
#include <string>

// Called with the fraction done (0 to 1); returning false cancels the export.
using ClipProgress = std::function<bool(double fraction)>;

struct ClipResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;    // why it failed, naming the file at fault
  std::string warning;  // set when the recording ends early (damaged or cut short) before the end mark
  double start = 0.0;   // where on the recordings' timeline the clip's presentation begins, seconds
  double end = 0.0;     // where on it the clip ends, seconds
};

// A recording that ends early before `to_seconds` fails unless `keep_partial` is set; the clip
// then ends at its last whole packets, and the result says so in `warning`.
ClipResult ExportClip(const std::string& recording, const std::string& out_path, double from_seconds,
                      double to_seconds, const ClipProgress& progress = {}, bool keep_partial = false);
// The same of a span of consecutive recordings, `from_seconds` and `to_seconds` on its timeline.
// A recording that ends early ends the clip there: the later ones are not joined after the gap.
ClipResult ExportClip(const RecordingSpan& span, const std::string& out_path, double from_seconds,
                      double to_seconds, const ClipProgress& progress = {}, bool keep_partial = false);
