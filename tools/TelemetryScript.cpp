/*
 * Computes a scripted drive's state at any drive time and renders it as the two telemetry text
 * forms. DriveAt first removes stop time with MovingTime, integrates the sinusoidal speed over the
 * remaining moving time with MetresAfter, and places that distance on the route back and forth. It
 * then sets signals, warnings and driver states from the time within the 20-second cycle.
 * ScriptedText picks the moment for one tenth of a second and formats it, and both formatters pad
 * to 80 bytes with PadText. Nothing is kept between calls, and the route length is recomputed on
 * every placement.
 */
#include "TelemetryScript.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>

namespace recgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Length in seconds of the repeating cycle that DriveAt reduces every time to.
constexpr double kCycle = 20.0;
constexpr double kGravity = 9.81;

// A road through central Seoul, from Gwanghwamun south along Sejong-daero past City Hall
// and Seoul Station onto Hangang-daero. The vehicle drives it back and forth.
using LatLon = RoutePoint;
const std::vector<LatLon> kSeoulRoute = {
    {37.5759200, 126.9768800},
    {37.5703100, 126.9767900},
    {37.5665400, 126.9779800},
    {37.5631000, 126.9767300},
    {37.5600600, 126.9751500},
    {37.5547100, 126.9707400},
    {37.5445800, 126.9724600},
    {37.5346100, 126.9700300},
};

// Flat-earth approximation: a degree of latitude is a fixed distance, and a degree of longitude
// shrinks with cos(latitude), about 88,200 m at 37.57°.
constexpr double kMetresPerDegreeLat = 111320.0;

double MetresPerDegreeLon(double lat) { return kMetresPerDegreeLat * std::cos(lat * kPi / 180.0); }

// Uses the start point's latitude for the longitude scale, which is close enough over segments a
// few hundred metres long.
double SegmentLength(const LatLon& a, const LatLon& b) {
    const double dy = (b.latitude - a.latitude) * kMetresPerDegreeLat;
    const double dx = (b.longitude - a.longitude) * MetresPerDegreeLon(a.latitude);
    return std::hypot(dx, dy);
}

double RouteLength(const std::vector<LatLon>& route) {
    double total = 0;
    for (std::size_t i = 1; i < route.size(); ++i) total += SegmentLength(route[i - 1], route[i]);
    return total;
}

// Position and heading (degrees clockwise from north) after `metres` along the route,
// turning round at either end.
void PlaceOnRoute(const std::vector<LatLon>& route, double metres, DriveState& state) {
    const double length = RouteLength(route);
    // A round trip is 2 × length; the second half is folded back and driven in reverse. With a
    // 5000 m route, 7000 m becomes 3000 m heading back.
    double along = std::fmod(metres, 2 * length);
    bool back = false;
    if (along > length) {
        along = 2 * length - along;
        back = true;
    }
    for (std::size_t i = 1; i < route.size(); ++i) {
        const LatLon& a = route[i - 1];
        const LatLon& b = route[i];
        const double segment = SegmentLength(a, b);
        // The last segment takes any remainder, with f clamped to 1, so rounding never leaves the
        // state unset. A zero-length segment gives f 0.
        if (along <= segment || i + 1 == route.size()) {
            const double f = segment > 0 ? std::fmin(along / segment, 1.0) : 0.0;
            state.latitude = a.latitude + (b.latitude - a.latitude) * f;
            state.longitude = a.longitude + (b.longitude - a.longitude) * f;
            const double dy = (b.latitude - a.latitude) * kMetresPerDegreeLat;
            const double dx = (b.longitude - a.longitude) * MetresPerDegreeLon(a.latitude);
            // atan2(dx, dy) measures from north towards east, so due east is 90. Driving back adds
            // 180 before wrapping.
            double heading = std::atan2(dx, dy) * 180.0 / kPi;
            if (back) heading += 180.0;
            // The trailing % 360 is needed because lround can turn 359.6 into 360.
            state.heading = static_cast<int>(std::lround(std::fmod(heading + 360.0, 360.0))) % 360;
            return;
        }
        along -= segment;
    }
}

// The JSON form's "FIX" is 0 without a fix (the comma-separated form counts fix levels).
int JsonFix(int gpsFix) { return gpsFix > 1 ? 1 : 0; }

// Half-open window, so adjacent windows such as [2, 6) and [6, 8) never both match.
bool In(double c, double from, double to) { return c >= from && c < to; }

// Turn signals blink 0.4 s on, 0.4 s off.
int Blink(double c, double from) { return static_cast<int>(std::floor((c - from) / 0.4)) % 2 == 0 ? 1 : 0; }

// The time the vehicle has been moving by drive time `t` (stops left out), and the stop `t`
// falls in, if any.
double MovingTime(const TelemetryScript& script, double t, const ScriptStop** halted) {
    // Stops must be in time order: the loop stops at the first stop not yet reached. A stop at 10
    // s lasting 3 s gives 10 moving seconds at t = 11 (halted) and 12 at t = 15.
    double moving = t;
    *halted = nullptr;
    for (const ScriptStop& stop : script.stops) {
        if (t < stop.at) break;
        moving -= std::fmin(t - stop.at, stop.seconds);
        if (t < stop.at + stop.seconds) *halted = &stop;
    }
    return moving;
}

// The speed's angular frequency, per second of moving time.
double SpeedW(const TelemetryScript& script) { return 2 * kPi / script.speedPeriod; }

// Distance: the integral of the speed over the moving time, in metres.
double MetresAfter(const TelemetryScript& script, double moving) {
    const double w = SpeedW(script);
    // Integral of cruise + swing·sin(w·m) over moving time, in km/h·s, then divided by 3.6 to give
    // metres. With the defaults and m = 5: (250 + 63.66) / 3.6 ≈ 87.1 m.
    return (script.cruiseKmh * moving - script.swingKmh / w * (std::cos(w * moving) - 1.0)) / 3.6;
}

}  // namespace

double ScriptedMetres(const TelemetryScript& script, double seconds) {
    // The halting stop is not needed here, only the moving time.
    const ScriptStop* halted;
    return MetresAfter(script, MovingTime(script, seconds, &halted));
}

DriveState DriveAt(const TelemetryScript& script, double t) {
    DriveState s;
    // The second fmod wraps negative times into [0, 20): t = -3 gives 17.
    const double c = std::fmod(std::fmod(t, kCycle) + kCycle, kCycle);
    const ScriptStop* halted;
    const double m = MovingTime(script, t, &halted);

    const double w = SpeedW(script);
    // While halted, speed and its rate are zero. Moving time freezes during the stop, so the sine
    // resumes where it left off.
    const double kmh = halted ? 0.0 : script.cruiseKmh + script.swingKmh * std::sin(w * m);
    const double dkmh = halted ? 0.0 : script.swingKmh * w * std::cos(w * m);  // km/h per second
    // Warnings appear only in cycles whose index is a multiple of warningCycles; std::max keeps a
    // 0 or negative setting from dividing by zero.
    const bool warnings = static_cast<int64_t>(std::floor(t / kCycle)) % std::max(script.warningCycles, 1) == 0;
    s.speed = static_cast<int>(std::lround(script.speedUnit == 0 ? kmh : kmh / 1.609344));
    s.rpm = static_cast<int>(std::lround(650.0 + 30.0 * kmh));
    // With the defaults the steepest deceleration is 20 × 2π/20 ≈ 6.3 km/h per second, so the
    // brake lights only near the fastest slowing, or throughout a stop.
    s.brake = dkmh < -5.0 || halted ? 1 : 0;
    if (In(c, 2, 5)) s.leftSignal = Blink(c, 2);
    if (In(c, 13, 16)) s.rightSignal = Blink(c, 13);

    // Distance comes from moving time, so the position holds still during a stop.
    PlaceOnRoute(script.route.empty() ? kSeoulRoute : script.route, MetresAfter(script, m), s);
    s.gpsFix = In(c, 19.5, 20) ? 1 : 3;
    s.satellites = s.gpsFix > 1 ? 9 : 2;

    // km/h per second divided by 3.6 gives m/s², and dividing by gravity gives g. The default peak
    // is about 0.18 g.
    s.accelX = dkmh / 3.6 / kGravity;
    // These fixed jolts override the derived value in a stop's first and last half second.
    if (halted && t < halted->at + 0.5) s.accelX = halted->harsh ? -0.5 : -0.25;
    else if (halted && t >= halted->at + halted->seconds - 0.5) s.accelX = halted->harsh ? 0.45 : 0.2;
    s.accelY = 0.12 * std::sin(2 * kPi * t / 7.0) + (warnings && (In(c, 6, 7) || In(c, 17, 18)) ? 0.08 : 0.0);
    s.accelZ = 0.96 + 0.03 * std::sin(2 * kPi * t / 0.9);
    // An impact window overrides the vertical value for 0.2 s.
    for (double impact : script.impacts)
        if (In(t, impact, impact + 0.2)) s.accelZ = 2.6;

    if (warnings && In(c, 6, 7)) s.laneDeparture = 1;
    if (warnings && In(c, 17, 18)) s.laneDeparture = 2;

    // The red states 3, 1 and 2 appear only in warning cycles; other cycles show orange (4)
    // instead.
    if (In(c, 2, 6) || In(c, 11, 15)) s.frontVehicle = 5;
    else if (In(c, 6, 8)) s.frontVehicle = 4;
    else if (In(c, 8, 9)) s.frontVehicle = warnings ? 3 : 4;
    else if (In(c, 9, 10)) s.frontVehicle = warnings ? 1 : 4;
    else if (In(c, 10, 11)) s.frontVehicle = warnings ? 2 : 4;

    if (warnings && In(c, 3, 4.5)) s.pedestrian = 1;
    if (warnings && In(c, 4.5, 5.5)) s.pedestrian = 3;

    if (In(c, 1, 5)) { s.signState = 0; s.signSpeed = 80; }
    else if (In(c, 5, 9)) { s.signState = 1; s.signSpeed = 60; }
    else if (In(c, 12, 16)) { s.signState = 0; s.signSpeed = 50; }

    // The empty first branch leaves pfid at 0 outside warning cycles; otherwise the first matching
    // window wins.
    if (!warnings) {
    } else if (In(c, 1, 3)) s.pfid = 0x20;
    else if (In(c, 3, 4)) s.pfid = 0x40;
    else if (In(c, 5, 6.5)) s.pfid = 0x4;
    else if (In(c, 6.5, 7.5)) s.pfid = 0x8;
    else if (In(c, 8.5, 9.5)) s.pfid = 0x400;
    else if (In(c, 10, 11)) s.pfid = 0x440;
    else if (In(c, 18.5, 19)) s.pfid = 0x1;
    if (warnings && In(c, 12, 14)) s.psr = 0x2;
    if (warnings && In(c, 15, 17)) s.psr = 0x4;
    // Drowsiness bits 0x20 or 0x40 close both eyes; yawning 0x400 opens the mouth. Both 0x440
    // windows set the two.
    if (s.pfid & 0x60) s.leftEye = s.rightEye = 0;
    if (s.pfid & 0x400) s.mouth = 1;
    s.yaw = static_cast<int>(std::lround(8.0 * std::sin(2 * kPi * t / 6.0) + (s.pfid & 0xC ? 25 : 0)));
    s.pitch = static_cast<int>(std::lround(-3.0 + 4.0 * std::sin(2 * kPi * t / 9.0) + (s.pfid & 0x60 ? -15 : 0)));
    return s;
}

std::string FormatCsvText(const DriveState& s, const TelemetryScript& script) {
    char text[512];
    // The literal zeros fill fields the script does not model.
    std::snprintf(text, sizeof text,
                  "%d,%d,%d,%d,%d/%d,%d,%d,%.7f,%.7f,%d/%.3f,%.3f,%.3f,%d,%d,%d,%d,%d,%d/%d.%d.%d,%d,%d,%d,%d,%d",
                  s.speed, s.rpm, s.leftSignal, s.rightSignal, s.brake,
                  0, s.gpsFix, s.satellites, s.latitude, s.longitude, s.heading,
                  s.accelX, s.accelY, s.accelZ, s.laneDeparture, s.frontVehicle, s.pedestrian, 0, 0, 0,
                  script.firmware[0], script.firmware[1], script.firmware[2], script.deviceCode, script.speedUnit, 0,
                  s.signState, s.signSpeed);
    return PadText(text, 80);
}

std::string FormatJsonText(const DriveState& s, const TelemetryScript& script) {
    // Converts g to raw counts at 5000 per g, so 0.96 g becomes 4800.
    const auto raw = [](double g) { return static_cast<int>(std::lround(g * 5000.0)); };
    char text[1024];
    std::snprintf(text, sizeof text,
                  "{\"MODEL\":\"%s\",\"VERSION\":\"%s\",\"SERIAL\":%d,\"SPEEDUNIT\":%d,\"SPEEDSOURCE\":1,"
                  "\"SPEED\":%d,\"GSENSOR\":{\"X\":%d,\"Y\":%d,\"Z\":%d},"
                  "\"GPS\":{\"FIX\":%d,\"LA\":%.7f,\"LO\":%.7f},"
                  "\"ALGO\":{\"PSR\":%d,\"PFID\":%d,\"YAW\":%d,\"PITCH\":%d,\"LEYE\":%d,\"REYE\":%d,\"MOUTH\":%d}}",
                  script.model.c_str(), script.version.c_str(), script.serial, script.speedUnit, s.speed,
                  raw(s.accelX), raw(s.accelY), raw(s.accelZ), JsonFix(s.gpsFix), s.latitude, s.longitude,
                  s.psr, s.pfid, s.yaw, s.pitch, s.leftEye, s.rightEye, s.mouth);
    return PadText(text, 80);
}

std::string ScriptedText(const TelemetryScript& script, TelemetryForm form, int tenth) {
    if (form == TelemetryForm::None) return {};
    // Floating division: tenth 25 is 2.5 s after startSeconds.
    const DriveState state = DriveAt(script, script.startSeconds + tenth / 10.0);
    return form == TelemetryForm::Csv ? FormatCsvText(state, script) : FormatJsonText(state, script);
}

std::string PadText(std::string text, std::size_t length) {
    // Adds blanks only when the text is too short; a longer text is returned unchanged.
    if (text.size() < length) text.append(length - text.size(), ' ');
    return text;
}

}  // namespace recgen
