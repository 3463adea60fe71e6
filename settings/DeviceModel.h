// The camera models the viewer knows. Header only: the cores that lay out a card's folders by
// model (recordings, export, index) need the names, not the viewer's settings.
#pragma once

#include <cstdint>

enum DeviceModel : std::int32_t {
    VRAN3 = 1,   // forward driver-assistance camera, shown as "VRAN-3"
    VRAN2X = 2,  // forward driver-assistance camera, shown as "VRAN-2X"
    KOTR4 = 3,   // driver-monitoring camera
};

// Config.ini's name of a model: "VRAN3", "VRAN2X", "KOTR4"; "VRAN3" for any value outside the
// enumeration.
inline const char* DeviceModelName(std::int32_t model)
{
    switch (model) {
    case VRAN2X:
        return "VRAN2X";
    case KOTR4:
        return "KOTR4";
    default:
        return "VRAN3";
    }
}

// The family a model belongs to: the two forward cameras share one, the driver-monitoring
// camera has its own.
inline bool SameFamily(DeviceModel a, DeviceModel b)
{
    return (a == KOTR4) == (b == KOTR4);
}
