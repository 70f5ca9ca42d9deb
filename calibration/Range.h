#pragma once

#include <array>

#include "calibration/Configuration.h"

#include "device/Memory.h"
#include "device/UnitPairs.h"
#include "device/Writes.h"
#include "platform/Services.h"

namespace mx {

// The 4-20 mA range as the Set Range tab gives it: the values at 4 mA and at 20 mA in both
// columns of a unit pair (index 0 the right column, 1 the left).
struct RangeValues {
    int unit = kPsiBar;
    std::array<double, 2> low{};
    std::array<double, 2> high{};
};

// The integer the actuator keeps for a range value: value x the column's storage scale, halves
// to even.
int64_t StoredRangeValue(double value, int unit, int column);
// True when that integer fits the actuator's signed 16-bit word (400 bar would read back
// negative).
bool RangeValueFits(double value, int unit, int column);

// Writes the range block: 20 mA right (74, 75), 20 mA left (79, 80), 4 mA right (72, 73), 4 mA
// left (77, 78), the unit (76) and the layout mark 214 (81), nothing more after a failed byte.
// True when every byte went.
bool WriteRangeBlock(Memory& memory, const RangeValues& range);

// Writes `when` as the date of the calibration (68 to 71), stopping at the first failed byte;
// false then.
bool WriteCalibrationDate(Memory& memory, const LocalDateTime& when);

// How leaving calibration mode ended.
enum class CalibrationExit {
    NoAnswer,  // the date or the leave command did not go through: the actuator may still be in
               // calibration mode
    Refused,   // the actuator answered the leave command with something else than 1
    Left,      // it took the exit
};
// The exit of every calibration, saved or cancelled: the date of the exit (68 to 71), then the
// leave command.
CalibrationExit LeaveCalibration(Memory& memory, const LocalDateTime& now);

// What an acknowledged exit that saves writes: the range block, then the on-time, the off-time
// and the dead band, nothing more after a failed byte. True when every byte went.
bool StoreRangeSettings(Memory& memory, const RangeValues& range,
                        const ConfigurationValues& configuration);

}  // namespace mx
