#pragma once

#include <cstdint>

#include "protocol/MemoryMap.h"
#include "sim/Device.h"

namespace mx::sim {

using address::kCountsPerTurn;
using address::kTopsPerTurn;
constexpr int kCountsPerTop = kCountsPerTurn / kTopsPerTurn;  // 12
// One motor turn a second.
constexpr double kCountsPerSecond = kCountsPerTurn;
// How far the motor can be run by hand, either side of the low point.
constexpr int32_t kMechanicalStop = 150 * kCountsPerTurn;

constexpr int kIdleCurrentMa = 6;
constexpr int kRunningCurrentMa = 185;
constexpr int kCurrentRiseMs = 400;  // time the current takes to reach its running value

// Brings the present position (internal 2-5) and the motor statistics up to `nowMs`.
void UpdateMotion(Device& device, int64_t nowMs);

// Runs the motor by hand (Plus, Minus, calibration mode only) or stops it (Stopped); the
// override is dropped.
void RunMotor(Device& device, Drive drive, int64_t nowMs);

// Drives the position to `percent` (0 to 100) of the travel and holds it there.
void DriveToSetPoint(Device& device, int percent, int64_t nowMs);

bool IsMoving(const Device& device);

// Motor current in mA at `nowMs`, after UpdateMotion.
int MotorCurrentMa(const Device& device, int64_t nowMs);

}  // namespace mx::sim
