#pragma once

#include <cstdint>
#include <optional>

#include "device/Memory.h"
#include "protocol/Commands.h"

namespace mx {

// The commands that are not memory accesses, each one exchange with the selected actuator and
// its failure box. They return whether a reply came (and nothing is sent for a parameter
// outside its range).

// Calibration mode: entering (the LED blinks red and green) and leaving. Leaving gives the
// reply byte, 1 when the actuator took the exit.
bool EnterCalibrationMode(Memory& memory);
std::optional<uint8_t> LeaveCalibrationMode(Memory& memory);
// The static travel in tops, 0 to 65534 each.
bool SendTravel(Memory& memory, int lowTops, int highTops);
// The present position as the high (20 mA side) or the low calibration point, 4 to 20 mA.
bool RecordPoint(Memory& memory, bool high, int milliamps);
bool RunMotor(Memory& memory, MotorDirection direction);
bool StartSelfTest(Memory& memory);
// Override on (mode 1) at a set-point of 0 to 100 percent, or off (mode 0).
bool EnvoieForcage(Memory& memory, int mode, int consigne);

}  // namespace mx
