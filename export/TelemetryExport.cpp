#include "TelemetryExport.h"

#include "CsvWriter.h"
#include "GpxWriter.h"
#include "RecordingClock.h"
#include "TemporaryOutput.h"

#include <cstdio>
#include <filesystem>

namespace {

// "REC: 3 of 300 tenths left out: 1 unreadable, 2 without a GPS fix".
std::string LeftOutNote(const std::string& path, std::size_t tenths,
                        const std::vector<std::pair<int, const char*>>& reasons)
{
  int total = 0;
  std::string why;
  for (const auto& [count, reason] : reasons) {
    if (count == 0)
      continue;
    total += count;
    why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
  }
  if (total == 0)
    return {};
  return path + ": " + std::to_string(total) + " of " + std::to_string(tenths) + " tenths left out: " + why;
}

}  // namespace

std::string ScanFailureText(const std::string& path, ScanResult result)
{
  switch (result) {
    case ScanResult::NoTelemetry: return path + ": the recording has no telemetry track";
    case ScanResult::CannotOpen:
      return path + (std::filesystem::exists(path) ? ": cannot be opened as a recording" : ": no such file");
    case ScanResult::Cancelled: return "cancelled";
    case ScanResult::Complete: break;
  }
  return {};
}

bool ExportTelemetry(TelemetryFormat format, const std::string& out_path, const std::vector<std::string>& recordings,
                     std::string* error, std::vector<std::string>* notes, const std::atomic<bool>* cancel)
{
  if (std::string why = OutputNamesInput(out_path, recordings); !why.empty()) {
    *error = std::move(why);
    return false;
  }
  std::vector<GpxSegment> segments;
  std::vector<CsvRecording> tables;
  std::vector<std::string> found;  // notes per recording, in order
  std::vector<std::size_t> tenths;
  std::vector<int> unreadable;
  for (const std::string& path : recordings) {
    std::vector<TelemetryText> texts;
    double seconds = 0;
    TextTrackLoss loss;
    const ScanResult result = ScanTelemetryTexts(path, texts, seconds, cancel, &loss);
    if (result != ScanResult::Complete) {
      *error = ScanFailureText(path, result);
      return false;
    }
    if (loss.samples > 0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    ": the file is cut short or damaged: %d tenths of telemetry from %d.%d s on cannot be read",
                    loss.samples, loss.from / 10, loss.from % 10);
      found.push_back(path + text);
    }
    std::string zone_note;
    const auto start = RecordingStartUtc(path, &zone_note);
    if (!zone_note.empty())
      found.push_back(zone_note);
    const std::string name = RecordingBaseName(path);
    tenths.push_back(texts.size());
    if (format == TelemetryFormat::Gpx) {
      GpxSegment segment{name, start, {}};
      segment.track.seconds = seconds;
      TrackPoint point;
      int bad = 0;
      for (const TelemetryText& t : texts) {
        if (TrackPointOfText(t.text, t.tick, point))
          segment.track.points.push_back(point);
        else
          ++bad;
      }
      unreadable.push_back(bad);
      segments.push_back(std::move(segment));
    } else {
      tables.push_back(CsvRecording{name, start, std::move(texts)});
    }
  }
  std::string contents;
  if (format == TelemetryFormat::Gpx) {
    std::vector<GpxLeftOut> left_out;
    contents = GpxDocument(segments, &left_out);
    for (std::size_t i = 0; i < recordings.size(); ++i)
      found.push_back(LeftOutNote(recordings[i], tenths[i],
                                  {{unreadable[i], "unreadable"},
                                   {left_out[i].no_fix, "without a GPS fix"},
                                   {left_out[i].impossible_place, "with a position outside the earth's range"}}));
  } else {
    contents = CsvDocument(tables, &unreadable);
    for (std::size_t i = 0; i < recordings.size(); ++i)
      found.push_back(LeftOutNote(recordings[i], tenths[i], {{unreadable[i], "unreadable"}}));
  }
  if (!WriteFileAtomically(out_path, contents, error))
    return false;
  if (notes)
    for (std::string& note : found)
      if (!note.empty())
        notes->push_back(std::move(note));
  return true;
}
