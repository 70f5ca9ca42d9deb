#pragma once

#include <optional>

#include "device/Memory.h"
#include "device/Writes.h"
#include "platform/Services.h"

namespace mx {

// The operating parameters as the configuration tab gives them to be written.
struct ConfigurationValues {
    std::optional<double> maxCurrent;  // mA; nothing when what was typed is not a number
    double actionTime = 0;             // seconds, already brought into 0..3600
    double restTime = 0;
    std::optional<double> deadBand;  // tops, written as it stands; nothing when not a number
};

// Programs the configuration: reads byte 23 and stops when that fails (NotStarted); writes the
// maximum current (a value that is not valid is told in a box, in French as the actuator's factory
// texts are, and left as it is), byte 23 back unchanged, the times and the dead band.
WriteResult WriteConfiguration(Memory& memory, Dialogs& dialogs, const Translate& translate,
                               const ConfigurationValues& values);

// The on-time (51, 50), the off-time (53, 52) and the dead band (0, 1), as every acknowledged
// calibration exit writes them too. A dead band that is not a number is not written. False when
// a write failed (nothing more was written).
bool WriteTimesAndDeadBand(Memory& memory, const ConfigurationValues& values);

}  // namespace mx
