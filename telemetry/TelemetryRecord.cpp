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
    if (groups.size() > 1 && Blank(groups.back().c_str()))
        groups.pop_back();
    return groups;
}

// Scans one group with `pattern` (ending in "%n"); true when all `fields` were read and only
// blanks follow.
template <typename... Fields>
bool ScanGroup(const std::string& group, const char* pattern, int fields, Fields*... out)
{
    int used = -1;
    const int read = std::sscanf(group.c_str(), pattern, out..., &used);
    return read == fields && used >= 0 && Blank(group.c_str() + used);
}

// Scans group `index` straight into the record's `fields`; a damaged group is marked and gets
// its starting values back.
template <typename... Types>
void ReadGroup(const std::vector<std::string>& groups, std::size_t index, const char* pattern, TelemetryGroup group,
               TelemetryRecord& r, Types TelemetryRecord::*... fields)
{
    if (index >= groups.size() || ScanGroup(groups[index], pattern, sizeof...(fields), &(r.*fields)...))
        return;
    r.damaged |= group;
    const TelemetryRecord start;
    ((r.*fields = start.*fields), ...);
}

void ReadGroups(const char* text, TelemetryRecord& r, int count)
{
    std::vector<std::string> groups = SplitGroups(text);
    groups.resize(std::min<std::size_t>(groups.size(), count));
    using R = TelemetryRecord;
    // Group 1 keeps what it read before any damage: the record's acceptance rests on it.
    if (!ScanGroup(groups[0], "%d,%d,%d,%d,%d%n", 5, &r.speed, &r.rpm, &r.leftSignal, &r.rightSignal, &r.brake))
        r.damaged |= kGroupVehicle;
    ReadGroup(groups, 1, "%d,%d,%d,%lf,%lf,%d%n", kGroupPosition, r, &R::reserved6, &R::gpsFix, &R::reserved8,
              &R::latitude, &R::longitude, &R::reserved11);
    ReadGroup(groups, 2, "%f,%f,%f,%d,%d,%d,%d,%d,%d%n", kGroupMotion, r, &R::accelX, &R::accelY, &R::accelZ,
              &R::laneDeparture, &R::frontVehicle, &R::pedestrian, &R::reserved18, &R::reserved19, &R::reserved20);
    ReadGroup(groups, 3, "%d.%d.%d,%d,%d,%d,%d,%d%n", kGroupDevice, r, &R::fwMajor, &R::fwMinor, &R::fwPatch,
              &R::deviceCode, &R::speedUnit, &R::reserved26, &R::signState, &R::signSpeed);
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
