#pragma once

// What the loader and a bootloader agree on: the bootload request sent to the running firmware,
// the bootloader commands and the request record of the bootloader library. The simulator
// includes this header too, so both sides use the same values.

#include <array>
#include <cstddef>
#include <cstdint>

namespace mx::boot {

// The request code (byte 0) of the bootload request that the actuators' firmware answers, and the
// one used when no device is named.
inline constexpr int16_t kBootloadRequestCode = 23;

// Bytes 1-3 of the bootload request; the firmware obeys the request only when they match.
inline constexpr std::array<uint8_t, 3> kBootloadGuard = {0xA5, 0x5A, 0xC3};

// The bootload request is built in a zero-filled buffer of this size; its first
// request-length bytes are sent.
inline constexpr size_t kBootloadBufferSize = 51;
inline constexpr size_t kGuardOffset = 1;
inline constexpr size_t kVersionHighOffset = 4;
inline constexpr size_t kVersionLowOffset = 5;
inline constexpr size_t kProductCodeOffset = 6;
inline constexpr size_t kLoaderVersionOffset = 7;

// A reply of this many bytes or more to the bootload request is a refusal.
inline constexpr int kRefusalMinimum = 4;
inline constexpr int kRefusalLength = 8;

// Bootloader commands (first byte of a request).
inline constexpr uint8_t kReadProgram = 1;
inline constexpr uint8_t kWriteProgram = 2;
inline constexpr uint8_t kEraseProgram = 3;
inline constexpr uint8_t kWriteEeprom = 5;
inline constexpr uint8_t kReadByte = 6;
inline constexpr uint8_t kWriteConfig = 7;

// Five-byte request head: command, data length, address low, high, upper.
inline constexpr size_t kHeadLength = 5;

inline constexpr uint32_t kChipIdAddress = 0x3FFFFE;
// High byte of the application's first instruction word; 0xEF there is a GOTO.
inline constexpr uint32_t kResetVectorHigh = 0x000201;
inline constexpr uint8_t kGotoOpcode = 0xEF;
inline constexpr uint32_t kApplicationStart = 0x000200;

// Run-mode byte in data EEPROM: where it lives and what it says.
inline constexpr uint32_t kRunModeAddress = 0xFF;
inline constexpr uint32_t kOldRunModeAddress = 0x7FFF;
inline constexpr uint8_t kRunProgrammed = 0x00;
inline constexpr uint8_t kRunConfigOnly = 0x55;
inline constexpr uint8_t kStayInBootloader = 0xFF;

inline constexpr uint8_t kEndMarkerByte = 0x55;

}  // namespace mx::boot

// The request record handed by address to ReadPIC and WritePIC (12 bytes, little-endian).
#pragma pack(push, 1)
struct BootRequest {
    uint8_t command;
    uint8_t dataLength;
    uint8_t reserved[2];
    uint32_t address;
    uint8_t bytesPerBlock;
    uint8_t bytesPerAddress;
    uint16_t retries;
};
#pragma pack(pop)
static_assert(sizeof(BootRequest) == 12, "BootRequest is the 12-byte record of PICBOOT_M");
