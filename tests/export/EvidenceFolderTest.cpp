// Evidence folders of a span across two generated recordings: the manifest's hashes are those
// sha256sum computes, the report is a plain page without scripts, and verify (the library and
// the command) finds a flipped byte, a missing or added file and a changed source.
#include "ExportFixture.h"

#include "EvidenceFolder.h"
#include "RecordingSpan.h"

#include <boost/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

namespace {

using recgen::TelemetryForm;

std::string Shell(const std::string& command, int* status = nullptr)
{
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  const int s = pipe ? ::pclose(pipe) : -1;
  if (status)
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

void FlipByte(const std::string& path, std::streamoff at)
{
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(at);
  char c = 0;
  f.get(c);
  f.seekp(at);
  f.put(static_cast<char>(c ^ 0x01));
}

TEST_F(ExportFixture, AnEvidenceFolderListsWhatSha256sumFindsAndVerifyFindsEveryChange)
{
  // Two 6-second recordings whose names are six seconds apart; the second is generated from 6 s
  // on, so together they make one continuous span.
  const std::string a = Write("20261210_100000_N.mp4", Drive(TelemetryForm::Csv, 6));
  const std::string b = Write("20261210_100006_N.mp4", Drive(TelemetryForm::Csv, 6, 6));
  RecordingSpan span;
  std::string error;
  ASSERT_TRUE(span.Open({a, b}, &error)) << error;
  const std::string folder = (dir_ / "evidence").string();
  // The span runs from 4.5 s to 8.0 s and so crosses the join at 6 s, which is why the manifest
  // below is expected to name both sources.
  const EvidenceResult made = ExportEvidence(span, 4.5, 8.0, folder, "tavro-export", "9.9");
  ASSERT_TRUE(made.ok) << made.error;
  // A second export into the same folder must be refused with exactly this message; evidence is
  // never written over an existing folder.
  EXPECT_EQ(ExportEvidence(span, 4.5, 8.0, folder, "tavro-export", "9.9").error,
            folder + ": exists; evidence goes into a new folder");
  // Only the two inputs and the finished folder remain, both after the successful export and after
  // the refused one.
  EXPECT_EQ(Files(), (std::vector<std::string>{"20261210_100000_N.mp4", "20261210_100006_N.mp4", "evidence"}))
      << "no temporary folder left";

  // Every file the manifest names, and both sources, with sha256sum's digest and the size.
  std::ifstream in(folder + "/manifest.json");
  const boost::json::value manifest = boost::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  // Keyed by full path: folder files get the folder prefix and sources keep the path the manifest
  // stores, so the same string can be handed to sha256sum below.
  std::map<std::string, std::string> listed;  // path -> digest
  for (const auto& f : manifest.at("files").as_array()) {
    const std::string path = folder + "/" + std::string(f.at("name").as_string());
    listed[path] = std::string(f.at("sha256").as_string());
    EXPECT_EQ(f.at("size").to_number<std::uintmax_t>(), std::filesystem::file_size(path)) << path;
  }
  for (const auto& s : manifest.at("sources").as_array()) {
    listed[std::string(s.at("path").as_string())] = std::string(s.at("sha256").as_string());
    // Both sources must carry a local start on 2026-12-10 in the 10:00 minute; only the first 17
    // characters are compared, so the seconds and any offset do not matter.
    EXPECT_EQ(std::string(s.at("start_local").as_string()).substr(0, 17), "2026-12-10T10:00:");
  }
  EXPECT_EQ(manifest.at("sources").as_array().size(), 2u);
  std::vector<std::string> names;
  for (const auto& [path, digest] : listed)
    names.push_back(std::filesystem::path(path).filename().string());
  std::sort(names.begin(), names.end());
  // Ten names: the eight exported files plus the two sources; manifest.json does not list itself.
  EXPECT_EQ(names, (std::vector<std::string>{"20261210_100000_N.mp4", "20261210_100006_N.mp4", "clip.mp4",
                                             "report.html", "snapshot_front.png", "snapshot_rear.png",
                                             "telemetry.csv", "track.gpx", "track.kml", "video.mp4"}));
  for (const auto& [path, digest] : listed)
    EXPECT_EQ(Shell("sha256sum '" + path + "'"), digest + "  " + path + "\n");
  // An exact double comparison is sound here because 4.5 is exactly representable.
  EXPECT_EQ(manifest.at("span").at("from_s").as_double(), 4.5);
  EXPECT_EQ(manifest.at("program").at("version").as_string(), "9.9");

  // The report: well-formed enough for an HTML parser, no script, the snapshots beside it.
  const std::string report = Shell("cat '" + folder + "/report.html'");
  EXPECT_EQ(report.find("<script"), std::string::npos);
  EXPECT_NE(report.find("<img src=\"snapshot_front.png\""), std::string::npos);
  // listed[a] is the first source's digest, which the report must print.
  EXPECT_NE(report.find(listed[a]), std::string::npos) << "the sources' hashes";
  // Because stderr is merged, any xmllint warning would also appear in the output; only a quiet
  // parse that exits 0 gives exactly "parsed\n".
  EXPECT_EQ(Shell("xmllint --html --noout '" + folder + "/report.html' && echo parsed"), "parsed\n");

  VerifyResult verified = VerifyEvidence(folder);
  EXPECT_TRUE(verified.readable) << verified.error;
  EXPECT_TRUE(verified.problems.empty());
  // checked counts the eight listed files plus the two sources.
  EXPECT_EQ(verified.checked, 10) << "eight files and two sources";

  // One byte of the clip flipped, the CSV gone, a file added, the second source changed.
  const std::string clip = folder + "/clip.mp4";
  FlipByte(clip, std::filesystem::file_size(clip) / 2);
  std::filesystem::remove(folder + "/telemetry.csv");
  std::ofstream(folder + "/extra.txt") << "added";
  // Byte 1000 of the second source, which lies outside the folder, is changed as well.
  FlipByte(b, 1000);
  verified = VerifyEvidence(folder);
  // Exactly four problems, one for each of the four changes.
  ASSERT_EQ(verified.problems.size(), 4u);
  std::string all;
  for (const std::string& p : verified.problems)
    all += p + "\n";
  EXPECT_NE(all.find(clip + ": differs from the exported file"), std::string::npos) << all;
  EXPECT_NE(all.find(folder + "/telemetry.csv: missing"), std::string::npos) << all;
  EXPECT_NE(all.find(folder + "/extra.txt: not listed in the manifest"), std::string::npos) << all;
  EXPECT_NE(all.find(b + ": differs from the source recording"), std::string::npos) << all;

  // The command says the same with status 1; a source moved away is not checked, not a fault.
  int status = 0;
  // The command must report the same problems and exit with status 1.
  std::string out = Shell(std::string(TAVRO_EXPORT) + " verify '" + folder + "'", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find(clip + ": differs"), std::string::npos) << out;
  // Flipping the same bits a second time restores both files, because XOR with 0x01 twice is the
  // identity.
  FlipByte(clip, std::filesystem::file_size(clip) / 2);
  FlipByte(b, 1000);
  std::filesystem::remove(folder + "/extra.txt");
  // A file is present again under the manifest's name but with other content, so it must be
  // reported as "differs", not as "missing".
  Write("evidence/telemetry.csv", Drive(TelemetryForm::Csv, 1));  // something else under its name
  std::filesystem::rename(a, dir_ / "moved.mp4");
  // Status 1 still comes from the replaced telemetry.csv; the moved source adds only a "not
  // checked" line.
  out = Shell(std::string(TAVRO_EXPORT) + " verify '" + folder + "'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find(folder + "/telemetry.csv: differs"), std::string::npos) << out;
  EXPECT_NE(out.find(a + ": the source recording is not reachable there; not checked"), std::string::npos) << out;
}

TEST_F(ExportFixture, CommandWritesAnEvidenceFolderThatVerifies)
{
  const std::string a = Write("20261210_100000_N.mp4", Drive(TelemetryForm::Csv, 3));
  const std::string b = Write("20261210_100003_N.mp4", Drive(TelemetryForm::Csv, 3, 3));
  const std::string folder = (dir_ / "ev").string();
  int status = 0;
  // The arguments are the span bounds, the new folder, and then the recordings in order.
  std::string out = Shell(std::string(TAVRO_EXPORT) + " evidence --from 2 --to 4 " + folder + " " + a + " " + b, &status);
  EXPECT_EQ(status, 0) << out;
  out = Shell(std::string(TAVRO_EXPORT) + " verify " + folder, &status);
  EXPECT_EQ(status, 0) << out;
  // With nothing changed, verify prints a single summary line and exits 0.
  EXPECT_EQ(out, folder + ": 10 files match the manifest\n");
  out = Shell(std::string(TAVRO_EXPORT) + " evidence --from 2 --to 4 " + folder + " " + a, &status);
  // A refused export exits with 2, which is distinct from verify's 1 for problems.
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find(folder + ": exists; evidence goes into a new folder"), std::string::npos) << out;
  // dir_ holds no manifest.json, so verify cannot read the folder at all and reports this with
  // status 1.
  out = Shell(std::string(TAVRO_EXPORT) + " verify " + dir_.string(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("manifest.json: cannot be read"), std::string::npos) << out;
}

}  // namespace
