// The tavro-export command: each export on a good recording, and a clear message with a
// non-zero status, nothing written, on bad input.
#include "ExportFixture.h"

#include "TelemetryScan.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using recgen::TelemetryForm;

// status stays -1 when the command could not be started or did not end with an exit call (for
// example, killed by a signal), so it can never equal an expected 0, 1 or 2 by accident.
struct CommandRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Builds one shell line: the environment text first, then the program and its arguments, with 2>&1
// so messages on stderr land in output next to stdout. A "TZ=..." prefix sets the variable for
// this one command only, while "cd dir && TZ=" changes the directory first and then runs with an
// empty TZ.
CommandRun Export(const std::string& args, const std::string& environment = "")
{
  CommandRun run;
  FILE* pipe = ::popen((environment + " " + TAVRO_EXPORT + " " + args + " 2>&1").c_str(), "r");
  if (!pipe)
    return run;
  char buffer[512];
  std::size_t n;
  // Reads until fread returns 0 and appends exactly n bytes each time, so output that does not
  // fill the buffer is kept whole.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code; WEXITSTATUS extracts the 0 to 255 code only
  // when WIFEXITED says the process exited.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(ExportFixture, CommandWritesEachExport)
{
  // The name carries a start time, which the video export needs; the second argument of Drive is
  // the length in seconds, as the 2.0 s end messages in the next test show.
  const std::string rec = Write("20261210_100001_N.mp4", Drive(TelemetryForm::Csv, 3));
  // The trailing slash lets file names be appended directly.
  const std::string d = dir_.string() + "/";
  EXPECT_EQ(Export("gpx " + d + "t.gpx " + rec).status, 0);
  // The same recording may be given twice as input.
  EXPECT_EQ(Export("csv " + d + "t.csv " + rec + " " + rec).status, 0);
  // Positions are accepted both as mm:ss (0:01) and as plain seconds (2.5).
  EXPECT_EQ(Export("clip --from 0:01 --to 2.5 " + d + "c.mp4 " + rec).status, 0);
  const CommandRun video = Export("video --from 0.5 --to 2.5 --layout side " + d + "v.mp4 " + rec);
  EXPECT_EQ(video.status, 0) << video.output;
  // Only the last line is compared, because the command may print other things first. The suffix
  // length is d.size() + 6 because "v.mp4\n" is six characters; for a d of 7 characters, the last
  // 13 characters must equal d + "v.mp4\n".
  EXPECT_EQ(video.output.substr(video.output.size() - (d.size() + 6)), d + "v.mp4\n");
  const CommandRun snapshot = Export("snapshot --at 1.5 " + d + "s " + rec);
  EXPECT_EQ(snapshot.status, 0);
  // A snapshot writes one PNG per camera, named prefix + "_front.png" and prefix + "_rear.png",
  // and prints exactly those two paths and nothing more.
  EXPECT_EQ(snapshot.output, d + "s_front.png\n" + d + "s_rear.png\n");
  // Exactly these seven names, so no temporary or extra file is left beside the outputs.
  EXPECT_EQ(Files(), (std::vector<std::string>{"20261210_100001_N.mp4", "c.mp4", "s_front.png", "s_rear.png",
                                               "t.csv", "t.gpx", "v.mp4"}));
  // Square pixels, as the video has: pHYs says 1:1 (unit unknown), not 0:1.
  for (const char* png : {"s_front.png", "s_rear.png"}) {
    // Reads the whole PNG as raw bytes, because the chunk holds zero bytes.
    std::ifstream in(dir_ / png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The four-byte chunk type precedes the chunk data, so the data starts 4 bytes after the
    // match.
    const std::size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos) << png;
    // By the PNG standard, pHYs data is a 4-byte big-endian X pixels-per-unit, a 4-byte Y, and a
    // 1-byte unit. 1, 1 and unit 0 means an aspect ratio of 1:1 with the unit unknown.
    EXPECT_EQ(bytes.substr(at + 4, 9), std::string("\0\0\0\1\0\0\0\1\0", 9)) << png;
  }
}

TEST_F(ExportFixture, CommandRefusesBadInputClearlyAndWritesNothing)
{
  // rec holds 2 s of telemetry; plain has TelemetryForm::None and so no telemetry track at all.
  const std::string rec = Write("rec.mp4", Drive(TelemetryForm::Csv, 2));
  const std::string plain = Write("plain.mp4", Drive(TelemetryForm::None, 1));
  const std::string d = dir_.string() + "/";
  // An existing directory used as the output path must give "is a folder".
  std::filesystem::create_directory(dir_ / "folder");
  // Status 2 marks a bad command line (positions, layout, unknown command, missing arguments);
  // status 1 marks a problem with the files or their content. The fourth case expects o.gpx to be
  // missing, which holds only because the earlier gpx cases wrote nothing. rec.mp4 fails the video
  // case because its name has no start time. 100 s is shown as 00:01:40.0 against the 2.0 s
  // length.
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"gpx " + d + "o.gpx " + d + "missing.mp4", 1, d + "missing.mp4: no such file"},
      {"csv " + d + "o.csv " + rec + " " + d + "missing.mp4", 1, d + "missing.mp4: no such file"},
      {"gpx " + d + "o.gpx " + plain, 1, plain + ": the recording has no telemetry track"},
      {"csv " + d + "o.csv " + d + "o.gpx", 1, d + "o.gpx: no such file"},
      {"gpx " + d + "no/such/folder/o.gpx " + rec, 1, d + "no/such/folder/o.gpx: No such file or directory"},
      {"gpx " + d + "folder " + rec, 1, d + "folder: is a folder"},
      {"clip --from 1 --to 2 " + d + "no/such/folder/c.mp4 " + rec, 1,
       d + "no/such/folder/c.mp4: No such file or directory"},
      {"clip --from 1 --to 2 " + d + "c.mp4 " + d + "missing.mp4", 1, d + "missing.mp4: no such file"},
      {"snapshot --at 1 " + d + "no/such/s " + rec, 1, d + "no/such/s_front.png: No such file or directory"},
      {"snapshot --at 1 " + d + "s " + rec + ".txt", 1, rec + ".txt: no such file"},
      {"clip --from 2 --to 1 " + d + "c.mp4 " + rec, 2, "--to must be after --from"},
      {"clip --from x --to 1 " + d + "c.mp4 " + rec, 2, "--from needs a position"},
      {"snapshot --at 100 " + d + "s " + rec, 1, rec + ": 00:01:40.0 is after the recording's end (2.0 s)"},
      {"gpx " + d + "o.gpx", 2, "give the output file and at least one recording"},
      {"burn " + rec, 2, "unknown command \"burn\""},
      {"video --from 0 --to 1 --layout diagonal " + d + "v.mp4 " + rec, 2, "--layout is pip or side"},
      {"video --from 0 --to 1 " + d + "v.mp4 " + rec + " " + plain, 1,
       rec + ": its name carries no start time"},
      {"video --from 5 --to 6 " + d + "v.mp4 " + rec, 1, "the recordings end before 5.0 s (2.0 s long)"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the arguments of the case that produced it.
    SCOPED_TRACE(c.args);
    const CommandRun run = Export(c.args);
    EXPECT_EQ(run.status, c.status);
    // The message may appear anywhere in the combined output, but it must carry the "tavro-export:
    // " prefix.
    EXPECT_NE(run.output.find("tavro-export: " + c.message), std::string::npos) << run.output;
  }
  // Only the three entries made above remain, so no refused run left a partial output behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "plain.mp4", "rec.mp4"}));
}

// Returns the file's bytes; a file that cannot be opened yields an empty string, because the
// stream reads nothing.
std::string Contents(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An output that names an input, directly or through a link, is refused before anything is
// read or written; so is an existing output without -y, which replaces it.
TEST_F(ExportFixture, CommandNeverWritesOverAnInputAndReplacesOnlyWithY)
{
  const std::string rec = Write("20261210_100001_N.mp4", Drive(TelemetryForm::Csv, 2));
  // next starts 2 s after rec, which is exactly where rec ends.
  const std::string next = Write("20261210_100003_N.mp4", Drive(TelemetryForm::Csv, 2));
  std::filesystem::create_symlink(rec, dir_ / "symlink.mp4");
  // Both links name rec's data under another path, so refusing them requires recognizing the file
  // itself and not only comparing the path text.
  std::filesystem::create_hard_link(rec, dir_ / "hardlink.mp4");
  const std::string d = dir_.string() + "/";
  // Snapshots of both inputs, so it can be shown afterwards that no byte of either changed.
  const std::string before = Contents(rec), next_before = Contents(next);
  // Every case here expects status 2. In the first case the output is left out, so rec is taken as
  // the output and refused because it exists without -y. The -y cases show that -y never permits
  // writing over an input.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"gpx " + rec + " " + next, rec + ": exists; give -y to replace it"},  // OUT left out
      {"csv " + rec + " " + rec, rec + ": is the recording " + rec},
      {"csv -y " + rec + " " + rec, rec + ": is the recording " + rec},
      {"gpx -y " + d + "symlink.mp4 " + rec, d + "symlink.mp4: is the recording " + rec},
      {"gpx -y " + d + "hardlink.mp4 " + next + " " + rec, d + "hardlink.mp4: is the recording " + rec},
      {"clip -y --from 1 --to 2 " + rec + " " + rec, rec + ": is the recording " + rec},
      {"snapshot -y --at 1 " + d + "shot " + rec, d + "shot_front.png: is the recording " + rec},
      {"video -y --from 0 --to 1 " + d + "symlink.mp4 " + next + " " + rec, d + "symlink.mp4: is the recording " + rec},
  };
  // Created before the loop so that the snapshot's derived front path resolves to rec; this checks
  // each derived name, not only the prefix given.
  std::filesystem::create_symlink(rec, dir_ / "shot_front.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = Export(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("tavro-export: " + c.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(Contents(rec), before);
  EXPECT_EQ(Contents(next), next_before);

  // An existing file that is no input: refused with status 2 and left holding "old" without -y,
  // then replaced by a GPX document with -y.
  std::ofstream(dir_ / "old.gpx") << "old";
  EXPECT_EQ(Export("gpx " + d + "old.gpx " + rec).status, 2);
  EXPECT_EQ(Contents(dir_ / "old.gpx"), "old");
  EXPECT_EQ(Export("gpx -y " + d + "old.gpx " + rec).status, 0);
  EXPECT_NE(Contents(dir_ / "old.gpx").find("<gpx"), std::string::npos);
}

// Options are strict: positions only as seconds or [hh:]mm:ss[.t] below 60, no option twice,
// nothing unknown taken for a file, an unknown zone refused; each error is status 2 and
// writes nothing.
TEST_F(ExportFixture, CommandLineIsStrict)
{
  const std::string rec = Write("20261210_100001_N.mp4", Drive(TelemetryForm::Csv, 2));
  const std::string d = dir_.string() + "/";
  const struct {
    std::string args;
    std::string message;
    // Empty by default, so most cases run with the inherited environment.
    std::string environment = "";
  } cases[] = {
      {"gpx --verbose " + rec, "unknown option \"--verbose\""},
      {"gpx --verbose " + d + "o.gpx " + rec, "unknown option \"--verbose\""},
      {"clip --from 0x10 --to 20 " + d + "c.mp4 " + rec, "--from needs a position"},
      {"clip --from 1e1 --to 20 " + d + "c.mp4 " + rec, "--from needs a position"},
      {"clip --from 00:61 --to 2:00 " + d + "c.mp4 " + rec, "--from needs a position"},
      {"clip --from 61:00 --to 62:00 " + d + "c.mp4 " + rec, "--from needs a position"},
      {"clip --from -1 --to 2 " + d + "c.mp4 " + rec, "--from needs a position"},
      {"clip --from 1 --to 2 --from 0.5 " + d + "c.mp4 " + rec, "--from is given twice"},
      {"csv -y -y " + d + "o.csv " + rec, "-y is given twice"},
      {"csv -- -o.csv " + rec, "the output \"-o.csv\" starts with \"-\""},
      {"gpx " + d + "o.gpx " + rec, "TZ=Nowhere/City is not a time zone this system knows", "TZ=Nowhere/City"},
      {"gpx " + d + "o.gpx " + rec, "TZ=Nowhere is not a time zone this system knows", "TZ=Nowhere"},
  };
  // Each case exercises one strictness rule: hex and exponent forms, 61 as seconds or minutes,
  // negative values, repeated options, an output starting with "-" even after "--", and zone names
  // the system does not know.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = Export(c.args, c.environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("tavro-export: " + c.message), std::string::npos) << run.output;
    // Every command-line error also prints the usage text.
    EXPECT_NE(run.output.find("usage: tavro-export"), std::string::npos);
  }
  // Only the recording remains, so none of the refused runs wrote anything.
  EXPECT_EQ(Files(), std::vector<std::string>{"20261210_100001_N.mp4"});

  // What is accepted: every position form, a known zone by name or rule, files after "--".
  std::filesystem::copy_file(rec, dir_ / "-rec.mp4");
  // Covers every position form (0.5, 00:01.5, 0:00:00.2) and zones given by name, by a POSIX rule
  // string, as UTC, and as an empty TZ. The last entry runs from inside dir_ so that the relative
  // "-rec.mp4" resolves.
  const struct {
    std::string args;
    std::string environment;
  } good[] = {
      {"clip --from 0.5 --to 00:01.5 " + d + "a.mp4 " + rec, "TZ=Europe/Berlin"},
      {"clip --from 0:00:00.2 --to 1 " + d + "b.mp4 -- " + d + "-rec.mp4", "TZ=CET-1CEST,M3.5.0,M10.5.0/3"},
      {"csv " + d + "c.csv " + rec, "TZ=UTC"},
      {"csv " + d + "d.csv -- -rec.mp4", "cd " + d + " && TZ="},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.args);
    const CommandRun run = Export(g.args, g.environment);
    EXPECT_EQ(run.status, 0) << run.output;
  }
  const CommandRun help = Export("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("tavro-export clip --from S --to S"), std::string::npos);
  const CommandRun version = Export("--version");
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 works as a starts-with test.
  EXPECT_EQ(version.output.rfind("tavro-export ", 0), 0u) << version.output;
}

// Recordings go in by their start times unless --keep-order; a local time the zone reads
// twice, or not at all, is said on stderr with the choice made.
TEST_F(ExportFixture, CommandOrdersRecordingsByTimeAndSaysWhenALocalTimeIsAmbiguous)
{
  // With Europe/Berlin, a and b fall in the hour that the autumn change repeats, and c falls in
  // the hour that the spring change skips. Each file is 0.3 s long.
  const std::string a = Write("20261025_023000_N.mp4", Drive(TelemetryForm::Csv, 0.3));
  const std::string b = Write("20261025_023100_N.mp4", Drive(TelemetryForm::Csv, 0.3));
  const std::string c = Write("20260329_023000_N.mp4", Drive(TelemetryForm::Csv, 0.3));
  const std::string d = dir_.string() + "/";
  const std::string zone = "TZ=Europe/Berlin";
  // Skips the header row, takes each row's first cell, and collapses runs of the same name. Rows
  // a,a,b,b,a therefore give {a,b,a}, the order in which recordings appear.
  const auto names = [](const std::string& csv) {
    std::vector<std::string> found;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::string name = line.substr(0, line.find(','));
      if (found.empty() || found.back() != name)
        found.push_back(name);
    }
    return found;
  };
  // Given as b, a, c; sorting by start time puts c first and a one minute before b.
  const CommandRun sorted = Export("csv " + d + "s.csv " + b + " " + a + " " + c, zone);
  EXPECT_EQ(sorted.status, 0) << sorted.output;
  EXPECT_EQ(names(Contents(dir_ / "s.csv")),
            (std::vector<std::string>{"20260329_023000_N", "20261025_023000_N", "20261025_023100_N"}));
  EXPECT_NE(sorted.output.find("20261025_023000_N: the local time 2026-10-25 02:30:00 occurs twice"),
            std::string::npos)
      << sorted.output;
  EXPECT_NE(sorted.output.find("20260329_023000_N: the local time 2026-03-29 02:30:00 does not exist"),
            std::string::npos)
      << sorted.output;
  // --keep-order writes b before a, exactly as given, even though a starts earlier.
  const CommandRun kept = Export("csv --keep-order " + d + "k.csv " + b + " " + a, zone);
  EXPECT_EQ(kept.status, 0) << kept.output;
  EXPECT_EQ(names(Contents(dir_ / "k.csv")), (std::vector<std::string>{"20261025_023100_N", "20261025_023000_N"}));
}

// A recording cut short (its index first, then 60 % of the file): gpx and csv write what is
// there and say how many tenths are lost from where; a clip reaching into the lost part fails
// unless --partial, and then says where it ends.
TEST_F(ExportFixture, CommandSaysWhatACutShortRecordingLost)
{
  recgen::RecordingSpec spec = Drive(TelemetryForm::Csv, 3);
  // faststart puts the index at the front, so keeping the first 60 % keeps the index and loses the
  // later media.
  spec.faststart = true;
  const std::string whole = Write("whole.mp4", spec);
  const std::string cut = (dir_ / "20261210_100001_N.mp4").string();
  {
    const std::string bytes = Contents(whole);
    // For a 1,000,000-byte file, 600,000 bytes are kept. The temporary ofstream is closed at the
    // end of this statement, before the command reads cut.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  }
  const std::string d = dir_.string() + "/";
  for (const char* format : {"gpx", "csv"}) {
    SCOPED_TRACE(format);
    const CommandRun run = Export(std::string(format) + " " + d + "t." + format + " " + cut);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::regex said("tavro-export: " + cut + ": the file is cut short or damaged: ([0-9]+) tenths of telemetry "
                          "from ([0-9.]+) s on cannot be read\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, said)) << run.output;
    const int lost = std::stoi(m[1].str());
    EXPECT_GT(lost, 0);
    // The lost tenths are the final ones: 12 lost tenths of a 3 s drive start at 3.0 - 1.2 = 1.8
    // s.
    EXPECT_NEAR(std::stod(m[2].str()), 3.0 - lost / 10.0, 0.05) << "the lost tenths are the last ones";
  }
  // 2.9 s reaches into the lost part, so without --partial the clip is refused with status 1 and
  // no file is written.
  const CommandRun refused = Export("clip --from 0.5 --to 2.9 " + d + "c.mp4 " + cut);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find(cut + ": ends early (damaged or cut short) at "), std::string::npos) << refused.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.mp4"));
  // With --partial the clip is written and the early end is still reported.
  const CommandRun partial = Export("clip --partial --from 0.5 --to 2.9 " + d + "c.mp4 " + cut);
  EXPECT_EQ(partial.status, 0) << partial.output;
  EXPECT_NE(partial.output.find("tavro-export: " + cut + ": ends early"), std::string::npos) << partial.output;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "c.mp4"));
}

}  // namespace

namespace {

// A clip of consecutive recordings takes their timeline; recordings that do not continue one
// another are refused with the gap, and nothing is written.
TEST_F(ExportFixture, CommandClipsAcrossConsecutiveRecordingsOnly)
{
  const std::string a = Write("20261210_100001_N.mp4", Drive(TelemetryForm::Csv, 2));
  // b's name starts it 2 s after a, where a ends, so the two continue each other.
  const std::string b = Write("20261210_100003_N.mp4", Drive(TelemetryForm::Csv, 2, 2));
  // late starts 15 s after b ends: b runs from 10:00:03 to 10:00:05, and late starts at 10:00:20.
  const std::string late = Write("20261210_100020_N.mp4", Drive(TelemetryForm::Csv, 2));
  const std::string d = dir_.string() + "/";
  // The range 1.5 to 3 s crosses a's end at 2 s into b.
  const CommandRun joined = Export("clip --from 1.5 --to 3 " + d + "c.mp4 " + a + " " + b);
  EXPECT_EQ(joined.status, 0) << joined.output;
  std::vector<TelemetryText> texts;
  double seconds = 0;
  ASSERT_EQ(ScanTelemetryTexts(d + "c.mp4", texts, seconds), ScanResult::Complete);
  EXPECT_NEAR(seconds, 1.5, 0.1);
  // One text per tenth across the 1.5 s clip gives 15.
  EXPECT_EQ(texts.size(), 15u);

  const CommandRun gap = Export("clip --from 1.5 --to 3 " + d + "g.mp4 " + b + " " + late);
  EXPECT_EQ(gap.status, 1);
  EXPECT_NE(gap.output.find("tavro-export: " + late + " does not continue " + b + ": it starts 15.0 s after"),
            std::string::npos)
      << gap.output;
  // The refusal happens before any output is created.
  EXPECT_FALSE(std::filesystem::exists(d + "g.mp4"));
}

}  // namespace
