/*
 * Joins recordings end to end into one timeline. Open measures each file's container duration and
 * checks each start time in the names against the previous file's end with ContinuesTrip. It
 * stores each file's offset as the running sum of the lengths before it, and keeps nothing when
 * any check fails. Seconds, Parts and At then map between timeline time and positions within the
 * stored files.
 */
#include "RecordingSpan.h"

#include "MediaPointers.h"
#include "RecordingClock.h"
#include "TripNeighbours.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Seconds1(double seconds)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The container's duration of a regular file that opens as a recording; infinite when it does
// not tell. A FIFO or device is refused before it is opened: reading one would wait or consume.
bool Length(const std::string& path, double& seconds, std::string* error)
{
  // stat comes first so that a missing path gets its own message, and so that non-regular files
  // are refused without being opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = path + ": no such file";
    return false;
  }
  AVFormatContext* raw = nullptr;
  if (!S_ISREG(st.st_mode) || avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    *error = path + ": cannot be opened as a recording";
    return false;
  }
  const InputPtr ic(raw);
  // duration is in AV_TIME_BASE units. A missing or non-positive duration becomes infinity, which
  // Open then refuses for any file that has a successor.
  seconds = ic->duration != AV_NOPTS_VALUE && ic->duration > 0 ? ic->duration / double(AV_TIME_BASE) : INFINITY;
  return true;
}

}  // namespace

bool RecordingSpan::Open(const std::vector<std::string>& recordings, std::string* error)
{
  // The list is emptied up front and again on each failure, so a failed Open leaves no files
  // behind.
  m_files.clear();
  if (recordings.empty()) {
    *error = "no recording given";
    return false;
  }
  // For lengths 60.0, 59.5 and 60.2, the offsets become 0, 60.0 and 119.5, and Seconds returns
  // 179.7.
  double offset = 0;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const std::string& path = recordings[i];
    SpanFile file{path, offset, 0};
    if (!Length(path, file.seconds, error)) {
      m_files.clear();
      return false;
    }
    // The first file is never checked against anything, so its name only needs a start time when a
    // second file follows.
    if (i > 0) {
      const SpanFile& before = m_files.back();
      const auto earlier = RecordingStartSeconds(RecordingBaseName(before.path));
      const auto later = RecordingStartSeconds(RecordingBaseName(path));
      std::string why;
      if (!earlier || !later)
        why = (earlier ? path : before.path) + ": its name carries no start time (YYYYMMDD_HHMMSS_...), so it cannot be "
                                               "placed on one timeline with the others";
      else if (!std::isfinite(before.seconds))
        why = before.path + ": its length is unknown, so no recording can follow it";
      else if (!ContinuesTrip(*earlier, before.seconds, *later)) {
        // For example, names 100 s apart with an earlier length of 60 s give a gap of 40 s after.
        // A negative value is an overlap.
        const double gap = static_cast<double>(*later - *earlier) - before.seconds;
        why = path + " does not continue " + before.path + ": it starts " + Seconds1(std::fabs(gap)) + " s " +
              (gap > 0 ? "after" : "before") + " that one's end (" + Seconds1(before.seconds) +
              " s long), a " + (gap > 0 ? "gap" : "overlap") + " of more than " +
              Seconds1(gap > 0 ? kTripGapSeconds : kTripOverlapSeconds) + " s";
      }
      if (!why.empty()) {
        *error = why;
        m_files.clear();
        return false;
      }
    }
    offset += file.seconds;
    m_files.push_back(std::move(file));
  }
  return true;
}

double RecordingSpan::Seconds() const
{
  return m_files.empty() ? 0 : m_files.back().offset + m_files.back().seconds;
}

std::vector<SpanPart> RecordingSpan::Parts(double from, double to) const
{
  std::vector<SpanPart> parts;
  for (int i = 0; i < static_cast<int>(m_files.size()); ++i) {
    const SpanFile& f = m_files[i];
    // Each file's [offset, offset+seconds) is clipped to [from, to) and shifted to local time.
    // With two 60 s files, Parts(50, 70) gives {0, 50, 60} and {1, 0, 10}.
    const double begin = std::max(from, f.offset) - f.offset;
    const double end = std::min(to, f.offset + f.seconds) - f.offset;
    if (end > begin)
      parts.push_back({i, begin, end});
  }
  return parts;
}

SpanPart RecordingSpan::At(double seconds) const
{
  if (m_files.empty())
    return {};
  int i = 0;
  // The scan moves on while the next file has already begun, so a time exactly at 60 with a second
  // file at offset 60 maps to file 1 at 0. A negative time stays in file 0 with a negative
  // position.
  while (i + 1 < static_cast<int>(m_files.size()) && seconds >= m_files[i + 1].offset)
    ++i;
  return {i, seconds - m_files[i].offset, seconds - m_files[i].offset};
}
