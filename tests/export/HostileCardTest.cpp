// Exports of a card that holds what no camera should write: impossible or non-finite
// positions, damaged groups, values of the wrong kind, names that are not UTF-8, texts that a
// spreadsheet would run as formulas. The GPX must validate against the GPX 1.1 schema, the CSV
// must be UTF-8 that spreadsheets read as plain data, and nothing the text did not say may
// turn up as a value.
#include "ExportFixture.h"

#include "TelemetryExport.h"

#include <QStringDecoder>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

// A forward-camera text; short ones are padded, as the devices' texts are long enough to be
// told from the muxer's empty samples.
std::string Padded(std::string text)
{
  if (text.size() < 100)
    text.append(100 - text.size(), ' ');
  return text;
}

std::string Contents(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows of a CSV document, with quoted cells undone, as a spreadsheet reads them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        cell += text[++i];
      else if (c == '"')
        quoted = false;
      else
        cell += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
      ++i;
    } else {
      cell += c;
    }
  }
  rows.pop_back();  // after the last line break
  return rows;
}

int Shell(const std::string& command)
{
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kGroup3 = "0.1,0.2,1.0,0,0,0,0,0,0";

TEST_F(ExportFixture, GpxOfAHostileCardValidatesAndInventsNothing)
{
  recgen::RecordingSpec spec = Drive(recgen::TelemetryForm::Csv, 1);
  const std::string g1 = "100,2000,0,0,0/";
  const std::string g4 = "/1.2.5,145,1,0,3,0";  // mph
  spec.texts = {
      {0, Padded(g1 + "0,3,0,37.5,127.25,0/" + kGroup3 + g4)},
      {1, Padded(g1 + "0,3,0,95,127.25,0/" + kGroup3 + g4)},
      {2, Padded(g1 + "0,3,0,37.5,200,0/" + kGroup3 + g4)},
      {3, Padded(g1 + "0,3,0,nan,127.25,0/" + kGroup3 + g4)},
      {4, Padded(g1 + "0,3,0,37.5,inf,0/" + kGroup3 + g4)},
      {5, Padded(g1 + "0,3,0,1e400,127.25,0/" + kGroup3 + g4)},
      {6, Padded(g1 + "0,3,0,37.6,127.25,0/" + kGroup3 + "/145,1,0,3,0")},            // group 4 damaged
      {7, Padded("100,2000,0,0/0,3,0,37.7,127.25,0/" + std::string(kGroup3) + g4)},  // group 1 short
      {8, Padded("{\"SPEED\":\"fast\",\"SPEEDUNIT\":0,\"GPS\":{\"FIX\":1,\"LA\":37.8,\"LO\":127.25}}")},
      {9, Padded("not a telemetry text at all")},
  };
  // A name whose bytes are no UTF-8.
  const std::string recording = Write("20261210_100001_\xff\xfe.mp4", spec);
  const std::string out = (dir_ / "hostile.gpx").string();
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(ExportTelemetry(TelemetryFormat::Gpx, out, {recording}, &error, &notes)) << error;

  EXPECT_EQ(Shell(std::string("xmllint --noout --schema ") + GPX_SCHEMA + " " + out + " 2>/dev/null"), 0) << Contents(out);
  const std::string gpx = Contents(out);
  EXPECT_EQ(gpx.find("\xff"), std::string::npos);
  EXPECT_NE(gpx.find("20261210_100001_\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << "U+FFFD for each stray byte";
  // The whole points only, and a speed only where both its group and its unit's were read:
  // 100 mph is 44.70 m/s, never 100 km/h.
  std::vector<std::string> points;
  for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1))
    points.push_back(gpx.substr(at, gpx.find("</trkpt>", at) - at));
  ASSERT_EQ(points.size(), 4u) << gpx;
  EXPECT_NE(points[0].find("lat=\"37.5000000\" lon=\"127.2500000\""), std::string::npos);
  EXPECT_NE(points[0].find("<gpxtpx:speed>44.70</gpxtpx:speed>"), std::string::npos) << points[0];
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(points[i]);
    EXPECT_NE(points[i].find("lat=\"37." + std::to_string(5 + i)), std::string::npos);
    EXPECT_EQ(points[i].find("speed"), std::string::npos);
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(": 6 of 10 tenths left out: 1 unreadable, 5 with a position outside the earth's range"),
            std::string::npos)
      << notes[0];
}

TEST_F(ExportFixture, CsvOfAHostileCardIsPlainUtf8DataWithNothingInvented)
{
  recgen::RecordingSpec spec = Drive(recgen::TelemetryForm::Csv, 1);
  spec.texts = {
      {0, Padded(R"j({"MODEL":"=cmd|' /C calc'!A0","VERSION":"-1","SERIAL":7,"SPEED":50})j")},
      {1, Padded(R"j({"MODEL":"@SUM(A1:A9)","VERSION":"+2+3","SPEED":50,"GPS":{"FIX":1,"LA":-33.5,"LO":151.25}})j")},
      {2, Padded(R"j({"MODEL":"\tx\r,\"q\"","SPEED":50})j")},
      {3, Padded("100,2000,0,0,0/0,3,0,nan,inf,0/" + std::string(kGroup3) + "/1.2.5,145,1,0,3,0")},
      {4, Padded("100,2000,0,0,0/0,3,0,37.5,127.25,0/" + std::string(kGroup3) + "/145,1,0,3,0")},
      {5, Padded(R"j({"SPEED":"fast","MODEL":"KOTR4","GPS":{"FIX":1,"LA":37.5,"LO":127.25}})j")},
      {6, Padded("{ not json")},
  };
  const std::string recording = Write("=20261210_100001_\xff.mp4", spec);
  const std::string out = (dir_ / "hostile.csv").string();
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(ExportTelemetry(TelemetryFormat::Csv, out, {recording}, &error, &notes)) << error;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(": 1 of 7 tenths left out: 1 unreadable"), std::string::npos) << notes[0];

  const std::string csv = Contents(out);
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString decoded = utf8(QByteArray::fromStdString(csv));
  EXPECT_FALSE(utf8.hasError());
  const auto rows = ReadCsv(csv);
  ASSERT_EQ(rows.size(), 7u) << csv;
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < rows[0].size(); ++i)
    column[rows[0][i]] = i;
  const auto cell = [&](std::size_t row, const char* name) { return rows.at(row).at(column.at(name)); };
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), rows[0].size());
    EXPECT_EQ(cell(r, "recording"), "'=20261210_100001_\xEF\xBF\xBD");
  }
  EXPECT_EQ(cell(1, "dm_model"), "'=cmd|' /C calc'!A0");
  EXPECT_EQ(cell(1, "dm_version"), "-1") << "a number stays a number";
  EXPECT_EQ(cell(2, "dm_model"), "'@SUM(A1:A9)");
  EXPECT_EQ(cell(2, "dm_version"), "'+2+3");
  EXPECT_EQ(cell(2, "dm_latitude"), "-33.5000000");
  EXPECT_EQ(cell(3, "dm_model"), "'\tx\r,\"q\"");
  // Not finite: empty cells, not "nan" or "inf".
  EXPECT_EQ(cell(4, "latitude"), "");
  EXPECT_EQ(cell(4, "longitude"), "");
  EXPECT_EQ(cell(4, "gpsFix"), "3");
  // A damaged group 4: the speed stays, its unit and the rest of the group are unknown.
  EXPECT_EQ(cell(5, "speed"), "100");
  EXPECT_EQ(cell(5, "speedUnit"), "");
  EXPECT_EQ(cell(5, "fwMajor"), "");
  EXPECT_EQ(cell(5, "latitude"), "37.5000000");
  // A JSON value of the wrong kind: its section is unknown, the others are read.
  EXPECT_EQ(cell(6, "dm_speed"), "");
  EXPECT_EQ(cell(6, "dm_model"), "");
  EXPECT_EQ(cell(6, "dm_latitude"), "37.5000000");
}

}  // namespace
