#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace mx::trace {

// The frame trace: off by default; on when the environment variable ETORQ_TRACE is set to
// anything but "0" or empty, or when a program's --trace option switches it on.
bool Enabled();
void Enable(bool on = true);

// One line on standard error for bytes sent (`>`) or received (`<`) on a device:
//   trace 2026-12-19 14:03:05.123 device 33001 > FE 40 00 00 ...
// A read that brought nothing is written as `< -`.
void Frame(int32_t device, char direction, const uint8_t* bytes, size_t count);

// The same line into `out` with the time given, for tests.
void WriteLine(std::ostream& out, const char* localTime, int32_t device, char direction,
               const uint8_t* bytes, size_t count);

}  // namespace mx::trace
