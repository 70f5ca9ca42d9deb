#include "calibration/Range.h"

#include <cstdint>
#include <limits>

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "device/Requests.h"
#include "device/Writes.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx {

using param::Id;

int64_t StoredRangeValue(double value, int unit, int column) {
    return RoundHalfEven(value * StorageScale(unit, column));
}

bool RangeValueFits(double value, int unit, int column) {
    const int64_t stored = StoredRangeValue(value, unit, column);
    return stored >= std::numeric_limits<int16_t>::min() &&
           stored <= std::numeric_limits<int16_t>::max();
}

bool WriteRangeBlock(Memory& memory, const RangeValues& range) {
    const auto stored = [&](const std::array<double, 2>& values, int column) {
        return StoredRangeValue(values[column], range.unit, column);
    };
    return WriteStored(memory, Id::HighValueRight, stored(range.high, kRightColumn)) &&
           WriteStored(memory, Id::HighValueLeft, stored(range.high, kLeftColumn)) &&
           WriteStored(memory, Id::LowValueRight, stored(range.low, kRightColumn)) &&
           WriteStored(memory, Id::LowValueLeft, stored(range.low, kLeftColumn)) &&
           WriteStored(memory, Id::UnitPair, range.unit) &&
           WriteStored(memory, Id::RangeLayoutMark, address::kRangeLayoutWritten);
}

bool WriteCalibrationDate(Memory& memory, const LocalDateTime& when) {
    return WriteBytes(memory, address::kCalibrationDate, EntierVersOctets(DateVersSecondes(when)));
}

CalibrationExit LeaveCalibration(Memory& memory, const LocalDateTime& now) {
    if (!WriteCalibrationDate(memory, now)) {
        return CalibrationExit::NoAnswer;
    }
    const std::optional<uint8_t> reply = LeaveCalibrationMode(memory);
    if (!reply) {
        return CalibrationExit::NoAnswer;
    }
    return *reply == 1 ? CalibrationExit::Left : CalibrationExit::Refused;
}

bool StoreRangeSettings(Memory& memory, const RangeValues& range,
                        const ConfigurationValues& configuration) {
    return WriteRangeBlock(memory, range) && WriteTimesAndDeadBand(memory, configuration);
}

}  // namespace mx
