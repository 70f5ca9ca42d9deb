#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/Bytes.h"
#include "sim/Device.h"

namespace mx::sim {

constexpr int kSupplyVoltageX91 = 24 * 91;  // 24.0 V
constexpr int kSupplyStatusGood = 2;
constexpr int kCrcErrorCounter = 1;  // diagnostic counter bumped by a frame with a bad CRC

// What the application firmware of `device` answers to one frame written to it at `nowMs`:
// the reply bytes (N data bytes and the CRC, or the 5 bare bytes of the legacy identity), or
// nothing when the device stays silent.
std::optional<ByteArray> AnswerFrame(Device& device, const uint8_t* frame, size_t length,
                                     int64_t nowMs);

// The 28-byte live measures block at `nowMs`.
ByteArray LiveMeasures(Device& device, int64_t nowMs);

}  // namespace mx::sim
