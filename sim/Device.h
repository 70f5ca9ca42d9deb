#pragma once

#include <array>
#include <cstdint>

#include "sim/Pic18Chip.h"

namespace mx::sim {

// What a device on the bench runs: an MX33 with current firmware, an MX33 older than 2.70 that
// only understands the 12-byte identity frame, or another product of the family.
enum class DeviceKind { Current, Legacy, OtherProduct };

// Which program of the chip is in control. Only the application answers actuator frames.
enum class RunMode { Application, Bootloader };

// The identity reply: 0xF0, major, product code, minor, digit.
struct Identity {
    uint8_t major = 0;
    uint8_t productCode = 0;
    uint8_t minor = 0;
    uint8_t digit = 0;
    bool operator==(const Identity&) const = default;
};

// One of the two non-volatile memories, 256 bytes, multi-byte values little-endian.
struct Eeprom {
    std::array<uint8_t, 256> bytes{};

    uint8_t at(int address) const { return bytes.at(address); }
    void set(int address, uint8_t value) { bytes.at(address) = value; }
    int32_t s32(int address) const;
    void setS32(int address, int32_t value);
    void setS16(int address, int16_t value);
    bool operator==(const Eeprom&) const = default;
};

// Everything about a device that survives a restart of the simulator.
struct StoredDevice {
    int32_t uid = 0;
    DeviceKind kind = DeviceKind::Current;
    Identity identity;
    bool plugged = true;
    Eeprom internal;  // addresses 0-255
    Eeprom external;  // addresses 512-767, stored from offset 0
    Pic18Chip chip;   // what the bootloader reaches
    bool operator==(const StoredDevice&) const = default;
};

enum class Drive { Stopped, Plus, Minus, Override };

// The motor and the position it is bringing up to date.
struct MotionState {
    Drive drive = Drive::Stopped;
    int32_t target = 0;          // override set-point, motor counts
    int64_t updatedMs = 0;       // moment the stored position was last brought up to date
    double pendingCounts = 0;    // fraction of a count carried to the next update
    int64_t movingSinceMs = -1;  // start of the movement in progress; -1 when still
};

// Working state of the running firmware, lost at power-off.
struct ActuatorRam {
    bool calibrating = false;
    int exitsToRefuse = 0;  // leave-calibration commands still to be answered 0
    MotionState motion;
    std::array<int32_t, 10> cpuCounters{};  // working copies of the diagnostic counters
    uint16_t increases = 0;                 // movements in the plus direction since power-on
    uint16_t decreases = 0;
};

struct Device : StoredDevice {
    RunMode mode = RunMode::Application;
    ActuatorRam ram;
    BootSession boot;
    // The cable goes out as the Nth next memory write to the device arrives (0: never).
    int writesBeforeUnplug = 0;

    const StoredDevice& stored() const { return *this; }
};

// A device as it starts when power comes on at `nowMs`: its bootloader starts the application
// when the chip allows it, and stays in control otherwise.
Device PowerOn(StoredDevice stored, int64_t nowMs);

// A digest of everything a device keeps across a restart, program memory by its revision: it
// changes whenever the stored part does, so a change is noticed without keeping a copy.
uint64_t StoredDigest(const StoredDevice& device);

const char* KindName(DeviceKind kind);

}  // namespace mx::sim
