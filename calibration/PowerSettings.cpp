#include "calibration/PowerSettings.h"

#include "device/Writes.h"

namespace mx {

using param::Id;

bool WritePowerSettings(Memory& memory, int64_t high, int64_t low, int64_t delay) {
    return WriteStored(memory, Id::HighVoltage, high) && WriteStored(memory, Id::LowVoltage, low) &&
           WriteStored(memory, Id::HighVoltageDelay, delay);
}

}  // namespace mx
