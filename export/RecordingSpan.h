// Consecutive recordings of one drive taken as one timeline. A camera cuts a drive into
// recordings of a minute or so, each starting where the one before it ended; the timeline runs
// them end to end, each beginning at the sum of the lengths (the containers' durations) of the
// ones before it, and its time 0 is the first one's start. Whether one recording continues the
// one before it is decided as for the trip on the map and the drives of a card (ContinuesTrip:
// the start times in the names against the earlier one's end).
#pragma once

#include <string>
#include <vector>

struct SpanFile {
  std::string path;
  double offset = 0;   // where the recording begins on the timeline, seconds
  double seconds = 0;  // its length; infinite for the last one when its container does not tell
};

// The piece of one recording that a stretch of the timeline covers.
struct SpanPart {
  int file = 0;     // index in RecordingSpan::Files()
  double from = 0;  // seconds in the recording
  double to = 0;
};

class RecordingSpan {
public:
  // Reads the length of each recording, in the order given, and checks that each continues the
  // one before it. False with the reason in *error: a file that cannot be opened as a
  // recording, a name without a start time, or the gap or overlap between two recordings,
  // naming both. A single recording needs no start time in its name.
  bool Open(const std::vector<std::string>& recordings, std::string* error);

  const std::vector<SpanFile>& Files() const { return m_files; }
  // The timeline's length: the end of the last recording.
  double Seconds() const;
  // The pieces of the recordings that [from, to) of the timeline covers, in order; pieces that
  // would be empty are left out, and the stretch past the timeline's end covers nothing.
  std::vector<SpanPart> Parts(double from, double to) const;
  // The recording and the position in it of `seconds` on the timeline (the later recording
  // where two meet); the last recording for a time at or past the end.
  SpanPart At(double seconds) const;

private:
  std::vector<SpanFile> m_files;
};
