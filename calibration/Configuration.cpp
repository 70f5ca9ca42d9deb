#include "calibration/Configuration.h"

#include "device/Parameters.h"
#include "device/Writes.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx {

using param::Id;

namespace {

// True when the value was written or, not being valid, was told and left alone.
bool WriteMaxCurrent(Memory& memory, Dialogs& dialogs, const Translate& translate,
                     const std::optional<double>& milliamps) {
    const auto counts =
        milliamps ? param::StoredFor(param::Of(Id::MaxCurrent), *milliamps) : std::nullopt;
    if (!counts) {
        dialogs.showMessage(translate("Le Courant Max n'est pas valide"), "", BoxButtons::Ok,
                            BoxIcon::Error);
        return true;
    }
    return WriteStored(memory, Id::MaxCurrent, *counts);
}

}  // namespace

WriteResult WriteConfiguration(Memory& memory, Dialogs& dialogs, const Translate& translate,
                               const ConfigurationValues& values) {
    const Reading<uint8_t> byte23 = memory.readByte(address::kActuatorByte23);
    if (!byte23.value) {
        return WriteResult::NotStarted;
    }
    const bool written = WriteMaxCurrent(memory, dialogs, translate, values.maxCurrent) &&
                         WriteBytes(memory, address::kActuatorByte23, {*byte23.value}) &&
                         WriteTimesAndDeadBand(memory, values);
    return written ? WriteResult::Written : WriteResult::Failed;
}

bool WriteTimesAndDeadBand(Memory& memory, const ConfigurationValues& values) {
    // Rounded before the split, so that 255.5 s is stored as 256 and not as 0.
    return WriteStored(memory, Id::ActionTime, RoundHalfEven(values.actionTime)) &&
           WriteStored(memory, Id::RestTime, RoundHalfEven(values.restTime)) &&
           (!values.deadBand || WriteStored(memory, Id::DeadBand, RoundHalfEven(*values.deadBand)));
}

}  // namespace mx
