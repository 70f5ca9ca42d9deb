#pragma once

#include <cstddef>
#include <optional>

#include "protocol/Bytes.h"
#include "sim/Device.h"

namespace mx::sim {

// The required loader version sent with a refusal: 2.5.
inline constexpr uint8_t kRequiredLoaderMajor = 2;
inline constexpr uint8_t kRequiredLoaderMinor = 5;

// A packet on a bootloader link. The running application takes it as the bootload request:
// with the right code and guard bytes it restarts into the bootloader (run-mode byte set to
// stay there) and answers nothing, or, when told to refuse, answers with its version and
// product code. The bootloader answers the requests of the PIC18 bootloader protocol (read,
// write and erase program memory, write data EEPROM, read a byte, write a configuration
// byte), each with the five-byte head first; anything else gets no answer.
std::optional<ByteArray> AnswerBootLink(Device& device, const uint8_t* data, size_t length);

// The last bootloader link of the device has closed: the chip restarts, and runs the
// application when the reset vector and the run-mode byte allow it. After a reflash the
// application reports the firmware version of the bootload request.
void BootLinkClosed(Device& device, int64_t nowMs);

}  // namespace mx::sim
