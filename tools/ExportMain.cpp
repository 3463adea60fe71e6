// tavro-export: the viewer's evidence exports and the card index from the command line.
//
// Exit status 0 on success, 1 when the export failed, 2 on a wrong command line (nothing is
// read or written then); the output is written completely or not at all, never over one of
// its inputs, and over an existing file only with -y. The index commands write only the
// index in the cache folder, never the card.

#include "CardIndexer.h"
#include "CardKey.h"
#include "CardOverview.h"
#include "ClipExport.h"
#include "CsvWriter.h"
#include "EvidenceVideo.h"
#include "EvidenceFolder.h"
#include "IndexStore.h"
#include "RecordingClock.h"
#include "RecordingSpan.h"
#include "Snapshot.h"
#include "TelemetryExport.h"
#include "TemporaryOutput.h"
#include "TripNeighbours.h"
#include "Utf8Text.h"

extern "C" {
#include <libavutil/log.h>
}

#include <boost/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Exit status for an export or index failure; kUsage (2) is for a wrong command line.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr char kUsageText[] =
    "usage: tavro-export gpx|kml|csv [-y] [--keep-order] OUT FILE...\n"
    "       tavro-export clip --from S --to S [-y] [--partial] OUT FILE...\n"
    "       tavro-export snapshot --at S [-y] OUT-PREFIX FILE\n"
    "       tavro-export video --from S --to S [--layout pip|side] [-y] OUT FILE...\n"
    "       tavro-export evidence --from S --to S DIR FILE...\n"
    "       tavro-export verify DIR\n"
    "       tavro-export index [--cache DIR] PATH\n"
    "       tavro-export drives [--format csv|json] [--cache DIR] PATH\n"
    "       tavro-export events [--from DATE] [--to DATE] [--kind KIND]... [--format csv|json] [--cache DIR] PATH\n"
    "       tavro-export near LAT LON [--within METRES] [--format csv|json] [--cache DIR] PATH\n"
    "       tavro-export --help | --version\n";

constexpr char kHelpText[] =
    "\n"
    "Evidence exports of TAVRO Viewer recordings.\n"
    "\n"
    "  gpx       the GPS track of the recordings as GPX 1.1, one segment each\n"
    "  kml       the route (KML 2.2, a timed gx:Track with speeds) and a placemark per event\n"
    "  csv       their whole telemetry as a table, a row per tenth of a second\n"
    "  clip      the span from --from to --to as mp4, every stream copied as recorded; several\n"
    "            consecutive recordings of a drive are one timeline from the first one's start\n"
    "  snapshot  each camera's picture at --at as OUT-PREFIX_front.png (and _rear.png)\n"
    "  video     the span from --from to --to rendered as one H.264 mp4: the front camera, the\n"
    "            second one in its corner (pip) or beside it (side), a caption band with the\n"
    "            local time, speed, GPS position and recording; the sound and the telemetry\n"
    "            texts (as subtitles) kept. Consecutive recordings make one timeline\n"
    "  evidence  a new folder DIR with the clip, snapshots at --from, GPX, KML, CSV, report.html\n"
    "            and manifest.json (SHA-256 of the sources and of every file)\n"
    "  verify    hashes the files of an evidence folder, and its sources where reachable, again\n"
    "  index     builds or updates the index of a card root or folder of recordings\n"
    "  drives    one row per drive on the card, newest first\n"
    "  events    one row per event on the card, newest first\n"
    "  near      one row per moment a drive passed within --within metres (50) of LAT LON\n"
    "\n"
    "  S             a position in seconds (83.4) or [hh:]mm:ss[.t] (1:23.4)\n"
    "  -y            replace an existing output\n"
    "  --keep-order  take the recordings in the order given, not by their start times\n"
    "  --partial     write the clip up to where a damaged or cut-short recording ends\n"
    "  --layout      pip (the default) or side\n"
    "  --            ends the options: later arguments are files even when they start with -\n"
    "\n"
    "  PATH          a card's root folder or a folder of recordings; drives, events and near index\n"
    "                it first when its index is not complete\n"
    "  DATE          local time on the camera's clock: YYYY-MM-DD[THH:MM[:SS]]; --from takes the\n"
    "                events from then on, --to those before it (a date alone: to the end of that day)\n"
    "  KIND          lane-departure, vehicle-ahead, pedestrian, drowsy, distracted, yawning, phone,\n"
    "                smoking, harsh-braking, harsh-acceleration, impact; --kind may be repeated\n"
    "  --format      csv (a header row, the default) or json (an array of objects)\n"
    "  --cache       the folder of the index (default $XDG_CACHE_HOME/tavro-viewer, else\n"
    "                ~/.cache/tavro-viewer)\n"
    "\n"
    "Exit status: 0 done, 1 the export failed, the index is not complete (a recording could\n"
    "not be read, or indexing was interrupted) or verify found a file that differs or is\n"
    "missing, 2 wrong command line.\n";

// Prints the reason and then the usage text, and returns 2.
int Usage(const std::string& why)
{
  std::fprintf(stderr, "tavro-export: %s\n%s", why.c_str(), kUsageText);
  return kUsage;
}

int Failed(const std::string& why)
{
  std::fprintf(stderr, "tavro-export: %s\n", why.c_str());
  return kFailed;
}

// Seconds from "83.4" or "[hh:]mm:ss[.t]", minutes and seconds below 60.
std::optional<double> ParseSeconds(const std::string& text)
{
  // No sign is accepted, so a negative position fails both patterns and becomes a usage error.
  static const std::regex seconds(R"(([0-9]+)(\.[0-9]+)?)");
  // "1:23.4" matches with no hours: minutes 1, seconds 23, fraction ".4", giving 83.4; "1:02:03"
  // gives 3723.
  static const std::regex clock(R"((?:([0-9]+):)?([0-9]{1,2}):([0-9]{1,2})(\.[0-9]+)?)");
  std::smatch m;
  if (std::regex_match(text, m, seconds))
    return std::stod(text);
  if (!std::regex_match(text, m, clock))
    return std::nullopt;
  const double hours = m[1].matched ? std::stod(m[1].str()) : 0;
  const int minutes = std::stoi(m[2].str());
  const int secs = std::stoi(m[3].str());
  // Hours may be any size, but "1:60" or "0:75" is refused.
  if (minutes >= 60 || secs >= 60)
    return std::nullopt;
  // The fraction is read by putting "0" in front of it, so ".4" becomes 0.4.
  return hours * 3600 + minutes * 60 + secs + (m[4].matched ? std::stod("0" + m[4].str()) : 0.0);
}

struct CommandLine {
  std::map<std::string, double> positions;                // --from, --to, --at
  std::set<std::string> flags;                            // -y, --keep-order, --partial
  std::map<std::string, std::vector<std::string>> values;  // --format, --kind, ...
  std::vector<std::string> files;                         // the output first
};

// The options one command takes.
struct Options {
  std::vector<std::string> positions = {};   // each needs a position in seconds, and must be given
  std::vector<std::string> flags = {};
  std::vector<std::string> values = {};      // each takes the next argument as it is
  std::vector<std::string> repeatable = {};  // of the values, those that may be given more than once
  bool output_first = false;            // the first argument is an output file
  bool numbers = false;                 // "-33.86" is an argument, not an option
};

bool Has(const std::vector<std::string>& list, const std::string& item)
{
  return std::count(list.begin(), list.end(), item) > 0;
}

// Reads `args` with the options one command takes: each at most once unless repeatable,
// positions valid, no other argument starting with "-" before "--". False with the reason in
// *why.
bool ReadCommandLine(const std::vector<std::string>& args, const Options& options, CommandLine& line, std::string* why)
{
  // Used only when Options::numbers is set, so that a negative coordinate is kept as an argument.
  static const std::regex negative(R"(-[0-9]+(\.[0-9]+)?)");
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Single-character arguments such as "-" are never options, and after "--" nothing is.
    if (options_end || a.size() < 2 || a[0] != '-' || (options.numbers && std::regex_match(a, negative))) {
      line.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    const bool is_position = Has(options.positions, a);
    const bool is_flag = Has(options.flags, a);
    const bool is_value = Has(options.values, a);
    if (!is_position && !is_flag && !is_value) {
      *why = "unknown option \"" + a + "\"";
      return false;
    }
    // The check runs before the argument is stored, so a second occurrence is refused unless it is
    // a repeatable value.
    if (line.positions.count(a) || line.flags.count(a) || (line.values.count(a) && !Has(options.repeatable, a))) {
      *why = a + " is given twice";
      return false;
    }
    if (is_flag) {
      line.flags.insert(a);
      continue;
    }
    if (is_value) {
      if (i + 1 == args.size()) {
        *why = a + " needs a value";
        return false;
      }
      // The next argument is taken as it is, even when it starts with "-".
      line.values[a].push_back(args[++i]);
      continue;
    }
    // A position needs a following argument that ParseSeconds accepts; both are consumed together.
    const std::optional<double> value = i + 1 < args.size() ? ParseSeconds(args[i + 1]) : std::nullopt;
    if (!value) {
      *why = a + " needs a position in seconds (83.4) or [hh:]mm:ss[.t] (1:23.4), minutes and seconds below 60";
      return false;
    }
    line.positions[a] = *value;
    ++i;
  }
  // Every position the command declares is required.
  for (const std::string& name : options.positions)
    if (!line.positions.count(name)) {
      *why = name + " is missing";
      return false;
    }
  // An output starting with "-" can get here after "--"; it is refused so it is not mistaken for
  // an option.
  if (options.output_first && !line.files.empty() && line.files[0].size() > 1 && line.files[0][0] == '-') {
    *why = "the output \"" + line.files[0] + "\" starts with \"-\"; name it ./" + line.files[0];
    return false;
  }
  return true;
}

// A file (or link) that -y would replace; a folder is no file to replace, and the export says so.
bool Exists(const std::string& path)
{
  struct stat st {};
  // lstat does not follow links, so a dangling link also counts as existing, while a folder does
  // not.
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The usage error for outputs that name an input, or exist without -y; empty when they may be
// written.
std::string OutputProblem(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                          bool replace)
{
  // Each output is first checked against the inputs, then for existence; the first problem found
  // is returned.
  for (const std::string& out : outputs) {
    if (std::string why = OutputNamesInput(out, inputs); !why.empty())
      return why;
    if (Exists(out) && !replace)
      return out + ": exists; give -y to replace it";
  }
  return {};
}

// The recordings by their start times (from their names); those without one keep their
// place after the others.
void OrderByStart(std::vector<std::string>& recordings)
{
  // Named recordings sort before unnamed ones. For a, b, c where only b and c have start times,
  // the result is b and c in time order, then a.
  std::stable_sort(recordings.begin(), recordings.end(), [](const std::string& a, const std::string& b) {
    const auto ta = RecordingStartSeconds(RecordingBaseName(a));
    const auto tb = RecordingStartSeconds(RecordingBaseName(b));
    return ta && (!tb || *ta < *tb);
  });
}

// Civil seconds (the camera clock's, counted as RecordingStartSeconds counts them) of
// "YYYY-MM-DD[THH:MM[:SS]]"; with `end_of_day`, a date alone means the end of that day.
std::optional<double> ParseDate(const std::string& text, bool end_of_day)
{
  static const std::regex date(R"(([0-9]{4})-([0-9]{2})-([0-9]{2})(?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, date))
    return std::nullopt;
  std::tm t{};
  t.tm_year = std::stoi(m[1].str()) - 1900;
  t.tm_mon = std::stoi(m[2].str()) - 1;
  t.tm_mday = std::stoi(m[3].str());
  t.tm_hour = m[4].matched ? std::stoi(m[4].str()) : 0;
  t.tm_min = m[5].matched ? std::stoi(m[5].str()) : 0;
  t.tm_sec = m[6].matched ? std::stoi(m[6].str()) : 0;
  const std::tm asked = t;
  // timegm normalises t in place, which is why the requested fields are copied first for the
  // comparison below.
  const std::time_t seconds = timegm(&t);
  // timegm carries over what is out of range (February 30th): such a date is refused.
  if (t.tm_year != asked.tm_year || t.tm_mon != asked.tm_mon || t.tm_mday != asked.tm_mday ||
      t.tm_hour != asked.tm_hour || t.tm_min != asked.tm_min || t.tm_sec != asked.tm_sec)
    return std::nullopt;
  // With end_of_day and no time of day, 86400 is added, giving the start of the next day; --to
  // then excludes everything from that moment.
  return static_cast<double>(seconds) + (end_of_day && !m[4].matched ? 86400 : 0);
}

// "2026-03-14T08:30:12", with the tenth (".3") when `tenths`.
std::string CivilTime(double seconds, bool tenths)
{
  // Rounds to tenths with carry: 12.96 gives tenth 10, which moves whole to 13 and tenth to 0.
  // Without tenths, a tenth of 5 or more rounds the seconds up.
  std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  long tenth = std::lround((seconds - static_cast<double>(whole)) * 10);
  if (!tenths && tenth >= 5)
    ++whole;
  if (tenth == 10) {
    ++whole;
    tenth = 0;
  }
  std::tm t{};
  // gmtime_r, because the civil seconds already carry the camera clock's local time and must not
  // be shifted again.
  gmtime_r(&whole, &t);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  return tenths ? std::string(text) + "." + std::to_string(tenth) : std::string(text);
}

// One cell of a table row: text, a whole number, a number with a fixed count of decimals, or
// nothing (an unknown measure).
struct Cell {
  enum Type { Text, Integer, Decimal, None } type = None;
  std::string text;
  double number = 0;
  int decimals = 0;
};

Cell TextOf(const std::string& text) { return {Cell::Text, text}; }
Cell IntegerOf(std::int64_t value) { return {Cell::Integer, {}, static_cast<double>(value)}; }
// A measure; no value when it is unknown (negative).
Cell MeasureOf(double value, int decimals)
{
  // Negative or non-finite values become an empty cell, since a negative value marks an unknown
  // measure.
  return value < 0 || !std::isfinite(value) ? Cell{} : Cell{Cell::Decimal, {}, value, decimals};
}
Cell DegreesOf(bool valid, double degrees) { return valid ? Cell{Cell::Decimal, {}, degrees, 6} : Cell{}; }

// Integers print with no decimals; decimals use the cell's count, so 52.36 with 1 gives "52.3" or
// "52.4" as printf rounds it.
std::string NumberText(const Cell& cell)
{
  char text[64];
  if (cell.type == Cell::Integer)
    std::snprintf(text, sizeof text, "%.0f", cell.number);
  else
    std::snprintf(text, sizeof text, "%.*f", cell.decimals, cell.number);
  return text;
}

using Row = std::vector<Cell>;

// A table as CSV (a header row, then CRLF-ended rows) or as a JSON array of objects keyed by
// the columns; numbers are written alike in both.
void PrintTable(const std::vector<std::string>& columns, const std::vector<Row>& rows, bool json)
{
  // The whole table is built in one string and written with a single fputs. Each row must have at
  // least as many cells as there are columns.
  std::string out;
  if (!json) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      out += (i ? "," : "") + columns[i];
    out += "\r\n";
  } else {
    out += '[';
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (json)
      out += r ? ",{" : "{";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Cell& cell = rows[r][i];
      if (i)
        out += ',';
      // Column names are serialised as JSON strings, so any quote in them is escaped.
      if (json)
        out += boost::json::serialize(boost::json::string(columns[i])) + ":";
      // JSON text goes through Utf8Text before serialising; CSV text goes through CsvTextCell.
      if (cell.type == Cell::Text)
        out += json ? boost::json::serialize(boost::json::string(Utf8Text(cell.text))) : CsvTextCell(cell.text);
      else if (cell.type == Cell::None)
        out += json ? "null" : "";
      else
        out += NumberText(cell);
    }
    out += json ? "}" : "\r\n";
  }
  if (json)
    out += "]\n";
  std::fputs(out.c_str(), stdout);
}

// One count column per event kind, in enum order, between the fixed columns; DriveRows must push
// cells in the same order.
std::vector<std::string> DriveColumns()
{
  std::vector<std::string> columns = {"start", "end", "seconds", "metres", "max_kmh", "average_moving_kmh",
                                      "recordings", "events"};
  for (int k = 0; k < kEventKindCount; ++k)
    columns.push_back(EventKindKey(static_cast<EventKind>(k)));
  columns.insert(columns.end(), {"min_latitude", "min_longitude", "max_latitude", "max_longitude", "first_recording"});
  return columns;
}

std::vector<Row> DriveRows(const CardOverview& overview)
{
  std::vector<Row> rows;
  // Assumes every drive has at least one recording, since the last cell reads recordings.front()
  // as an index into overview.recordings().
  for (const Drive& d : overview.drives()) {
    Row row = {TextOf(CivilTime(d.start, false)), TextOf(CivilTime(d.end, false)), MeasureOf(d.Seconds(), 1),
               MeasureOf(d.metres, 1), MeasureOf(d.max_kmh, 1), MeasureOf(d.average_moving_kmh, 1),
               IntegerOf(static_cast<std::int64_t>(d.recordings.size())), IntegerOf(d.EventCount())};
    for (int count : d.event_counts)
      row.push_back(IntegerOf(count));
    row.insert(row.end(), {DegreesOf(d.box.valid, d.box.min_lat), DegreesOf(d.box.valid, d.box.min_lon),
                           DegreesOf(d.box.valid, d.box.max_lat), DegreesOf(d.box.valid, d.box.max_lon),
                           TextOf(overview.recordings()[d.recordings.front()].file.path)});
    rows.push_back(std::move(row));
  }
  return rows;
}

// The order must match the cells pushed in EventRows.
const std::vector<std::string> kEventColumns = {"time", "kind", "recording", "tick", "position_s",
                                                "latitude", "longitude", "kmh", "drive_start"};

std::vector<Row> EventRows(const CardOverview& overview, const EventFilter& filter)
{
  std::vector<Row> rows;
  for (const CardEvent& e : overview.Events(filter))
    rows.push_back({TextOf(CivilTime(e.time, true)), TextOf(EventKindKey(e.event.kind)),
                    TextOf(overview.recordings()[e.recording].file.path), IntegerOf(e.event.tick),
                    MeasureOf(e.event.tick / 10.0, 1), DegreesOf(e.event.fix, e.event.latitude),
                    DegreesOf(e.event.fix, e.event.longitude), MeasureOf(e.event.kmh, 1),
                    TextOf(CivilTime(overview.drives()[e.drive].start, false))});
  return rows;
}

// The order must match the cells pushed in NearRows.
const std::vector<std::string> kNearColumns = {"time", "recording", "tick", "position_s", "metres", "drive_start"};

std::vector<Row> NearRows(const CardOverview& overview, double latitude, double longitude, double within)
{
  std::vector<Row> rows;
  for (const NearMoment& m : overview.Near(latitude, longitude, within))
    rows.push_back({TextOf(CivilTime(m.time, true)), TextOf(overview.recordings()[m.recording].file.path),
                    IntegerOf(m.tick), MeasureOf(m.tick / 10.0, 1), MeasureOf(m.metres, 1),
                    TextOf(CivilTime(overview.drives()[m.drive].start, false))});
  return rows;
}

// Written only by the signal handler and polled by RunIndexer's wait loop.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void Interrupt(int) { g_interrupted = 1; }

// Brings the index of `root` up to date, its progress on standard error (a running count on a
// terminal, every tenth of the way otherwise); SIGINT, SIGTERM and SIGHUP stop it, keeping
// what was stored.
IndexReport RunIndexer(const std::string& root, const std::string& cache)
{
  // A signal that is already ignored, for example under nohup, is left ignored.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = Interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  const bool terminal = ::isatty(2);
  int shown = -1;  // the last tenth of the way said
  IndexReport report;
  CardIndexer::Callbacks callbacks;
  // On a terminal each update overwrites the line with \r. Otherwise a line is printed when the
  // tenth changes, so 37 of 100 prints once at tenth 3; a total of 0 counts as done.
  callbacks.progress = [&](int done, int total) {
    if (terminal) {
      std::fprintf(stderr, "\rtavro-export: indexing %s: %d/%d", root.c_str(), done, total);
    } else if (const int tenth = total ? done * 10 / total : 10; tenth != shown) {
      shown = tenth;
      std::fprintf(stderr, "tavro-export: indexing %s: %d/%d\n", root.c_str(), done, total);
    }
  };
  callbacks.finished = [&report](const IndexReport& r) { report = r; };
  CardIndexer indexer(cache, callbacks);
  indexer.Start(root);
  // Waits in steps of 100 until the indexer is done. After an interrupt, Cancel is called again on
  // every further step until Wait reports completion.
  while (!indexer.Wait(100))
    if (g_interrupted)
      indexer.Cancel();
  // On a terminal shown stays -1, so this always ends the line that the \r updates left open.
  if (terminal && shown < 0)
    std::fputc('\n', stderr);
  if (!report.error.empty())
    std::fprintf(stderr, "tavro-export: %s\n", report.error.c_str());
  else if (report.cancelled)
    std::fprintf(stderr, "tavro-export: indexing %s interrupted; what was read is kept, and the next run goes on from there\n",
                 root.c_str());
  std::fprintf(stderr, "tavro-export: %s: %d recordings, %d read, %d unchanged, %d forgotten\n", root.c_str(),
               report.recordings, report.scanned, report.unchanged, report.forgotten);
  return report;
}

// Optional minus, digits and optional decimals only; no plus sign or exponent.
std::optional<double> ParseNumber(const std::string& text)
{
  static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  if (!std::regex_match(text, number))
    return std::nullopt;
  return std::stod(text);
}

// index, drives, events, near.
int IndexCommand(const std::string& command, const std::vector<std::string>& args)
{
  // index takes only --cache; every other index command also takes --format.
  Options options{.values = {"--cache"}};
  if (command != "index")
    options.values.push_back("--format");
  if (command == "events") {
    options.values.insert(options.values.end(), {"--from", "--to", "--kind"});
    options.repeatable = {"--kind"};
  }
  if (command == "near") {
    options.values.push_back("--within");
    // So that negative coordinates such as "-33.86" are read as LAT or LON rather than as options.
    options.numbers = true;
  }
  CommandLine line;
  std::string why;
  if (!ReadCommandLine(args, options, line, &why))
    return Usage(why);
  // Returns the first value given; only --kind may carry more than one.
  const auto value = [&line](const char* name) -> std::optional<std::string> {
    const auto it = line.values.find(name);
    return it == line.values.end() ? std::nullopt : std::optional<std::string>(it->second.front());
  };
  // near needs three arguments, LAT, LON and the path; the other commands need just the path,
  // which is always the last.
  if (line.files.size() != (command == "near" ? 3u : 1u))
    return Usage(command == "near" ? "give LAT LON and one card or folder" : "give one card or folder");
  const std::string root = line.files.back();

  const std::string format = value("--format").value_or("csv");
  if (format != "csv" && format != "json")
    return Usage("--format is csv or json");
  EventFilter filter;
  // --from reads a bare date as its start and --to as its end.
  for (const auto& [name, end_of_day] : {std::pair{"--from", false}, std::pair{"--to", true}}) {
    if (const auto text = value(name)) {
      const auto date = ParseDate(*text, end_of_day);
      if (!date)
        return Usage(std::string(name) + " needs a date as YYYY-MM-DD[THH:MM[:SS]]");
      (end_of_day ? filter.to : filter.from) = *date;
    }
  }
  // Compares the parsed seconds, so --to on the same bare date as --from passes, because its value
  // is a day later.
  if (filter.from && filter.to && *filter.to <= *filter.from)
    return Usage("--to must be after --from");
  if (const auto it = line.values.find("--kind"); it != line.values.end())
    for (const std::string& key : it->second) {
      const auto kind = EventKindOfKey(key);
      if (!kind)
        return Usage("unknown event kind \"" + key + "\"");
      filter.kinds.insert(*kind);
    }
  double latitude = 0, longitude = 0, within = kDefaultNearMetres;
  if (command == "near") {
    const auto lat = ParseNumber(line.files[0]), lon = ParseNumber(line.files[1]);
    // Checked before any folder or index is touched, keeping the rule that a wrong command line
    // reads nothing.
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
      return Usage("LAT LON are degrees, latitude within +-90 and longitude within +-180");
    latitude = *lat;
    longitude = *lon;
    if (const auto text = value("--within")) {
      const auto metres = ParseNumber(*text);
      if (!metres || *metres <= 0)
        return Usage("--within needs a distance in metres above 0");
      within = *metres;
    }
  }
  // The folder is checked only after all argument errors, so a bad argument exits 2 even when the
  // folder is missing.
  const std::string cache = value("--cache").value_or(IndexStore::DefaultFolder());
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec))
    return Failed(root + ": no such folder");

  IndexStore store;
  std::string note;
  // A note from Open is printed but does not stop the command.
  if (!store.Open(cache, &note))
    return Failed(store.error());
  if (!note.empty())
    std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
  const std::string key = CardKeyOf(root);
  auto card = store.Card(key);
  const auto state = card ? store.State(*card) : std::nullopt;
  bool complete = state && state->complete;
  // index always runs the indexer. The other commands run it only when the stored state is missing
  // or incomplete.
  if (command == "index" || !complete) {
    if (command != "index")
      std::fprintf(stderr, "tavro-export: %s: the index is not complete; indexing first\n", root.c_str());
    complete = RunIndexer(root, cache).complete;
    // Looked up again because the indexer may just have created the card's entry.
    card = store.Card(key);
  }
  std::vector<RecordingSummary> summaries;
  // With no card entry the summaries stay empty and the overview has no drives.
  if (card && !store.Summaries(*card, summaries))
    return Failed(store.error());
  const CardOverview overview(std::move(summaries));
  int unreadable = 0;
  for (const RecordingSummary& r : overview.recordings())
    if (r.state != SummaryState::Scanned) {
      ++unreadable;
      if (command == "index")
        std::fprintf(stderr, "tavro-export: %s/%s: %s; read again once it changes\n", root.c_str(), r.file.path.c_str(),
                     r.state == SummaryState::NoTelemetry ? "the recording has no telemetry track"
                                                          : "cannot be opened as a recording");
    }

  const bool json = format == "json";
  if (command == "index")
    std::fprintf(stderr, "tavro-export: %s: %zu drives\n", root.c_str(), overview.drives().size());
  else if (command == "drives")
    PrintTable(DriveColumns(), DriveRows(overview), json);
  else if (command == "events")
    PrintTable(kEventColumns, EventRows(overview, filter), json);
  else
    PrintTable(kNearColumns, NearRows(overview, latitude, longitude, within), json);
  // The table is already printed, so an incomplete index still gives its rows but exits 1.
  if (!complete)
    return Failed(root + ": the index is not complete");
  // For index, an unreadable recording is a failure; the other commands only warn and exit 0.
  if (command == "index" && unreadable)
    return Failed(root + ": " + std::to_string(unreadable) + " recordings could not be read");
  if (unreadable)
    std::fprintf(stderr, "tavro-export: %s: %d recordings could not be read and are left out\n", root.c_str(), unreadable);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // Keeps FFmpeg's own messages off standard error; failures are reported through the tool's
  // messages.
  av_log_set_level(AV_LOG_QUIET);
  RemoveTemporariesOnSignals();
  if (argc < 2)
    return Usage("no command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::printf("%s%s", kUsageText, kHelpText);
    return 0;
  }
  if (command == "--version") {
    std::printf("tavro-export %s\n", TAVRO_VERSION);
    return 0;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  std::string why;
  // Checked before any command is read, so an unknown local zone is a usage error for every
  // export.
  if (!LocalZoneKnown(&why))
    return Usage(why);
  CommandLine line;

  if (command == "gpx" || command == "kml" || command == "csv") {
    if (!ReadCommandLine(args, {.flags = {"-y", "--keep-order"}, .output_first = true}, line, &why))
      return Usage(why);
    if (line.files.size() < 2)
      return Usage("give the output file and at least one recording");
    const std::string out = line.files[0];
    std::vector<std::string> recordings(line.files.begin() + 1, line.files.end());
    // Checked before sorting, against every input recording.
    if (const std::string problem = OutputProblem({out}, recordings, line.flags.count("-y")); !problem.empty())
      return Usage(problem);
    if (!line.flags.count("--keep-order"))
      OrderByStart(recordings);
    std::vector<std::string> notes;
    const TelemetryFormat format = command == "gpx"   ? TelemetryFormat::Gpx
                                   : command == "kml" ? TelemetryFormat::Kml
                                                      : TelemetryFormat::Csv;
    const bool ok = ExportTelemetry(format, out, recordings, &why, &notes);
    for (const std::string& note : notes)
      std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
    return ok ? 0 : Failed(why);
  }
  if (command == "clip") {
    if (!ReadCommandLine(args, {.positions = {"--from", "--to"}, .flags = {"-y", "--partial"}, .output_first = true}, line,
                         &why))
      return Usage(why);
    if (line.files.size() < 2)
      return Usage("give the output file and at least one recording");
    // Both positions are present, because ReadCommandLine refuses the line when a required
    // position is missing.
    const double from = line.positions["--from"], to = line.positions["--to"];
    if (to <= from)
      return Usage("--to must be after --from");
    const std::vector<std::string> recordings(line.files.begin() + 1, line.files.end());
    if (const std::string problem = OutputProblem({line.files[0]}, recordings, line.flags.count("-y"));
        !problem.empty())
      return Usage(problem);
    RecordingSpan span;
    // The recordings are opened in the order given; clip does not sort them by start time.
    if (!span.Open(recordings, &why))
      return Failed(why);
    const ClipResult result = ExportClip(span, line.files[0], from, to, {}, line.flags.count("--partial"));
    if (!result.ok)
      return Failed(result.error);
    if (!result.warning.empty())
      std::fprintf(stderr, "tavro-export: %s\n", result.warning.c_str());
    // result.start is printed, which may differ from --from.
    std::printf("%s: from %.3f s\n", line.files[0].c_str(), result.start);
    return 0;
  }
  if (command == "snapshot") {
    if (!ReadCommandLine(args, {.positions = {"--at"}, .flags = {"-y"}, .output_first = true}, line, &why))
      return Usage(why);
    if (line.files.size() != 2)
      return Usage("give the output prefix and one recording");
    const std::string prefix = line.files[0];
    // Both possible outputs are checked, even for a recording that yields only a front picture.
    if (const std::string problem =
            OutputProblem({prefix + "_front.png", prefix + "_rear.png"}, {line.files[1]}, line.flags.count("-y"));
        !problem.empty())
      return Usage(problem);
    const SnapshotResult result = SaveSnapshots(line.files[1], line.positions["--at"], prefix);
    if (!result.ok)
      return Failed(result.error);
    for (const std::string& file : result.files)
      std::printf("%s\n", file.c_str());
    return 0;
  }
  if (command == "video") {
    if (!ReadCommandLine(args, {.positions = {"--from", "--to"}, .flags = {"-y"}, .values = {"--layout"},
                                .output_first = true},
                         line, &why))
      return Usage(why);
    if (line.files.size() < 2)
      return Usage("give the output file and at least one recording");
    EvidenceVideoRequest request;
    request.from = line.positions["--from"];
    request.to = line.positions["--to"];
    if (request.to <= request.from)
      return Usage("--to must be after --from");
    const std::string layout = line.values.count("--layout") ? line.values["--layout"].front() : "pip";
    if (layout != "pip" && layout != "side")
      return Usage("--layout is pip or side");
    request.layout = layout == "side" ? EvidenceLayout::SideBySide : EvidenceLayout::PictureInPicture;
    const std::string out = line.files[0];
    request.recordings.assign(line.files.begin() + 1, line.files.end());
    if (const std::string problem = OutputProblem({out}, request.recordings, line.flags.count("-y")); !problem.empty())
      return Usage(problem);
    // video always sorts by start time and takes no --keep-order.
    OrderByStart(request.recordings);
    // A running percentage on a terminal, every tenth of the way otherwise.
    const bool terminal = ::isatty(2);
    int shown = -1;
    const EvidenceVideoResult result = ExportEvidenceVideo(request, out, [&](double fraction) {
      const int percent = static_cast<int>(fraction * 100);
      // The first call always prints. After that, a terminal shows every change in whole percent,
      // and other outputs a line per change in tens, so 9% then 10% prints a line but 11% does
      // not.
      if (shown < 0 || (terminal ? percent != shown : percent / 10 != shown / 10)) {
        shown = percent;
        std::fprintf(stderr, terminal ? "\rtavro-export: rendering %s: %d%%" : "tavro-export: rendering %s: %d%%\n",
                     out.c_str(), percent);
      }
      // Returning true on every call, so the render is never cancelled from here.
      return true;
    });
    if (terminal && shown >= 0)
      std::fputc('\n', stderr);
    for (const std::string& note : result.notes)
      std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
    if (!result.ok)
      return Failed(result.error);
    std::printf("%s\n", out.c_str());
    return 0;
  }
  if (command == "evidence") {
    if (!ReadCommandLine(args, {.positions = {"--from", "--to"}, .output_first = true}, line, &why))
      return Usage(why);
    if (line.files.size() < 2)
      return Usage("give the new folder and at least one recording");
    const double from = line.positions["--from"], to = line.positions["--to"];
    if (to <= from)
      return Usage("--to must be after --from");
    const std::vector<std::string> recordings(line.files.begin() + 1, line.files.end());
    // Only the name clash is checked here; existence is handled below without a -y escape.
    if (std::string problem = OutputNamesInput(line.files[0], recordings); !problem.empty())
      return Usage(problem);
    std::error_code ec;
    // symlink_status also refuses a dangling link, because evidence always goes into a folder that
    // did not exist.
    if (std::filesystem::symlink_status(line.files[0], ec).type() != std::filesystem::file_type::not_found)
      return Usage(line.files[0] + ": exists; evidence goes into a new folder");
    RecordingSpan span;
    if (!span.Open(recordings, &why))
      return Failed(why);
    const EvidenceResult result = ExportEvidence(span, from, to, line.files[0], "tavro-export", TAVRO_VERSION);
    for (const std::string& note : result.notes)
      std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
    if (!result.ok)
      return Failed(result.error);
    std::printf("%s\n", line.files[0].c_str());
    return 0;
  }
  if (command == "verify") {
    // verify takes no options at all, so any argument starting with "-" before "--" is refused.
    if (!ReadCommandLine(args, {}, line, &why))
      return Usage(why);
    if (line.files.size() != 1)
      return Usage("give one evidence folder");
    const VerifyResult result = VerifyEvidence(line.files[0]);
    if (!result.readable)
      return Failed(result.error);
    for (const std::string& note : result.notes)
      std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
    for (const std::string& problem : result.problems)
      std::fprintf(stderr, "tavro-export: %s\n", problem.c_str());
    // Notes are only printed; any problem makes the command exit 1.
    if (!result.problems.empty())
      return Failed(line.files[0] + ": " + std::to_string(result.problems.size()) + " of the files do not match");
    std::printf("%s: %d files match the manifest\n", line.files[0].c_str(), result.checked);
    return 0;
  }
  if (command == "index" || command == "drives" || command == "events" || command == "near")
    return IndexCommand(command, args);
  return Usage("unknown command \"" + command + "\"");
}
