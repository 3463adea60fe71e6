/*
 * Turns whole recordings, or the stretches of them a span picks, into one GPX, KML or CSV document
 * and writes it through a temporary file. Both ExportTelemetry overloads reduce their input to
 * Pieces (a path and a tick range [from, to)) and hand them to ExportPieces. ExportPieces refuses
 * an output that names an input, then scans each piece and keeps the ticks in its range. It builds
 * that format's segments, placemarks or tables and gathers notes on lost tenths, piece by piece. A
 * scan failure ends the export before anything is written, and notes reach the caller only after
 * the file is written.
 */
#include "TelemetryExport.h"

#include "CsvWriter.h"
#include "GpxWriter.h"
#include "KmlWriter.h"
#include "RecordingClock.h"
#include "RecordingSpan.h"
#include "TemporaryOutput.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// "REC: 3 of 300 tenths left out: 1 unreadable, 2 without a GPS fix".
std::string LeftOutNote(const std::string& path, std::size_t tenths,
                        const std::vector<std::pair<int, const char*>>& reasons)
{
  // Zero counts are skipped, so when every count is zero the result is empty, and ExportPieces
  // drops empty notes instead of passing them on.
  int total = 0;
  std::string why;
  for (const auto& [count, reason] : reasons) {
    if (count == 0)
      continue;
    total += count;
    // Counts of 1 "unreadable", 0 and 2 for a third reason give total 3 and the tail "1
    // unreadable, 2 …", with no separator left by the skipped zero.
    why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
  }
  if (total == 0)
    return {};
  return path + ": " + std::to_string(total) + " of " + std::to_string(tenths) + " tenths left out: " + why;
}

// The tenths [from, to) of a recording that an export takes.
struct Piece {
  std::string path;
  // The defaults cover a whole recording, since no tick reaches INT32_MAX, so the list overload
  // sets only the path.
  std::int32_t from = 0, to = INT32_MAX;
};

// Declared here so that the public functions below can call it; it is defined further down, in a
// second anonymous namespace.
bool ExportPieces(TelemetryFormat format, const std::string& out_path, const std::vector<Piece>& pieces,
                  std::string* error, std::vector<std::string>* notes, const std::atomic<bool>* cancel);

}  // namespace

std::string ScanFailureText(const std::string& path, ScanResult result)
{
  switch (result) {
    case ScanResult::NoTelemetry: return path + ": the recording has no telemetry track";
    case ScanResult::CannotOpen:
      // The path is checked again here to tell a missing file apart from one that exists but does
      // not open.
      return path + (std::filesystem::exists(path) ? ": cannot be opened as a recording" : ": no such file");
    case ScanResult::Cancelled: return "cancelled";
    case ScanResult::Complete: break;
  }
  // Complete is not a failure and gives an empty text.
  return {};
}

bool ExportTelemetry(TelemetryFormat format, const std::string& out_path, const std::vector<std::string>& recordings,
                     std::string* error, std::vector<std::string>* notes, const std::atomic<bool>* cancel)
{
  std::vector<Piece> pieces;
  for (const std::string& path : recordings)
    pieces.push_back({path});
  // Only this overload passes a cancel flag through; the span overload passes null.
  return ExportPieces(format, out_path, pieces, error, notes, cancel);
}

bool ExportTelemetry(TelemetryFormat format, const std::string& out_path, const RecordingSpan& span,
                     double from_seconds, double to_seconds, std::string* error, std::vector<std::string>* notes)
{
  std::vector<Piece> pieces;
  // Seconds become tenths with `from` rounded down and `to` rounded up, so the piece covers every
  // tenth the part touches. The 1e-6 slack absorbs binary error: from = 12.3 gives
  // 122.99999999999999, which floor would make 122, but with the slack it becomes 123. A `to` of
  // 4.5 stays 45, while 4.51 becomes 46.
  for (const SpanPart& part : span.Parts(from_seconds, to_seconds))
    pieces.push_back({span.Files()[part.file].path, static_cast<std::int32_t>(std::floor(part.from * 10 + 1e-6)),
                      static_cast<std::int32_t>(std::ceil(part.to * 10 - 1e-6))});
  // No parts for the stretch fails without scanning or writing anything.
  if (pieces.empty()) {
    *error = "the span lies after the recordings' end";
    return false;
  }
  return ExportPieces(format, out_path, pieces, error, notes, nullptr);
}

namespace {

bool ExportPieces(TelemetryFormat format, const std::string& out_path, const std::vector<Piece>& pieces,
                  std::string* error, std::vector<std::string>* notes, const std::atomic<bool>* cancel)
{
  // The paths serve both the output check and, by index, the notes at the end. Each piece pushes
  // exactly one entry into `tenths`, so tenths[i] belongs to recordings[i].
  std::vector<std::string> recordings;
  for (const Piece& piece : pieces)
    recordings.push_back(piece.path);
  // Checked before any scan, so a refused output costs no reading.
  if (std::string why = OutputNamesInput(out_path, recordings); !why.empty()) {
    *error = std::move(why);
    return false;
  }
  std::vector<GpxSegment> segments;
  std::vector<KmlSegment> placemarks;
  std::vector<CsvRecording> tables;
  std::vector<std::string> found;  // notes per recording, in order
  std::vector<std::size_t> tenths;
  std::vector<int> unreadable;
  for (const Piece& piece : pieces) {
    const std::string& path = piece.path;
    std::vector<TelemetryText> texts;
    double seconds = 0;
    TextTrackLoss loss;
    // Any result but Complete stops the whole export, dropping the work already done on earlier
    // pieces.
    const ScanResult result = ScanTelemetryTexts(path, texts, seconds, cancel, &loss);
    if (result != ScanResult::Complete) {
      *error = ScanFailureText(path, result);
      return false;
    }
    std::vector<TrackEvent> events;
    if (format == TelemetryFormat::Kml) {
      // Events are found over the whole recording: one already on at the piece's start began before it.
      std::vector<TrackPoint> all;
      TrackPoint point;
      for (const TelemetryText& t : texts)
        if (TrackPointOfText(t.text, t.tick, point))
          all.push_back(point);
      for (const TrackEvent& e : DetectEvents(all))
        if (e.tick >= piece.from && e.tick < piece.to)
          events.push_back(e);
    }
    // Trimming comes after event detection, so the whole recording shapes the events, while
    // everything after this sees only the piece's ticks.
    std::erase_if(texts, [&piece](const TelemetryText& t) { return t.tick < piece.from || t.tick >= piece.to; });
    // loss.from is in tenths: 1234 prints as "123.4 s".
    if (loss.samples > 0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    ": the file is cut short or damaged: %d tenths of telemetry from %d.%d s on cannot be read",
                    loss.samples, loss.from / 10, loss.from % 10);
      found.push_back(path + text);
    }
    std::string zone_note;
    // A non-empty zone_note becomes a note of its own, ahead of the left-out notes added after the
    // loop.
    const auto start = RecordingStartUtc(path, &zone_note);
    if (!zone_note.empty())
      found.push_back(zone_note);
    const std::string name = RecordingBaseName(path);
    // Counted after trimming, so this is the "of N tenths" in the left-out notes.
    tenths.push_back(texts.size());
    if (format == TelemetryFormat::Gpx || format == TelemetryFormat::Kml) {
      GpxSegment segment{name, start, {}};
      segment.track.seconds = seconds;
      TrackPoint point;
      // Texts that TrackPointOfText rejects are counted, one total per piece, so unreadable[i]
      // stays aligned with recordings[i] for GPX and KML.
      int bad = 0;
      for (const TelemetryText& t : texts) {
        if (TrackPointOfText(t.text, t.tick, point))
          segment.track.points.push_back(point);
        else
          ++bad;
      }
      unreadable.push_back(bad);
      // KML takes the parsed points and the events out of `segment`, which is used no further on
      // this branch.
      if (format == TelemetryFormat::Kml)
        placemarks.push_back({name, start, std::move(segment.track.points), std::move(events)});
      else
        segments.push_back(std::move(segment));
    } else {
      tables.push_back(CsvRecording{name, start, std::move(texts)});
    }
  }
  std::string contents;
  if (format == TelemetryFormat::Gpx) {
    std::vector<GpxLeftOut> left_out;
    // left_out is read by the same index as recordings, one entry per segment.
    contents = GpxDocument(segments, &left_out);
    for (std::size_t i = 0; i < recordings.size(); ++i)
      found.push_back(LeftOutNote(recordings[i], tenths[i],
                                  {{unreadable[i], "unreadable"},
                                   {left_out[i].no_fix, "without a GPS fix"},
                                   {left_out[i].impossible_place, "with a position outside the earth's range"}}));
  } else if (format == TelemetryFormat::Kml) {
    contents = KmlDocument(placemarks);
    // KML counts here, from the placemark's points, those with !p.fix or a place PossiblePlace
    // rejects, and reports both under the second reason.
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      int no_fix = 0;
      for (const TrackPoint& p : placemarks[i].points)
        no_fix += !p.fix || !PossiblePlace(p.latitude, p.longitude);
      found.push_back(LeftOutNote(recordings[i], tenths[i], {{unreadable[i], "unreadable"}, {no_fix, "without a GPS fix"}}));
    }
  } else {
    contents = CsvDocument(tables, &unreadable);
    for (std::size_t i = 0; i < recordings.size(); ++i)
      found.push_back(LeftOutNote(recordings[i], tenths[i], {{unreadable[i], "unreadable"}}));
  }
  // Written only after every piece was scanned; on failure the gathered notes are not passed on.
  if (!WriteFileAtomically(out_path, contents, error))
    return false;
  // Notes are moved out of `found`, and empty ones (from left-out notes with nothing left out) are
  // skipped.
  if (notes)
    for (std::string& note : found)
      if (!note.empty())
        notes->push_back(std::move(note));
  return true;
}

}  // namespace
