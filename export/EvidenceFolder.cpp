/*
 * Builds an evidence folder for a span of recordings, and checks one later. ExportEvidence
 * validates the span and gathers each touched source's facts (size, modification time, SHA-256,
 * card, start times) before any export reads it. It then writes the clip, the rendered video, the
 * snapshots and the three telemetry exports into a temporary folder, and collects events and speed
 * figures from the telemetry. Every output is hashed into a JSON manifest, the HTML report is
 * written from that manifest, the report's hash is added, and the manifest is written before the
 * folder is committed. VerifyEvidence reads the manifest back, rehashes the listed files and every
 * reachable source, and flags folder entries the manifest does not list.
 */
#include "EvidenceFolder.h"

#include "ClipExport.h"
#include "EvidenceVideo.h"
#include "GpxWriter.h"
#include "MountTable.h"
#include "RecordingClock.h"
#include "RecordingSpan.h"
#include "Sha256.h"
#include "Snapshot.h"
#include "TelemetryEvents.h"
#include "TelemetryExport.h"
#include "TemporaryOutput.h"
#include "TripNeighbours.h"
#include "Utf8Text.h"

#include <boost/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// The manifest's name inside the folder. VerifyEvidence treats it as listed, because it cannot
// carry its own hash.
constexpr const char* kManifest = "manifest.json";

// Formats one double with a printf format into a 64-byte buffer, and snprintf truncates anything
// longer. Format("%.1f", 12.345) gives "12.3".
std::string Format(const char* format, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "2026-12-10T09:00:01Z", or the local "2026-12-10T10:00:01+01:00".
std::string TimeText(std::time_t t, bool local)
{
  std::tm tm{};
  char text[64];
  if (!local) {
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
  }
  localtime_r(&t, &tm);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string s = text;
  // %z gives "+0100". Inserting a colon two characters from the end makes it "+01:00", the ISO
  // 8601 offset form.
  s.insert(s.size() - 2, ":");
  return s;
}

// The zone the start times are read in: TZ when set, else the zone /etc/localtime names.
std::string ZoneName()
{
  // A non-empty TZ wins, since it is the zone localtime_r uses.
  if (const char* tz = std::getenv("TZ"); tz && *tz)
    return tz;
  std::error_code ec;
  const std::string target = fs::read_symlink("/etc/localtime", ec).string();
  // When /etc/localtime links into a zoneinfo tree, the zone is the rest of the link after
  // "zoneinfo/" (9 characters): "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
  const auto at = target.find("zoneinfo/");
  if (!ec && at != std::string::npos)
    return target.substr(at + 9);
  // When neither names a zone, the file itself is reported as the zone's source.
  return "/etc/localtime";
}

// "00:01:23.4" of a position on the span's timeline.
std::string Position(double seconds) { return PositionText(seconds, ':'); }

// What the manifest and the report say about one source recording. The card fields and the start
// times become null in the manifest when they are empty.
struct SourceFacts {
  std::string path;  // absolute
  std::uint64_t size = 0;
  std::string modified_utc;
  std::string sha256;
  std::string label, uuid, on_card;
  std::string start_local, start_utc;  // empty when the name carries no start time
  // Where the file begins on the span's timeline and how long it is, in seconds, both copied from
  // its SpanFile.
  double offset = 0, seconds = 0;
};

// An event detected in the telemetry, placed on the span's timeline. utc stays empty when the
// recording's start time is unknown.
struct SpanEvent {
  double at = 0;  // on the span's timeline
  EventKind kind{};
  std::string utc;
  std::string recording;
};

// Counts and speed totals over the tenths of the span, filled by ReadTelemetry. A speed of -1
// marks one that is unknown, so the report can say so. fixes counts only tenths with a fix at a
// possible place.
struct Figures {
  int tenths = 0, fixes = 0;
  double max_kmh = -1, sum_kmh = 0;
  int speeds = 0;
  bool start_fix = false;
  double start_lat = 0, start_lon = 0, start_kmh = -1;
};

bool Facts(const SpanFile& file, SourceFacts& facts, std::string* error)
{
  std::error_code ec;
  // Only the path recorded in the manifest is made absolute and normalised. stat and hashing below
  // still use the path as given.
  facts.path = fs::absolute(file.path, ec).lexically_normal().string();
  struct stat st {};
  // A stat failure stops the export, naming the file and the errno text.
  if (::stat(file.path.c_str(), &st) != 0) {
    *error = file.path + ": " + std::strerror(errno);
    return false;
  }
  facts.size = static_cast<std::uint64_t>(st.st_size);
  // Only the whole seconds of the modification time are kept, written as UTC.
  facts.modified_utc = TimeText(st.st_mtim.tv_sec, false);
  // The sequential read that brings the file into the system's cache before the exports read it.
  if (!FileSha256(file.path, facts.sha256, error))
    return false;
  // Card label, UUID and folder stay empty when the mount table cannot place the file.
  if (const auto place = MountTable().PlaceOf(file.path)) {
    facts.label = place->label;
    facts.uuid = place->uuid;
    facts.on_card = place->folder;
  }
  // The start time read from the name is a wall-clock reading without a zone. Formatting it with
  // gmtime_r writes its fields without any zone shift.
  if (const auto civil = RecordingStartSeconds(RecordingBaseName(file.path))) {
    const std::time_t t = static_cast<std::time_t>(*civil);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    facts.start_local = text;
  }
  // The UTC start, when it can be determined, written in the same form as the other UTC times.
  if (const auto utc = RecordingStartUtc(file.path))
    facts.start_utc = TimeText(static_cast<std::time_t>(*utc), false);
  facts.offset = file.offset;
  facts.seconds = file.seconds;
  return true;
}

// The events starting in the span, and its figures, from each recording's telemetry.
void ReadTelemetry(const RecordingSpan& span, double from, double to, std::vector<SpanEvent>& events, Figures& figures)
{
  // Only the parts the span covers are read. A recording whose telemetry scan is not complete adds
  // no events and no figures.
  for (const SpanPart& part : span.Parts(from, to)) {
    const SpanFile& file = span.Files()[part.file];
    TelemetryTrack track;
    if (ScanTelemetry(file.path, track) != ScanResult::Complete)
      continue;
    const auto start = RecordingStartUtc(file.path);
    // The part's ends become a half-open range of tenths. From 2.3 s gives tick 23, and the 1e-6
    // guards against 2.3*10 coming out just under 23. To 5.0 s gives end 50, so ticks 23 to 49
    // count.
    const std::int32_t first = static_cast<std::int32_t>(std::floor(part.from * 10 + 1e-6));
    const std::int32_t end = static_cast<std::int32_t>(std::ceil(part.to * 10 - 1e-6));
    // Events are kept by the tick they start at. Their timeline position adds the file's offset,
    // and their UTC text needs the recording's start.
    for (const TrackEvent& e : DetectEvents(track.points))
      if (e.tick >= first && e.tick < end)
        events.push_back({file.offset + e.tick / 10.0, e.kind, start ? FormatUtcTime(*start, e.tick) : "",
                          RecordingBaseName(file.path)});
    for (const TrackPoint& p : track.points) {
      if (p.tick < first || p.tick >= end)
        continue;
      // A tenth counts as placed only with a fix at a possible place. The speed is converted to
      // km/h, or set to -1 when unknown.
      const bool placed = p.fix && PossiblePlace(p.latitude, p.longitude);
      const double kmh = SpeedKnown(p) ? SpeedMetresPerSecond(p.speed, p.speedUnit) * 3.6 : -1;
      // The first tenth in the span, in part order, gives the start figures, even when it has no
      // fix or no speed.
      if (figures.tenths == 0) {
        figures.start_fix = placed;
        figures.start_lat = p.latitude;
        figures.start_lon = p.longitude;
        figures.start_kmh = kmh;
      }
      ++figures.tenths;
      figures.fixes += placed;
      // Unknown speeds (-1) stay out of the highest speed and the average.
      if (kmh >= 0) {
        figures.max_kmh = std::max(figures.max_kmh, kmh);
        figures.sum_kmh += kmh;
        ++figures.speeds;
      }
    }
  }
}

// Builds the HTML report from the manifest as it stands before the report is added, so the files
// table lists everything but the report itself. Texts from names, paths and the manifest go
// through XmlText. Hashes and numbers are written as they are.
std::string Report(const json::object& manifest, const std::vector<SourceFacts>& sources,
                   const std::vector<std::string>& snapshots, const std::vector<SpanEvent>& events,
                   const Figures& figures, double from, double to)
{
  // The manifest must hold the keys ExportEvidence writes, because at() throws on a missing one.
  const json::object& span = manifest.at("span").as_object();
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Evidence report</title>\n"
      "<style>body{font-family:sans-serif;margin:2em;color:#111}table{border-collapse:collapse;margin:1em 0}"
      "td,th{border:1px solid #999;padding:.3em .6em;text-align:left;vertical-align:top}"
      "td.hash{font-family:monospace;word-break:break-all}img{max-width:48%;margin:.5em .5em 0 0;border:1px solid #999}"
      "</style>\n</head>\n<body>\n<h1>Evidence report</h1>\n";
  out += "<table>\n";
  auto row = [&out](const std::string& name, const std::string& value) {
    out += "<tr><th>" + XmlText(name) + "</th><td>" + XmlText(value) + "</td></tr>\n";
  };
  // Positions are shown relative to the span's start. The recording named is the first source's,
  // so sources must not be empty.
  row("Span", Position(from) + " to " + Position(to) + " (" + Format("%.1f", to - from) + " s) from the start of " +
                  RecordingBaseName(sources.front().path));
  // The span's start and end are null in the manifest when the recordings' start is unknown, and
  // then read "unknown".
  row("Start (UTC)", span.at("start_utc").is_string() ? std::string(span.at("start_utc").as_string()) : "unknown");
  row("End (UTC)", span.at("end_utc").is_string() ? std::string(span.at("end_utc").as_string()) : "unknown");
  row("Made", std::string(manifest.at("created_local").as_string()) + " (" +
                  std::string(manifest.at("created_utc").as_string()) + ")");
  row("Time zone of this computer", std::string(manifest.at("time_zone").as_string()));
  row("Program", std::string(manifest.at("program").as_object().at("name").as_string()) + " " +
                     std::string(manifest.at("program").as_object().at("version").as_string()));
  out += "</table>\n<h2>At the start mark</h2>\n<p>";
  for (const std::string& s : snapshots)
    out += "<img src=\"" + XmlText(s) + "\" alt=\"" + XmlText(s) + "\">";
  out += "</p>\n<table>\n";
  row("Speed at the start", figures.start_kmh >= 0 ? Format("%.0f km/h", figures.start_kmh) : "unknown");
  row("Position at the start",
      figures.start_fix ? Format("%.6f", figures.start_lat) + ", " + Format("%.6f", figures.start_lon) : "no GPS fix");
  row("Highest speed in the span", figures.max_kmh >= 0 ? Format("%.0f km/h", figures.max_kmh) : "unknown");
  // The average is taken over the tenths whose speed is known, not over all tenths.
  row("Average speed in the span", figures.speeds ? Format("%.0f km/h", figures.sum_kmh / figures.speeds) : "unknown");
  row("Tenths of a second with a GPS fix", std::to_string(figures.fixes) + " of " + std::to_string(figures.tenths));
  out += "</table>\n<h2>Events in the span</h2>\n";
  if (events.empty()) {
    out += "<p>None.</p>\n";
  } else {
    out += "<table>\n<tr><th>Position</th><th>Time (UTC)</th><th>Event</th><th>Recording</th></tr>\n";
    // e.at lies on the whole timeline, so from is subtracted to show the event's place within the
    // span.
    for (const SpanEvent& e : events)
      out += "<tr><td>" + Position(e.at - from) + "</td><td>" + XmlText(e.utc) + "</td><td>" + EventKindName(e.kind) +
             "</td><td>" + XmlText(e.recording) + "</td></tr>\n";
    out += "</table>\n";
  }
  out += "<h2>Source recordings</h2>\n<table>\n<tr><th>Recording</th><th>Card</th><th>Size</th><th>Modified (UTC)</th>"
         "<th>Start (local, UTC)</th><th>SHA-256</th></tr>\n";
  // With neither a label nor a UUID the card reads "unknown". Otherwise all three parts are shown,
  // even an empty one.
  for (const SourceFacts& s : sources)
    out += "<tr><td>" + XmlText(s.path) + "</td><td>" +
           XmlText(s.label.empty() && s.uuid.empty() ? "unknown"
                                                  : "label " + s.label + ", UUID " + s.uuid + ", " + s.on_card) +
           "</td><td>" + std::to_string(s.size) + " bytes</td><td>" + XmlText(s.modified_utc) + "</td><td>" +
           XmlText(s.start_local) + "<br>" + XmlText(s.start_utc) + "</td><td class=\"hash\">" + s.sha256 + "</td></tr>\n";
  out += "</table>\n<h2>Files of this folder</h2>\n<table>\n<tr><th>File</th><th>Size</th><th>SHA-256</th></tr>\n";
  // The files table comes straight from the manifest's files list, in its order.
  for (const json::value& f : manifest.at("files").as_array()) {
    const json::object& o = f.as_object();
    out += "<tr><td>" + XmlText(std::string(o.at("name").as_string())) + "</td><td>" +
           std::to_string(o.at("size").to_number<std::uint64_t>()) + " bytes</td><td class=\"hash\">" +
           std::string(o.at("sha256").as_string()) + "</td></tr>\n";
  }
  out += "</table>\n<p>This report is not listed above; <code>manifest.json</code> lists it with its hash. "
         "<code>tavro-export verify FOLDER</code> checks every file and the source recordings again.</p>\n"
         "</body>\n</html>\n";
  return out;
}

// Hashes one file of the folder and appends its name, size and SHA-256 to the list. A hashing
// failure returns false with the error, while the size is read without stopping on failure.
bool Hashed(const fs::path& folder, const std::string& name, json::array& files, std::string* error)
{
  std::string hex;
  if (!FileSha256((folder / name).string(), hex, error))
    return false;
  std::error_code ec;
  files.push_back(json::object{{"name", name}, {"size", fs::file_size(folder / name, ec)}, {"sha256", hex}});
  return true;
}

}  // namespace

EvidenceResult ExportEvidence(const RecordingSpan& span, double from_seconds, double to_seconds,
                              const std::string& folder, const std::string& program, const std::string& version)
{
  EvidenceResult result;
  // Every early return goes through fail, which records the reason and returns the result with ok
  // still false.
  auto fail = [&result](std::string why) {
    result.error = std::move(why);
    return result;
  };
  if (span.Files().empty())
    return fail("no recording given");
  // Written negated so that NaN bounds are refused too.
  if (!(from_seconds >= 0) || !(to_seconds > from_seconds))
    return fail("the span must end after it starts");
  // A span starting at or past the end is refused. One that ends past the end is cut to it below.
  if (from_seconds >= span.Seconds())
    return fail("the span starts after the recordings' end (" + Format("%.1f", span.Seconds()) + " s)");
  to_seconds = std::min(to_seconds, span.Seconds());
  const fs::path target = fs::path(folder).lexically_normal();
  std::error_code ec;
  // symlink_status counts even a dangling symlink as existing, so nothing already at the path is
  // reused or followed.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
    return fail(folder + ": exists; evidence goes into a new folder");
  // Everything is written under the temporary path and appears at target only on Commit.
  TemporaryOutput out(target.string(), TemporaryOutput::Kind::Folder);
  std::string error;
  if (!out.Create(&error))
    return fail(error);
  const fs::path work = out.TemporaryPath();

  // The sources first, each hashed in one sequential read.
  std::vector<SourceFacts> sources;
  for (const SpanFile& file : span.Files()) {
    // Only recordings the span touches are described and hashed, in the span's file order.
    const std::vector<SpanPart> parts = span.Parts(from_seconds, to_seconds);
    if (std::none_of(parts.begin(), parts.end(),
                     [&](const SpanPart& p) { return span.Files()[p.file].path == file.path; }))
      continue;
    SourceFacts facts;
    if (!Facts(file, facts, &error))
      return fail(error);
    sources.push_back(std::move(facts));
  }

  // The clip and the rendered video both cover the clamped span.
  const ClipResult clip = ExportClip(span, (work / "clip.mp4").string(), from_seconds, to_seconds);
  if (!clip.ok)
    return fail(clip.error);
  EvidenceVideoRequest video;
  // The renderer gets every recording of the span and picks the parts between from and to itself.
  for (const SpanFile& file : span.Files())
    video.recordings.push_back(file.path);
  video.from = from_seconds;
  video.to = to_seconds;
  EvidenceVideoResult rendered = ExportEvidenceVideo(video, (work / "video.mp4").string());
  if (!rendered.ok)
    return fail(rendered.error);
  result.notes.insert(result.notes.end(), rendered.notes.begin(), rendered.notes.end());
  // The recording, and the position in it, at the start mark. Both the snapshots and the span's
  // start time come from it.
  const SpanPart at = span.At(from_seconds);
  const SnapshotResult shots = SaveSnapshots(span.Files()[at.file].path, at.from, (work / "snapshot").string());
  if (!shots.ok)
    return fail(shots.error);
  std::vector<std::string> snapshots;
  // Only file names are kept, since the report and the manifest refer to files inside the folder.
  for (const std::string& s : shots.files)
    snapshots.push_back(fs::path(s).filename().string());
  // The two tracks and the CSV. What they leave out goes into the result's notes.
  for (const auto& [format, name] : {std::pair{TelemetryFormat::Gpx, "track.gpx"}, std::pair{TelemetryFormat::Kml, "track.kml"},
                                     std::pair{TelemetryFormat::Csv, "telemetry.csv"}})
    if (!ExportTelemetry(format, (work / name).string(), span, from_seconds, to_seconds, &error, &result.notes))
      return fail(error);

  std::vector<SpanEvent> events;
  Figures figures;
  // Events and figures come from a fresh scan of each touched recording's telemetry, separate from
  // the exports above.
  ReadTelemetry(span, from_seconds, to_seconds, events, figures);

  const std::time_t now = std::time(nullptr);
  json::object manifest;
  manifest["program"] = json::object{{"name", program}, {"version", version}};
  manifest["created_utc"] = TimeText(now, false);
  manifest["created_local"] = TimeText(now, true);
  manifest["time_zone"] = Utf8Text(ZoneName());
  // The start and end times stay null unless the recordings' start times are known.
  json::object span_json{{"from_s", from_seconds}, {"to_s", to_seconds}, {"start_utc", nullptr}, {"end_utc", nullptr}};
  const SpanPart end_at = span.At(to_seconds);
  // The tick is the position in the recording in tenths, rounded: 12.34 s gives 123.
  if (const auto start = RecordingStartUtc(span.Files()[at.file].path))
    span_json["start_utc"] = FormatUtcTime(*start, static_cast<std::int32_t>(std::lround(at.from * 10)));
  if (const auto start = RecordingStartUtc(span.Files()[end_at.file].path))
    span_json["end_utc"] = FormatUtcTime(*start, static_cast<std::int32_t>(std::lround(end_at.from * 10)));
  manifest["span"] = span_json;
  json::array source_list;
  for (const SourceFacts& s : sources) {
    json::object o{{"path", Utf8Text(s.path)},
                   {"card_label", s.label.empty() ? json::value(nullptr) : json::value(Utf8Text(s.label))},
                   {"card_uuid", s.uuid.empty() ? json::value(nullptr) : json::value(Utf8Text(s.uuid))},
                   {"path_on_card", s.on_card.empty() ? json::value(nullptr) : json::value(Utf8Text(s.on_card))},
                   {"size", s.size},
                   {"modified_utc", s.modified_utc},
                   {"sha256", s.sha256},
                   {"start_local", s.start_local.empty() ? json::value(nullptr) : json::value(s.start_local)},
                   {"start_utc", s.start_utc.empty() ? json::value(nullptr) : json::value(s.start_utc)},
                   {"offset_s", s.offset},
                   {"seconds", s.seconds}};
    source_list.push_back(std::move(o));
  }
  manifest["sources"] = std::move(source_list);
  json::array files;
  // The files list is in this order: clip, video, snapshots, tracks, CSV, with the report appended
  // last.
  std::vector<std::string> names = {"clip.mp4", "video.mp4"};
  names.insert(names.end(), snapshots.begin(), snapshots.end());
  names.insert(names.end(), {"track.gpx", "track.kml", "telemetry.csv"});
  for (const std::string& name : names)
    if (!Hashed(work, name, files, &error))
      return fail(error);
  // A copy, because files still receives the report's entry below.
  manifest["files"] = files;
  // The report shows the manifest so far; the manifest then lists the report too.
  if (!WriteFileAtomically((work / "report.html").string(),
                           Report(manifest, sources, snapshots, events, figures, from_seconds, to_seconds), &error))
    return fail(error);
  if (!Hashed(work, "report.html", files, &error))
    return fail(error);
  manifest["files"] = std::move(files);
  // The manifest is the last file written and is not in its own list.
  if (!WriteFileAtomically((work / kManifest).string(), json::serialize(manifest) + "\n", &error))
    return fail(error);
  // The temporary folder takes the final name only here, once every file is complete.
  if (!out.Commit(&error))
    return fail(error);
  result.ok = true;
  return result;
}

VerifyResult VerifyEvidence(const std::string& folder)
{
  VerifyResult result;
  const fs::path dir(folder);
  std::ifstream in(dir / kManifest, std::ios::binary);
  if (!in) {
    result.error = (dir / kManifest).string() + ": cannot be read";
    return result;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  boost::system::error_code ec;
  // A parse failure sets ec and leaves parsed null, so the test below reports the file as not
  // being a manifest.
  const json::value parsed = json::parse(text, ec);
  const json::object* manifest = parsed.if_object();
  // Both lists must be arrays. Anything else is treated as not being a manifest.
  const json::array* files = manifest && manifest->contains("files") ? manifest->at("files").if_array() : nullptr;
  const json::array* sources = manifest && manifest->contains("sources") ? manifest->at("sources").if_array() : nullptr;
  if (ec || !files || !sources) {
    result.error = (dir / kManifest).string() + ": not a manifest of an evidence folder";
    return result;
  }
  // From here on, problems are listed per file instead of stopping the check.
  result.readable = true;
  // Compares a file with its entry: size and SHA-256.
  auto check = [&result](const std::string& path, const json::value& entry, const std::string& what) {
    const json::object* o = entry.if_object();
    const json::string* sha = o && o->contains("sha256") ? o->at("sha256").if_string() : nullptr;
    if (!sha) {
      result.problems.push_back(what + ": the manifest's entry is damaged");
      return;
    }
    std::string hex, error;
    std::error_code missing;
    // A missing file is a problem but does not count as checked. A dangling link counts as present
    // here and then fails at hashing.
    if (!fs::exists(fs::symlink_status(path, missing))) {
      result.problems.push_back(path + ": missing");
      return;
    }
    // A file counts as checked once it exists, even if hashing it then fails.
    ++result.checked;
    if (!FileSha256(path, hex, &error))
      result.problems.push_back(error);
    else if (hex != std::string_view(*sha))
      result.problems.push_back(path + ": differs from the " + what + " the manifest names (SHA-256 " + hex +
                                ", not " + std::string(*sha) + ")");
  };
  // The manifest counts as listed, so the folder listing below does not flag it.
  std::set<std::string> listed = {kManifest};
  for (const json::value& entry : *files) {
    const json::object* o = entry.if_object();
    const json::string* name = o && o->contains("name") ? o->at("name").if_string() : nullptr;
    // Only names of files in the folder itself: a manifest does not send the check elsewhere.
    if (!name || name->empty() || name->find('/') != json::string::npos || *name == "." || *name == "..") {
      result.problems.push_back((dir / kManifest).string() + ": names a file outside the folder");
      continue;
    }
    listed.insert(std::string(*name));
    check((dir / std::string(*name)).string(), entry, "exported file");
  }
  std::error_code listing;
  // Every entry of the folder, subfolders included, must be one the files list names. A folder
  // that cannot be listed gives no entries here.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, listing))
    if (!listed.count(e.path().filename().string()))
      result.problems.push_back(e.path().string() + ": not listed in the manifest");
  for (const json::value& entry : *sources) {
    const json::object* o = entry.if_object();
    const json::string* path = o && o->contains("path") ? o->at("path").if_string() : nullptr;
    if (!path) {
      result.problems.push_back((dir / kManifest).string() + ": a source's entry is damaged");
      continue;
    }
    std::error_code gone;
    // A source that does not exist at its path is only noted. It is neither a problem nor counted.
    if (!fs::exists(std::string(*path), gone)) {
      result.notes.push_back(std::string(*path) + ": the source recording is not reachable there; not checked");
      continue;
    }
    // A reachable source is compared by its SHA-256, like the exported files.
    check(std::string(*path), entry, "source recording");
  }
  return result;
}
