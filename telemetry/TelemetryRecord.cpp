#include "TelemetryRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Blank(const char* text)
{
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return *text == '\0';
}

// The text's "/"-separated groups, at most four; the fourth takes the rest of the text, so
// that a surplus "/" damages it. A blank group that ends the text counts as absent.
std::vector<std::string> SplitGroups(const char* text)
{
    constexpr int count = 4;
    std::vector<std::string> groups;
    const std::string all(text);
    std::size_t start = 0;
    while (static_cast<int>(groups.size()) < count) {
        const std::size_t slash =
            static_cast<int>(groups.size()) + 1 < count ? all.find('/', start) : std::string::npos;
        if (slash == std::string::npos) {
            groups.push_back(all.substr(start));
            break;
        }
        groups.push_back(all.substr(start, slash - start));
        start = slash + 1;
    }
    if (!groups.empty() && groups.size() > 1 && Blank(groups.back().c_str()))
        groups.pop_back();
    return groups;
}

// Scans one group with `pattern` (ending in "%n") into a scratch copy of the record's fields;
// true when all `fields` were read and only blanks follow.
template <typename... Fields>
bool ScanGroup(const std::string& group, const char* pattern, int fields, Fields*... out)
{
    int used = -1;
    const int read = std::sscanf(group.c_str(), pattern, out..., &used);
    return read == fields && used >= 0 && Blank(group.c_str() + used);
}

void ReadGroups(const char* text, TelemetryRecord& record, int count)
{
    std::vector<std::string> groups = SplitGroups(text);
    groups.resize(std::min<std::size_t>(groups.size(), count));
    TelemetryRecord& r = record;
    // Group 1 keeps what it read before any damage: the record's acceptance rests on it.
    if (!ScanGroup(groups[0], "%d,%d,%d,%d,%d%n", 5, &r.speed, &r.rpm, &r.leftSignal, &r.rightSignal, &r.brake))
        r.damaged |= kGroupVehicle;
    const TelemetryRecord start;
    TelemetryRecord g = start;
    if (groups.size() > 1) {
        if (ScanGroup(groups[1], "%d,%d,%d,%lf,%lf,%d%n", 6, &g.reserved6, &g.gpsFix, &g.reserved8, &g.latitude,
                      &g.longitude, &g.reserved11)) {
            r.reserved6 = g.reserved6;
            r.gpsFix = g.gpsFix;
            r.reserved8 = g.reserved8;
            r.latitude = g.latitude;
            r.longitude = g.longitude;
            r.reserved11 = g.reserved11;
        } else {
            r.damaged |= kGroupPosition;
        }
    }
    if (groups.size() > 2) {
        if (ScanGroup(groups[2], "%f,%f,%f,%d,%d,%d,%d,%d,%d%n", 9, &g.accelX, &g.accelY, &g.accelZ, &g.laneDeparture,
                      &g.frontVehicle, &g.pedestrian, &g.reserved18, &g.reserved19, &g.reserved20)) {
            r.accelX = g.accelX;
            r.accelY = g.accelY;
            r.accelZ = g.accelZ;
            r.laneDeparture = g.laneDeparture;
            r.frontVehicle = g.frontVehicle;
            r.pedestrian = g.pedestrian;
            r.reserved18 = g.reserved18;
            r.reserved19 = g.reserved19;
            r.reserved20 = g.reserved20;
        } else {
            r.damaged |= kGroupMotion;
        }
    }
    if (groups.size() > 3) {
        if (ScanGroup(groups[3], "%d.%d.%d,%d,%d,%d,%d,%d%n", 8, &g.fwMajor, &g.fwMinor, &g.fwPatch, &g.deviceCode,
                      &g.speedUnit, &g.reserved26, &g.signState, &g.signSpeed)) {
            r.fwMajor = g.fwMajor;
            r.fwMinor = g.fwMinor;
            r.fwPatch = g.fwPatch;
            r.deviceCode = g.deviceCode;
            r.speedUnit = g.speedUnit;
            r.reserved26 = g.reserved26;
            r.signState = g.signState;
            r.signSpeed = g.signSpeed;
        } else {
            r.damaged |= kGroupDevice;
        }
    }
}

}  // namespace

bool ParseTelemetryRecord(const char* text, TelemetryRecord& record)
{
    record = TelemetryRecord{};
    if (!text || !*text)
        return false;
    ReadGroups(text, record, 4);
    return record.speed >= 0 && record.rpm >= 0;
}

bool ParseTelemetryPosition(const char* text, TelemetryRecord& record)
{
    record = TelemetryRecord{};
    if (!text || !*text)
        return false;
    ReadGroups(text, record, 3);
    return true;
}

bool HasFix(const TelemetryRecord& record)
{
    return !(record.damaged & kGroupPosition) && record.gpsFix > 1;
}

std::string FormatFirmwareVersion(std::int32_t major, std::int32_t minor, std::int32_t patch)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%02d", major, minor, patch);
    return buffer;
}
