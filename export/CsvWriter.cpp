/*
 * Builds one CSV document from the telemetry texts of several recordings. A header comes from the
 * three name tables, then one row for each text that parses. A driver-monitoring text fills the
 * driver columns and leaves the forward ones empty; any other text is parsed as a forward record
 * and does the reverse. Each text cell goes through CsvTextCell, and a damaged group gives empty
 * cells, so every row keeps the header's column count. Texts that fail to parse are left out and
 * counted for their recording.
 */
#include "CsvWriter.h"

#include "DriverMonitorRecord.h"
#include "RecordingClock.h"
#include "TelemetryRecord.h"
#include "Utf8Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <regex>

namespace {

// Leading columns, then the forward cameras' 28 fields, then the driver-monitoring fields.
const char* const kLeading[] = {"recording", "tick", "position_s", "time_utc", "form"};
// The order must match AppendForward's output: 2 + 3 + 6 + 9 + 8 = 28 cells.
const char* const kForward[] = {
    "speed",      "rpm",        "leftSignal", "rightSignal", "brake",         "reserved6",    "gpsFix",
    "reserved8",  "latitude",   "longitude",  "reserved11",  "accelX",        "accelY",       "accelZ",
    "laneDeparture", "frontVehicle", "pedestrian", "reserved18", "reserved19", "reserved20", "fwMajor",
    "fwMinor",    "fwPatch",    "deviceCode", "speedUnit",   "reserved26",    "signState",    "signSpeed"};
// The order must match AppendDriver's groups (vehicle, motion, position, driver): 6 + 3 + 3 + 7 =
// 19 cells.
const char* const kDriver[] = {"dm_model",  "dm_version",  "dm_serial",    "dm_speedUnit", "dm_speedSource",
                               "dm_speed",  "dm_accelX",   "dm_accelY",    "dm_accelZ",    "dm_gpsFix",
                               "dm_latitude", "dm_longitude", "dm_psr",    "dm_pfid",      "dm_yaw",
                               "dm_pitch",  "dm_leftEye",  "dm_rightEye",  "dm_mouth"};

bool IsNumber(const std::string& text)
{
  // Matches a plain decimal with optional sign, point and exponent: "-3.5" and ".5e2" match, "-x"
  // does not.
  static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(text, number);
}

}  // namespace

std::string CsvTextCell(const std::string& raw)
{
  std::string text = Utf8Text(raw);
  // A text starting with =, +, -, @, tab or CR that is not a number gets an apostrophe, so "=1+1"
  // becomes "'=1+1" and a spreadsheet shows it as text; "-3.5" is left alone.
  if (!text.empty() && std::strchr("=+-@\t\r", text[0]) && !IsNumber(text))
    text.insert(0, 1, '\'');
  // Quoting is needed only for a comma, a quote or a line break; other text is returned as is.
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  std::string out = "\"";
  for (char c : text) {
    // Each quote is doubled inside the quoted cell: a"b becomes "a""b".
    if (c == '"')
      out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

// A number cell; empty when the value is not finite.
std::string Number(double value, const char* format)
{
  // An infinite or NaN value gives an empty cell rather than "inf" or "nan".
  if (!std::isfinite(value))
    return {};
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Int(std::int32_t value) { return std::to_string(value); }

// Appends the cells of one group, or as many empty cells when the group is damaged.
void AppendGroup(std::string& row, bool damaged, std::initializer_list<std::string> cells)
{
  // Each cell brings its own leading comma, so a damaged group still adds exactly as many columns
  // as it names.
  for (const std::string& cell : cells)
    row += "," + (damaged ? std::string() : cell);
}

void AppendForward(std::string& row, const TelemetryRecord& r)
{
  // Speed and engine speed were read, or the record would not have been accepted; the rest
  // of a damaged group 1 is unknown.
  row += "," + Int(r.speed) + "," + Int(r.rpm);
  AppendGroup(row, r.damaged & kGroupVehicle, {Int(r.leftSignal), Int(r.rightSignal), Int(r.brake)});
  AppendGroup(row, r.damaged & kGroupPosition,
              {Int(r.reserved6), Int(r.gpsFix), Int(r.reserved8), Number(r.latitude, "%.7f"),
               Number(r.longitude, "%.7f"), Int(r.reserved11)});
  AppendGroup(row, r.damaged & kGroupMotion,
              {Number(r.accelX, "%.4f"), Number(r.accelY, "%.4f"), Number(r.accelZ, "%.4f"), Int(r.laneDeparture),
               Int(r.frontVehicle), Int(r.pedestrian), Int(r.reserved18), Int(r.reserved19), Int(r.reserved20)});
  AppendGroup(row, r.damaged & kGroupDevice,
              {Int(r.fwMajor), Int(r.fwMinor), Int(r.fwPatch), Int(r.deviceCode), Int(r.speedUnit),
               Int(r.reserved26), Int(r.signState), Int(r.signSpeed)});
}

void AppendDriver(std::string& row, const DriverMonitorRecord& d)
{
  AppendGroup(row, d.damaged & kGroupVehicle,
              {CsvTextCell(d.model), CsvTextCell(d.version), Int(d.serial), Int(d.speedUnit), Int(d.speedSource),
               Int(d.speed)});
  AppendGroup(row, d.damaged & kGroupMotion,
              {Number(d.accelX, "%.4f"), Number(d.accelY, "%.4f"), Number(d.accelZ, "%.4f")});
  AppendGroup(row, d.damaged & kGroupPosition,
              {Int(d.gpsFix), Number(d.latitude, "%.7f"), Number(d.longitude, "%.7f")});
  AppendGroup(row, d.damaged & kGroupDriver,
              {Int(d.psr), Int(d.pfid), Int(d.yaw), Int(d.pitch), Int(d.leftEye), Int(d.rightEye), Int(d.mouth)});
}

}  // namespace

std::vector<std::string> CsvFieldNames()
{
  std::vector<std::string> names(std::begin(kLeading), std::end(kLeading));
  names.insert(names.end(), std::begin(kForward), std::end(kForward));
  names.insert(names.end(), std::begin(kDriver), std::end(kDriver));
  return names;
}

std::string CsvDocument(const std::vector<CsvRecording>& recordings, std::vector<int>* unreadable)
{
  if (unreadable)
    unreadable->assign(recordings.size(), 0);
  std::string out;
  const std::vector<std::string> names = CsvFieldNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i ? "," : "") + names[i];
  out += "\r\n";
  // Each of the commas opens one empty column, which stands in for the record kind that this row
  // does not have.
  const std::string no_forward(std::size(kForward), ',');
  const std::string no_driver(std::size(kDriver), ',');
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const CsvRecording& recording = recordings[i];
    const std::string name = CsvTextCell(recording.name);
    for (const TelemetryText& t : recording.texts) {
      // The position is the tick in tenths: tick 123 gives "12.3".
      std::string row = name + "," + Int(t.tick) + "," + Int(t.tick / 10) + "." +
                        Int(t.tick % 10) + ",";
      // Without a start time the time_utc cell stays empty, but its comma is already written, so
      // the ",json" or ",csv" that follows still lands in the form column.
      if (recording.start_utc)
        row += FormatUtcTime(*recording.start_utc, t.tick);
      if (IsDriverMonitorText(t.text.c_str())) {
        DriverMonitorRecord d;
        if (!ParseDriverMonitorRecord(t.text.c_str(), d)) {
          // An unreadable text is counted and gets no row at all, not an empty one.
          if (unreadable)
            ++(*unreadable)[i];
          continue;
        }
        row += ",json" + no_forward;
        AppendDriver(row, d);
      } else {
        TelemetryRecord r;
        if (!ParseTelemetryRecord(t.text.c_str(), r)) {
          if (unreadable)
            ++(*unreadable)[i];
          continue;
        }
        row += ",csv";
        AppendForward(row, r);
        row += no_driver;
      }
      out += row + "\r\n";
    }
  }
  return out;
}
