/*
 * Parses the driver-monitoring camera's JSON telemetry with Boost.JSON into a DriverMonitorRecord,
 * one section at a time. ReadSection reads each section into a scratch copy and commits it only
 * when every present key had the right kind. A damaged section therefore leaves all its members at
 * their starting values and only sets its group bit. Child marks damage when a section's key holds
 * a non-object, and the typed readers mark damage for mismatched values. Acceleration is scaled to
 * g after all sections are read. The position-only parser reuses the same GPS reader.
 */
#include "DriverMonitorRecord.h"

#include <boost/json.hpp>

namespace json = boost::json;

namespace {

// Parses without exceptions; null on any syntax error or a non-object.
const json::object* ParseObject(const char* text, json::value& storage)
{
    // Null and empty texts are refused before parsing, which gives the parsers their false return.
    if (!text || !*text)
        return nullptr;
    json::error_code ec;
    // `storage` owns the parsed tree and the returned pointer points into it, so the caller's
    // `storage` must outlive every use of the object.
    storage = json::parse(text, ec);
    if (ec)
        return nullptr;
    return storage.if_object();
}

// The section's object: null when absent; null and `damaged` marked with `group` when the key
// holds something else.
const json::object* Child(const json::object& parent, const char* key, std::uint8_t group, std::uint8_t& damaged)
{
    const json::value* v = parent.if_contains(key);
    if (!v)
        return nullptr;
    // A non-object yields null either way, so the caller skips the whole section after marking it.
    if (!v->is_object())
        damaged |= group;
    return v->if_object();
}

// Each reader leaves `out` alone when the key is absent, and marks the key's group damaged
// when it holds a value of another kind.
void ReadString(const json::object& o, const char* key, std::string& out, bool& damaged)
{
    if (const json::value* v = o.if_contains(key)) {
        if (const json::string* s = v->if_string())
            out.assign(s->data(), s->size());
        else
            damaged = true;
    }
}

// Integral numbers only; the value keeps its low 32 bits.
void ReadInt(const json::object& o, const char* key, std::int32_t& out, bool& damaged)
{
    const json::value* v = o.if_contains(key);
    if (!v)
        return;
    if (const std::int64_t* i = v->if_int64())
        out = static_cast<std::int32_t>(*i);
    else if (const std::uint64_t* u = v->if_uint64())
        out = static_cast<std::int32_t>(*u);
    else
        damaged = true;
}

void ReadReal(const json::object& o, const char* key, double& out, bool& damaged)
{
    const json::value* v = o.if_contains(key);
    if (!v)
        return;
    // Integers are accepted too, so "LA": 37 reads as 37.0.
    if (const double* d = v->if_double())
        out = *d;
    else if (const std::int64_t* i = v->if_int64())
        out = static_cast<double>(*i);
    else if (const std::uint64_t* u = v->if_uint64())
        out = static_cast<double>(*u);
    else
        damaged = true;
}

// Reads one section into a scratch copy and keeps it only when nothing in it was damaged.
template <typename Read>
void ReadSection(DriverMonitorRecord& r, std::uint8_t group, Read read)
{
    // The copy starts from the whole record, so a successful commit keeps everything earlier
    // sections read.
    DriverMonitorRecord scratch = r;
    bool damaged = false;
    read(scratch, damaged);
    if (damaged) {
        r.damaged |= group;
        return;
    }
    scratch.damaged = r.damaged;
    r = std::move(scratch);
}

void ReadGps(const json::object& top, DriverMonitorRecord& r)
{
    if (const json::object* gps = Child(top, "GPS", kGroupPosition, r.damaged)) {
        ReadSection(r, kGroupPosition, [&](DriverMonitorRecord& s, bool& bad) {
            ReadInt(*gps, "FIX", s.gpsFix, bad);
            ReadReal(*gps, "LA", s.latitude, bad);
            ReadReal(*gps, "LO", s.longitude, bad);
        });
    }
}

}  // namespace

bool IsDriverMonitorText(const char* text) { return text && text[0] == '{'; }

bool ParseDriverMonitorRecord(const char* text, DriverMonitorRecord& record)
{
    // The reset comes first, so a false return leaves a default record with nothing left over from
    // an earlier parse.
    record = DriverMonitorRecord{};
    json::value storage;
    const json::object* top = ParseObject(text, storage);
    if (!top)
        return false;
    DriverMonitorRecord& r = record;
    // The top-level keys form one section. A single wrong kind, such as "SPEED": "12", also
    // discards MODEL, VERSION and the other four.
    ReadSection(r, kGroupVehicle, [&](DriverMonitorRecord& s, bool& bad) {
        ReadString(*top, "MODEL", s.model, bad);
        ReadString(*top, "VERSION", s.version, bad);
        ReadInt(*top, "SERIAL", s.serial, bad);
        ReadInt(*top, "SPEEDUNIT", s.speedUnit, bad);
        ReadInt(*top, "SPEEDSOURCE", s.speedSource, bad);
        ReadInt(*top, "SPEED", s.speed, bad);
    });
    if (const json::object* g = Child(*top, "GSENSOR", kGroupMotion, r.damaged)) {
        ReadSection(r, kGroupMotion, [&](DriverMonitorRecord& s, bool& bad) {
            ReadReal(*g, "X", s.accelX, bad);
            ReadReal(*g, "Y", s.accelY, bad);
            ReadReal(*g, "Z", s.accelZ, bad);
        });
    }
    ReadGps(*top, r);
    if (const json::object* a = Child(*top, "ALGO", kGroupDriver, r.damaged)) {
        ReadSection(r, kGroupDriver, [&](DriverMonitorRecord& s, bool& bad) {
            ReadInt(*a, "PSR", s.psr, bad);
            ReadInt(*a, "PFID", s.pfid, bad);
            ReadInt(*a, "YAW", s.yaw, bad);
            ReadInt(*a, "PITCH", s.pitch, bad);
            ReadInt(*a, "LEYE", s.leftEye, bad);
            ReadInt(*a, "REYE", s.rightEye, bad);
            ReadInt(*a, "MOUTH", s.mouth, bad);
        });
    }
    // 5000 raw units are 1 g.
    r.accelX /= 5000.0;
    r.accelY /= 5000.0;
    r.accelZ /= 5000.0;
    return true;
}

bool HasFix(const DriverMonitorRecord& record)
{
    // Any nonzero fix counts, whatever its value.
    return !(record.damaged & kGroupPosition) && record.gpsFix != 0;
}

bool ParseDriverMonitorPosition(const char* text, DriverMonitorRecord& record)
{
    record = DriverMonitorRecord{};
    json::value storage;
    const json::object* top = ParseObject(text, storage);
    if (!top)
        return false;
    // Only GPS is read, so every other member keeps its default and only kGroupPosition can be set
    // in `damaged`.
    ReadGps(*top, record);
    return true;
}
