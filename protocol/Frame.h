#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/Bytes.h"

namespace mx {

constexpr int kFrameLength = 16;
constexpr int kLegacyFrameLength = 12;

// CRC-16/MODBUS of the first `count` bytes; 0xFFFF for none.
uint16_t CalculCrc(const uint8_t* bytes, size_t count);
uint16_t CalculCrc(const ByteArray& bytes, size_t count);

// Low and high byte of `value` taken as a 16-bit word (halves round to even, negatives wrap).
// Values outside -32768..65535 wrap modulo 65536; a value that is not a number gives 0.
int OctetBas(double value);
int OctetHaut(double value);

// The 16-byte frame: the command zero-filled to 16 bytes (extra elements ignored), CRC at 14-15.
ByteArray AssembleFrame(const ByteArray& command);

// The bytes written for `command` with a write length of `length`: the 16-byte frame with its CRC
// when `length` is 16, otherwise the command cut or zero-filled to `length` bytes, unchanged.
ByteArray FrameForWrite(const ByteArray& command, size_t length);

// True when the CRC over the whole reply buffer (data followed by its CRC) is 0.
bool ReplyIsIntact(const ByteArray& reply);

// The 12-byte identity frame understood by firmware older than 2.70: 0xF0 and zeros, no CRC.
ByteArray LegacyIdentityFrame();

}  // namespace mx
