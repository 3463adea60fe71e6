// The parts of a telemetry text that are read, and found damaged, as a whole. A comma-separated
// text has four groups (separated by "/"); the JSON text has matching sections. A damaged group
// (present but with the wrong number of fields, or a value that is not a number of its kind)
// tells nothing: consumers use none of its values, so nothing is reported as zero that the text
// did not say.
#pragma once

#include <cstdint>

enum TelemetryGroup : std::uint8_t {
    kGroupVehicle = 1u << 0,   // speed, engine speed, signals, brake; JSON: the top-level keys
    kGroupPosition = 1u << 1,  // GPS fix and position; JSON: "GPS"
    kGroupMotion = 1u << 2,    // acceleration and the device's warnings; JSON: "GSENSOR"
    kGroupDevice = 1u << 3,    // firmware, device code, speed unit, speed-limit sign
    kGroupDriver = 1u << 4,    // JSON only: "ALGO", the driver states
};
