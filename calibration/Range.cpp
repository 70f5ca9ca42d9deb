#include "calibration/Range.h"

#include <cstdint>
#include <limits>

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "device/Writes.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx {

using param::Id;

long StoredRangeValue(double value, int unit, int column) {
    return RoundHalfEven(value * StorageScale(unit, column));
}

bool RangeValueFits(double value, int unit, int column) {
    const long stored = StoredRangeValue(value, unit, column);
    return stored >= std::numeric_limits<int16_t>::min() &&
           stored <= std::numeric_limits<int16_t>::max();
}

WriteResult WriteRangeBlock(Memory& memory, const RangeValues& range) {
    const auto stored = [&](const std::array<double, 2>& values, int column) {
        return StoredRangeValue(values[column], range.unit, column);
    };
    // The first byte tells whether the actuator still answers; nothing more goes if not.
    const param::Parameter& highRight = param::Of(Id::HighValueRight);
    const ByteArray first = param::BytesOf(highRight, stored(range.high, kRightColumn));
    if (!WriteBytes(memory, highRight.address, {first[0]}, true)) {
        return WriteResult::NotStarted;
    }
    bool ok = WriteBytes(memory, highRight.address + 1, {first[1]}, false);
    ok = WriteStored(memory, Id::HighValueLeft, stored(range.high, kLeftColumn)) && ok;
    ok = WriteStored(memory, Id::LowValueRight, stored(range.low, kRightColumn)) && ok;
    ok = WriteStored(memory, Id::LowValueLeft, stored(range.low, kLeftColumn)) && ok;
    ok = WriteStored(memory, Id::UnitPair, range.unit) && ok;
    ok = WriteStored(memory, Id::RangeLayoutMark, address::kRangeLayoutWritten) && ok;
    return ok ? WriteResult::Written : WriteResult::Failed;
}

bool WriteCalibrationDate(Memory& memory, const LocalDateTime& when) {
    return WriteBytes(memory, address::kCalibrationDate, EntierVersOctets(DateVersSecondes(when)),
                      true);
}

}  // namespace mx
