// tavro-export: the viewer's evidence exports from the command line.
//
// Exit status 0 on success, 1 when the export failed, 2 on a wrong command line (nothing is
// read or written then); the output is written completely or not at all, never over one of
// its inputs, and over an existing file only with -y.

#include "ClipExport.h"
#include "RecordingClock.h"
#include "Snapshot.h"
#include "TelemetryExport.h"
#include "TemporaryOutput.h"
#include "TripNeighbours.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr char kUsageText[] =
    "usage: tavro-export gpx|csv [-y] [--keep-order] OUT FILE...\n"
    "       tavro-export clip --from S --to S [-y] [--partial] OUT FILE\n"
    "       tavro-export snapshot --at S [-y] OUT-PREFIX FILE\n"
    "       tavro-export --help | --version\n";

constexpr char kHelpText[] =
    "\n"
    "Evidence exports of TAVRO Viewer recordings.\n"
    "\n"
    "  gpx       the GPS track of the recordings as GPX 1.1, one segment each\n"
    "  csv       their whole telemetry as a table, a row per tenth of a second\n"
    "  clip      the span from --from to --to as mp4, every stream copied as recorded\n"
    "  snapshot  each camera's picture at --at as OUT-PREFIX_front.png (and _rear.png)\n"
    "\n"
    "  S             a position in seconds (83.4) or [hh:]mm:ss[.t] (1:23.4)\n"
    "  -y            replace an existing output\n"
    "  --keep-order  take the recordings in the order given, not by their start times\n"
    "  --partial     write the clip up to where a damaged or cut-short recording ends\n"
    "  --            ends the options: later arguments are files even when they start with -\n"
    "\n"
    "Exit status: 0 done, 1 the export failed, 2 wrong command line.\n";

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
  static const std::regex seconds(R"(([0-9]+)(\.[0-9]+)?)");
  static const std::regex clock(R"((?:([0-9]+):)?([0-9]{1,2}):([0-9]{1,2})(\.[0-9]+)?)");
  std::smatch m;
  if (std::regex_match(text, m, seconds))
    return std::stod(text);
  if (!std::regex_match(text, m, clock))
    return std::nullopt;
  const double hours = m[1].matched ? std::stod(m[1].str()) : 0;
  const int minutes = std::stoi(m[2].str());
  const int secs = std::stoi(m[3].str());
  if (minutes >= 60 || secs >= 60)
    return std::nullopt;
  return hours * 3600 + minutes * 60 + secs + (m[4].matched ? std::stod("0" + m[4].str()) : 0.0);
}

struct CommandLine {
  std::map<std::string, double> positions;  // --from, --to, --at
  std::set<std::string> flags;              // -y, --keep-order, --partial
  std::vector<std::string> files;           // the output first
};

// Reads `args` with the options one command takes: each at most once, positions valid, no
// other argument starting with "-" before "--". False with the reason in *why.
bool ReadCommandLine(const std::vector<std::string>& args, const std::vector<std::string>& position_options,
                     const std::vector<std::string>& flag_options, CommandLine& line, std::string* why)
{
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      line.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    const bool is_position = std::count(position_options.begin(), position_options.end(), a) > 0;
    const bool is_flag = std::count(flag_options.begin(), flag_options.end(), a) > 0;
    if (!is_position && !is_flag) {
      *why = "unknown option \"" + a + "\"";
      return false;
    }
    if (line.positions.count(a) || line.flags.count(a)) {
      *why = a + " is given twice";
      return false;
    }
    if (is_flag) {
      line.flags.insert(a);
      continue;
    }
    const std::optional<double> value = i + 1 < args.size() ? ParseSeconds(args[i + 1]) : std::nullopt;
    if (!value) {
      *why = a + " needs a position in seconds (83.4) or [hh:]mm:ss[.t] (1:23.4), minutes and seconds below 60";
      return false;
    }
    line.positions[a] = *value;
    ++i;
  }
  for (const std::string& name : position_options)
    if (!line.positions.count(name)) {
      *why = name + " is missing";
      return false;
    }
  if (!line.files.empty() && line.files[0].size() > 1 && line.files[0][0] == '-') {
    *why = "the output \"" + line.files[0] + "\" starts with \"-\"; name it ./" + line.files[0];
    return false;
  }
  return true;
}

// A file (or link) that -y would replace; a folder is no file to replace, and the export says so.
bool Exists(const std::string& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The usage error for outputs that name an input, or exist without -y; empty when they may be
// written.
std::string OutputProblem(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                          bool replace)
{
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
  std::stable_sort(recordings.begin(), recordings.end(), [](const std::string& a, const std::string& b) {
    const auto ta = RecordingStartSeconds(RecordingBaseName(a));
    const auto tb = RecordingStartSeconds(RecordingBaseName(b));
    return ta && (!tb || *ta < *tb);
  });
}

}  // namespace

int main(int argc, char** argv)
{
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
  if (!LocalZoneKnown(&why))
    return Usage(why);
  CommandLine line;

  if (command == "gpx" || command == "csv") {
    if (!ReadCommandLine(args, {}, {"-y", "--keep-order"}, line, &why))
      return Usage(why);
    if (line.files.size() < 2)
      return Usage("give the output file and at least one recording");
    const std::string out = line.files[0];
    std::vector<std::string> recordings(line.files.begin() + 1, line.files.end());
    if (const std::string problem = OutputProblem({out}, recordings, line.flags.count("-y")); !problem.empty())
      return Usage(problem);
    if (!line.flags.count("--keep-order"))
      OrderByStart(recordings);
    std::vector<std::string> notes;
    const bool ok = ExportTelemetry(command == "gpx" ? TelemetryFormat::Gpx : TelemetryFormat::Csv, out, recordings,
                                    &why, &notes);
    for (const std::string& note : notes)
      std::fprintf(stderr, "tavro-export: %s\n", note.c_str());
    return ok ? 0 : Failed(why);
  }
  if (command == "clip") {
    if (!ReadCommandLine(args, {"--from", "--to"}, {"-y", "--partial"}, line, &why))
      return Usage(why);
    if (line.files.size() != 2)
      return Usage("give the output file and one recording");
    const double from = line.positions["--from"], to = line.positions["--to"];
    if (to <= from)
      return Usage("--to must be after --from");
    if (const std::string problem = OutputProblem({line.files[0]}, {line.files[1]}, line.flags.count("-y"));
        !problem.empty())
      return Usage(problem);
    const ClipResult result = ExportClip(line.files[1], line.files[0], from, to, {}, line.flags.count("--partial"));
    if (!result.ok)
      return Failed(result.error);
    if (!result.warning.empty())
      std::fprintf(stderr, "tavro-export: %s\n", result.warning.c_str());
    std::printf("%s: from %.3f s\n", line.files[0].c_str(), result.start);
    return 0;
  }
  if (command == "snapshot") {
    if (!ReadCommandLine(args, {"--at"}, {"-y"}, line, &why))
      return Usage(why);
    if (line.files.size() != 2)
      return Usage("give the output prefix and one recording");
    const std::string prefix = line.files[0];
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
  return Usage("unknown command \"" + command + "\"");
}
