#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Services.h"

namespace mx::trend {

// The values continuous reading gives each tick, in the order of the chart's series and of the
// log's columns.
enum class Series { Position, MotorCurrent, CurrentLimit, SupplyVoltage, OverrideSetPoint };
inline constexpr int kSeriesCount = 5;

struct SeriesInfo {
    const char* caption;  // English, with the unit; also its key in config.xml
    int decimals;         // digits after the point in the log
};

inline constexpr std::array<SeriesInfo, kSeriesCount> kSeries{{
    {"Position (%)", 2},
    {"Motor current (mA)", 0},
    {"Current limit (mA)", 0},
    {"Supply voltage (V)", 2},
    {"Override set point (%)", 0},
}};

inline const SeriesInfo& InfoOf(Series series) {
    return kSeries[static_cast<size_t>(series)];
}

// What one tick read, with the actuator it came from. A value the tick could not read (or, for
// the set point, an override that is off) has none.
struct Sample {
    Timestamp time;
    int32_t deviceId = 0;
    std::optional<int64_t> serialNumber;
    std::array<std::optional<double>, kSeriesCount> values{};

    std::optional<double>& operator[](Series series) { return values[static_cast<size_t>(series)]; }
    const std::optional<double>& operator[](Series series) const {
        return values[static_cast<size_t>(series)];
    }
};

}  // namespace mx::trend
