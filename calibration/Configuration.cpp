#include "calibration/Configuration.h"

#include "device/Parameters.h"
#include "device/Writes.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx {

using param::Id;

namespace {

// True when the value was written or, not being valid, was told and left alone.
bool WriteMaxCurrent(Memory& memory, Dialogs& dialogs, const std::optional<double>& milliamps) {
    const auto counts =
        milliamps ? param::StoredFor(param::Of(Id::MaxCurrent), *milliamps) : std::nullopt;
    if (!counts) {
        dialogs.showMessage("Le Courant Max n'est pas valide", "", BoxButtons::Ok, BoxIcon::Error);
        return true;
    }
    return WriteStored(memory, Id::MaxCurrent, *counts);
}

}  // namespace

WriteResult WriteConfiguration(Memory& memory, Dialogs& dialogs,
                               const ConfigurationValues& values) {
    const int byte23 = memory.LitEEprom(address::kActuatorByte23);
    if (memory.failed()) {
        return WriteResult::NotStarted;
    }
    bool ok = WriteMaxCurrent(memory, dialogs, values.maxCurrent);
    memory.EcritEEprom(address::kActuatorByte23, byte23);
    ok = !memory.failed() && ok;
    ok = WriteTimesAndDeadBand(memory, values) && ok;
    return ok ? WriteResult::Written : WriteResult::Failed;
}

bool WriteTimesAndDeadBand(Memory& memory, const ConfigurationValues& values) {
    // Rounded before the split, so that 255.5 s is stored as 256 and not as 0.
    bool ok = WriteStored(memory, Id::ActionTime, RoundHalfEven(values.actionTime));
    ok = WriteStored(memory, Id::RestTime, RoundHalfEven(values.restTime)) && ok;
    if (values.deadBand) {
        ok = WriteStored(memory, Id::DeadBand, RoundHalfEven(*values.deadBand)) && ok;
    }
    return ok;
}

}  // namespace mx
