#pragma once

#include <array>
#include <string_view>

namespace mx {

// The five pairs of process units of the 4-20 mA range. Column 1 (left) holds the first unit of
// the pair, column 0 (right) the second; a pair's index is what the actuator stores at 76.
struct UnitPair {
    std::string_view text;                   // as the unit list shows it, "PSI-bar"
    double factor;                           // first unit per second unit
    std::array<std::string_view, 2> format;  // display pattern by column
    std::array<int, 2> storageScale;         // stored integer = value x scale, by column
};

inline constexpr std::array<UnitPair, 5> kUnitPairs{{
    {"GPM-L/s", 15.85, {"0.0", "0"}, {10, 1}},
    {"PSI-bar", 14.5037738, {"0.00", "0.0"}, {100, 10}},
    {"PSI-mhd", 1.42156862, {"0.0", "0.0"}, {10, 10}},
    {"Feet-Meter", 3.28, {"0.00", "0.0"}, {1, 1}},
    {"%-%", 1, {"000.0", "000.0"}, {10, 10}},
}};

inline constexpr int kPsiBar = 1;
inline constexpr int kRightColumn = 0;
inline constexpr int kLeftColumn = 1;
// Range blocks marked below this hold one column only, in tenths.
inline constexpr int kFirstLayoutEnd = 212;
inline constexpr double kFirstLayoutDivisor = 10;

constexpr bool KnownUnit(int unit) {
    return unit >= 0 && unit < static_cast<int>(kUnitPairs.size());
}
constexpr bool KnownColumn(int column) {
    return column == kRightColumn || column == kLeftColumn;
}

// First unit per second unit (1 for an unknown pair).
constexpr double UnitFactor(int unit) {
    return KnownUnit(unit) ? kUnitPairs[unit].factor : 1;
}
// Display pattern of a column of the pair ("0" for an unknown pair).
constexpr std::string_view UnitFormat(int unit, int column) {
    return KnownUnit(unit) && KnownColumn(column) ? kUnitPairs[unit].format[column] : "0";
}
// Multiplier that turns a column's value into the integer kept by the actuator.
constexpr int StorageScale(int unit, int column) {
    return KnownUnit(unit) && KnownColumn(column) ? kUnitPairs[unit].storageScale[column] : 1;
}

// The divisor of a stored range value, as the block's layout mark says it was stored (mark 212
// and up): 212 in tenths, 213 in hundredths, Feet-Meter always whole, 214 and up by the pair.
constexpr int RangeDivisor(int mark, int unit, int column) {
    constexpr int feetMeter = 3;
    if (unit == feetMeter) {
        return 1;
    }
    if (mark == 212) {
        return 10;
    }
    if (mark == 213) {
        return 100;
    }
    return StorageScale(unit, column);
}

}  // namespace mx
