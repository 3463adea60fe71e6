// tavro-export index, drives, events and near: status, CSV and JSON that parse and agree
// with each other and with the index's own queries.
#include "IndexFixture.h"

#include "TelemetryScript.h"

#include <boost/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace indextest {
namespace {

struct CommandRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class IndexCommand : public IndexFixture {
protected:
  CommandRun Export(const std::string& args)
  {
    CommandRun run;
    const std::string err = (dir_ / "stderr").string();
    FILE* pipe = ::popen((std::string(TAVRO_EXPORT) + " " + args + " 2>" + err).c_str(), "r");
    if (!pipe)
      return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }
  std::string Cache() const { return " --cache " + store_ + " "; }
};

// Rows of a CSV without quoted cells (what these tables hold), each as column -> cell.
std::vector<std::map<std::string, std::string>> ParseCsv(const std::string& text)
{
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
    line.pop_back();
    std::vector<std::string> cells;
    std::istringstream cells_in(line);
    for (std::string cell; std::getline(cells_in, cell, ',');)
      cells.push_back(cell);
    if (line.back() == ',')
      cells.push_back("");
    lines.push_back(cells);
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    EXPECT_EQ(lines[r].size(), lines[0].size());
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < lines[0].size() && c < lines[r].size(); ++c)
      row[lines[0][c]] = lines[r][c];
    rows.push_back(row);
  }
  return rows;
}

// The JSON rows in the CSV's terms: each value as the CSV cell would say it.
std::vector<std::map<std::string, std::string>> ParseJson(const std::string& text)
{
  std::vector<std::map<std::string, std::string>> rows;
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(text, ec);
  EXPECT_FALSE(ec) << text;
  if (ec || !doc.is_array())
    return rows;
  for (const boost::json::value& v : doc.as_array()) {
    std::map<std::string, std::string> row;
    for (const auto& [key, cell] : v.as_object()) {
      std::string s;
      if (cell.is_string())
        s = cell.as_string().c_str();
      else if (cell.is_int64())
        s = std::to_string(cell.as_int64());
      else if (cell.is_double())
        s = std::to_string(cell.as_double());
      row[key] = s;
    }
    rows.push_back(row);
  }
  return rows;
}

// Numbers compared as numbers (the JSON's 70.0 is the CSV's 70.0), the rest as text.
void ExpectSameRows(const std::vector<std::map<std::string, std::string>>& csv,
                    const std::vector<std::map<std::string, std::string>>& json)
{
  ASSERT_EQ(csv.size(), json.size());
  for (std::size_t r = 0; r < csv.size(); ++r) {
    ASSERT_EQ(csv[r].size(), json[r].size());
    for (const auto& [key, cell] : csv[r]) {
      const std::string& other = json[r].at(key);
      char* end = nullptr;
      const double number = std::strtod(cell.c_str(), &end);
      if (!cell.empty() && *end == '\0' && !other.empty())
        EXPECT_NEAR(number, std::stod(other), 1e-6) << key;
      else
        EXPECT_EQ(cell, other) << key;
    }
  }
}

std::string Time(double civil_seconds, bool tenths)
{
  const auto whole = static_cast<std::time_t>(civil_seconds);
  std::tm t{};
  gmtime_r(&whole, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  return tenths ? std::string(text) + "." + std::to_string(std::lround((civil_seconds - whole) * 10)) : text;
}

TEST_F(IndexCommand, IndexThenTablesAgreeWithTheIndex)
{
  const std::string card = card_.string();
  const CommandRun index = Export("index" + Cache() + card);
  EXPECT_EQ(index.status, 0) << index.err;
  EXPECT_NE(index.err.find("8 recordings, 8 read, 0 unchanged"), std::string::npos) << index.err;
  const CardOverview overview = Overview(card);

  const CommandRun drives_csv = Export("drives" + Cache() + card);
  const CommandRun drives_json = Export("drives --format json" + Cache() + card);
  EXPECT_EQ(drives_csv.status, 0) << drives_csv.err;
  EXPECT_EQ(drives_csv.err, "");  // complete: nothing to index, nothing to say
  const auto drives = ParseCsv(drives_csv.out);
  ExpectSameRows(drives, ParseJson(drives_json.out));
  ASSERT_EQ(drives.size(), overview.drives().size());
  for (std::size_t d = 0; d < drives.size(); ++d) {
    const Drive& want = overview.drives()[d];
    EXPECT_EQ(drives[d].at("start"), Time(want.start, false));
    EXPECT_EQ(std::stod(drives[d].at("seconds")), want.Seconds());
    EXPECT_NEAR(std::stod(drives[d].at("metres")), want.metres, 0.05);
    EXPECT_EQ(std::stoi(drives[d].at("events")), want.EventCount());
    EXPECT_EQ(std::stoi(drives[d].at("impact")), want.event_counts[static_cast<int>(EventKind::Impact)]);
    EXPECT_EQ(std::stoi(drives[d].at("recordings")), static_cast<int>(want.recordings.size()));
    EXPECT_EQ(drives[d].at("first_recording"), overview.recordings()[want.recordings.front()].file.path);
  }

  const std::string filter = " --kind lane-departure --kind impact --from 2026-03-14T08:30:10 --to 2026-03-14T08:33";
  const CommandRun events_csv = Export("events" + filter + Cache() + card);
  const CommandRun events_json = Export("events --format json" + filter + Cache() + card);
  EXPECT_EQ(events_csv.status, 0) << events_csv.err;
  const auto events = ParseCsv(events_csv.out);
  ExpectSameRows(events, ParseJson(events_json.out));
  const std::vector<CardEvent> want =
      overview.Events({{EventKind::LaneDeparture, EventKind::Impact}, CardTime(10), CardTime(180), -1});
  ASSERT_EQ(events.size(), want.size());
  EXPECT_EQ(want.size(), 4u + 5u + 1u);  // B's four lane departures; A's five after 08:30:10 and its impact
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(events[i].at("time"), Time(want[i].time, true));
    EXPECT_EQ(events[i].at("kind"), EventKindKey(want[i].event.kind));
    EXPECT_EQ(events[i].at("recording"), overview.recordings()[want[i].recording].file.path);
    EXPECT_EQ(std::stoi(events[i].at("tick")), want[i].event.tick);
  }

  const recgen::DriveState place = recgen::DriveAt(recgen::TelemetryScript{}, 15);
  const std::string at = " " + std::to_string(place.latitude) + " " + std::to_string(place.longitude);
  const CommandRun near_csv = Export("near" + at + " --within 50" + Cache() + card);
  const CommandRun near_json = Export("near --format json" + at + Cache() + card);
  EXPECT_EQ(near_csv.status, 0) << near_csv.err;
  const auto near = ParseCsv(near_csv.out);
  ExpectSameRows(near, ParseJson(near_json.out));
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0].at("recording"), "ory_rec/20260314_083140_N.mp4");
  EXPECT_EQ(near[1].at("recording"), "ory_rec/20260314_083000_N.mp4");
  EXPECT_EQ(near[1].at("drive_start"), "2026-03-14T08:30:00");
}

TEST_F(IndexCommand, QueriesIndexFirstWhenTheIndexIsNotComplete)
{
  const std::string card = card_.string();
  const CommandRun drives = Export("drives --format json" + Cache() + card);
  EXPECT_EQ(drives.status, 0);
  EXPECT_NE(drives.err.find("the index is not complete; indexing first"), std::string::npos) << drives.err;
  EXPECT_EQ(ParseJson(drives.out).size(), 3u);
  const CommandRun again = Export("index" + Cache() + card);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("8 recordings, 0 read, 8 unchanged"), std::string::npos) << again.err;
}

TEST_F(IndexCommand, UnreadableRecordingFailsTheIndexCommand)
{
  const std::string root = CopyCard();
  std::ofstream(root + "/ory_rec/20260314_090000_N.mp4") << "not a recording";
  for (int run = 0; run < 2; ++run) {  // said again while it is unchanged, without reading it
    const CommandRun index = Export("index" + Cache() + root);
    EXPECT_EQ(index.status, 1);
    EXPECT_NE(index.err.find("20260314_090000_N.mp4: cannot be opened as a recording"), std::string::npos)
        << index.err;
  }
  const CommandRun drives = Export("drives" + Cache() + root);
  EXPECT_EQ(drives.status, 0);
  EXPECT_NE(drives.err.find("1 recordings could not be read and are left out"), std::string::npos) << drives.err;
}

TEST_F(IndexCommand, WrongCommandLinesAreRefusedBeforeAnythingIsRead)
{
  const std::string card = " " + card_.string();
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"drives --format xml" + card, "--format is csv or json"},
      {"drives --format csv --format json" + card, "--format is given twice"},
      {"events --kind lane" + card, "unknown event kind \"lane\""},
      {"events --from 2026-02-30" + card, "--from needs a date"},
      {"events --from 2026-03-14T10:00 --to 2026-03-14T09:00" + card, "--to must be after --from"},
      {"events --within 5" + card, "unknown option \"--within\""},
      {"near 95 10" + card, "LAT LON are degrees"},
      {"near -33.9 151.2 --within 0" + card, "--within needs a distance"},
      {"near 37.5" + card, "give LAT LON and one card or folder"},
      {"index" + card + card, "give one card or folder"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Export(c.args + Cache());
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  const CommandRun bare = Export("index --cache");
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("--cache needs a value"), std::string::npos) << bare.err;
  EXPECT_FALSE(std::filesystem::exists(store_));  // nothing was read or written
  const CommandRun missing = Export("drives" + Cache() + (dir_ / "none").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none: no such folder"), std::string::npos);
}

}  // namespace
}  // namespace indextest
