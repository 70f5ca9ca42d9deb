#include "sim/Motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "protocol/MemoryMap.h"

namespace mx::sim {

namespace {

int32_t Position(const Device& device) {
    return device.internal.s32(address::kPresentPosition);
}

int32_t HighPoint(const Device& device) {
    return device.internal.s32(address::kHighPoint);
}

// The position at which the present drive stops by itself. The motor is run by hand only in
// calibration mode, where the mechanical stops are the only limits.
int32_t DriveLimit(const Device& device) {
    const MotionState& motion = device.ram.motion;
    switch (motion.drive) {
        case Drive::Plus:
            return kMechanicalStop;
        case Drive::Minus:
            return -kMechanicalStop;
        case Drive::Override:
            return motion.target;
        case Drive::Stopped:
            break;
    }
    return Position(device);
}

void AddToStatistic(Device& device, int address, int64_t amount) {
    const int64_t sum = int64_t{device.internal.s32(address)} + amount;
    device.internal.setS32(
        address, static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max())));
}

void BeginMovement(Device& device, int direction, int64_t nowMs) {
    ActuatorRam& ram = device.ram;
    if (direction > 0) {
        ++ram.increases;
    } else {
        ++ram.decreases;
    }
    AddToStatistic(device, address::kMotorCommands, 1);
    ram.motion.movingSinceMs = nowMs;
    ram.motion.pendingCounts = 0;
}

void EndMovement(Device& device, int64_t atMs) {
    MotionState& motion = device.ram.motion;
    if (motion.movingSinceMs < 0) {
        return;
    }
    const int64_t seconds = std::llround((atMs - motion.movingSinceMs) / 1000.0);
    AddToStatistic(device, address::kMotorDuration, seconds);
    motion.movingSinceMs = -1;
    motion.pendingCounts = 0;
}

// +1 towards the high point, -1 towards the low point, 0 when the drive holds still.
int DriveDirection(const Device& device) {
    const MotionState& motion = device.ram.motion;
    switch (motion.drive) {
        case Drive::Plus:
            return 1;
        case Drive::Minus:
            return -1;
        case Drive::Override:
            return (motion.target > Position(device)) - (motion.target < Position(device));
        case Drive::Stopped:
            break;
    }
    return 0;
}

// Counts still to go before the drive stops by itself; 0 or less when it is there.
int64_t RemainingCounts(const Device& device) {
    return DriveDirection(device) * (int64_t{DriveLimit(device)} - Position(device));
}

// Starts the drive now in force when it has somewhere to go.
void StartDrive(Device& device, int64_t nowMs) {
    if (DriveDirection(device) != 0 && RemainingCounts(device) > 0) {
        BeginMovement(device, DriveDirection(device), nowMs);
    }
}

}  // namespace

bool IsMoving(const Device& device) {
    return device.ram.motion.movingSinceMs >= 0;
}

void UpdateMotion(Device& device, int64_t nowMs) {
    MotionState& motion = device.ram.motion;
    const int64_t fromMs = motion.updatedMs;
    motion.updatedMs = std::max(nowMs, fromMs);
    if (!IsMoving(device) || nowMs <= fromMs) {
        return;
    }
    const int32_t position = Position(device);
    const int direction = DriveDirection(device);
    const int64_t remaining = std::max<int64_t>(RemainingCounts(device), 0);
    const double travel = motion.pendingCounts + (nowMs - fromMs) * kCountsPerSecond / 1000.0;
    const auto whole = static_cast<int64_t>(travel);
    if (direction == 0 || whole >= remaining) {
        const auto reachedMs =
            fromMs +
            static_cast<int64_t>(std::ceil(std::max(0.0, remaining - motion.pendingCounts) *
                                           1000.0 / kCountsPerSecond));
        device.internal.setS32(address::kPresentPosition,
                               static_cast<int32_t>(position + direction * remaining));
        EndMovement(device, std::min(reachedMs, nowMs));
        if (motion.drive != Drive::Override) {
            motion.drive = Drive::Stopped;  // end of travel
        }
        return;
    }
    motion.pendingCounts = travel - static_cast<double>(whole);
    device.internal.setS32(address::kPresentPosition,
                           static_cast<int32_t>(position + direction * whole));
}

void RunMotor(Device& device, Drive drive, int64_t nowMs) {
    UpdateMotion(device, nowMs);
    if (drive == device.ram.motion.drive && IsMoving(device)) {
        return;  // already running that way
    }
    EndMovement(device, nowMs);
    device.ram.motion.drive = drive;
    StartDrive(device, nowMs);
}

void DriveToSetPoint(Device& device, int percent, int64_t nowMs) {
    UpdateMotion(device, nowMs);
    EndMovement(device, nowMs);
    const int32_t high = std::max(HighPoint(device), 0);
    const int clamped = std::clamp(percent, 0, 100);
    MotionState& motion = device.ram.motion;
    motion.drive = Drive::Override;
    motion.target = static_cast<int32_t>(std::llround(int64_t{high} * clamped / 100.0));
    StartDrive(device, nowMs);
}

int MotorCurrentMa(const Device& device, int64_t nowMs) {
    if (!IsMoving(device)) {
        return kIdleCurrentMa;
    }
    const double rise =
        std::min(1.0, (nowMs - device.ram.motion.movingSinceMs) / double{kCurrentRiseMs});
    return kIdleCurrentMa +
           static_cast<int>(std::lround(rise * (kRunningCurrentMa - kIdleCurrentMa)));
}

}  // namespace mx::sim
