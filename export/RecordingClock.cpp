#include "RecordingClock.h"

#include "TripNeighbours.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

// "+02:00" of a local time's offset from UTC.
std::string OffsetText(long seconds)
{
  char text[32];
  const long minutes = (seconds < 0 ? -seconds : seconds) / 60;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

bool SameClockTime(const std::tm& a, const std::tm& b)
{
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

std::string RecordingBaseName(std::string_view path)
{
  const auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0)
    name = name.substr(0, dot);
  return std::string(name);
}

std::optional<std::int64_t> RecordingStartUtc(std::string_view path, std::string* note)
{
  const std::optional<std::int64_t> civil = RecordingStartSeconds(RecordingBaseName(path));
  if (!civil)
    return std::nullopt;
  // The name's civil date and time as broken-down fields, then read in the local zone.
  const std::time_t as_utc = static_cast<std::time_t>(*civil);
  std::tm fields{};
  if (!gmtime_r(&as_utc, &fields))
    return std::nullopt;
  // Each reading (standard and daylight time) that gives the same clock time back is a moment
  // the name can mean: two around the autumn change, none in the spring gap.
  std::optional<std::time_t> readings[2];
  for (int dst = 0; dst < 2; ++dst) {
    std::tm t = fields;
    t.tm_isdst = dst;
    const std::time_t utc = std::mktime(&t);
    std::tm back{};
    if (utc != static_cast<std::time_t>(-1) && localtime_r(&utc, &back) && SameClockTime(back, fields))
      readings[dst] = utc;
  }
  std::tm chosen_fields = fields;
  chosen_fields.tm_isdst = -1;  // mktime decides from the zone's rules
  const std::time_t utc = std::mktime(&chosen_fields);
  if (utc == static_cast<std::time_t>(-1))
    return std::nullopt;
  if (note) {
    char clock[32];
    std::strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &fields);
    const std::string name = RecordingBaseName(path);
    if (readings[0] && readings[1] && *readings[0] != *readings[1]) {
      const bool first = utc == std::min(*readings[0], *readings[1]);
      *note = name + ": the local time " + clock + " occurs twice (the clocks were turned back); taken as the " +
              (first ? "first" : "second") + " one, UTC" + OffsetText(chosen_fields.tm_gmtoff);
    } else if (!readings[0] && !readings[1]) {
      char taken[32];
      std::strftime(taken, sizeof taken, "%H:%M:%S", &chosen_fields);
      *note = name + ": the local time " + clock + " does not exist (the clocks were turned forward); taken as " +
              taken + " UTC" + OffsetText(chosen_fields.tm_gmtoff);
    }
  }
  return static_cast<std::int64_t>(utc);
}

std::string FormatUtcTime(std::int64_t utc_seconds, std::int32_t tenths)
{
  const std::int64_t whole = utc_seconds + tenths / 10;
  const int tenth = tenths % 10;
  const std::time_t t = static_cast<std::time_t>(whole);
  std::tm fields{};
  gmtime_r(&t, &fields);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%dZ", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, tenth);
  return text;
}

bool LocalZoneKnown(std::string* why)
{
  const char* tz = std::getenv("TZ");
  if (!tz || !*tz)
    return true;  // unset: the system's zone; empty: UTC by definition
  std::string name = tz[0] == ':' ? tz + 1 : tz;
  if (name.empty())
    return true;
  if (name[0] == '/') {
    if (::access(name.c_str(), R_OK) == 0)
      return true;
  } else if (name.find("..") == std::string::npos) {
    const char* dir = std::getenv("TZDIR");
    const std::string base = dir && *dir ? dir : "/usr/share/zoneinfo";
    if (::access((base + "/" + name).c_str(), R_OK) == 0)
      return true;
    // A POSIX rule: a name of three letters or more (or one in <>), then the offset.
    static const std::regex rule(R"(^([A-Za-z]{3,}|<[A-Za-z0-9+-]{3,}>)[+-]?[0-9]{1,2}(:[0-9]{1,2}){0,2}([^0-9:].*)?$)");
    if (tz[0] != ':' && std::regex_match(name, rule))
      return true;
  }
  *why = "TZ=" + std::string(tz) + " is not a time zone this system knows";
  return false;
}
