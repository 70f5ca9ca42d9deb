#pragma once

#include <cstdint>

#include "device/Memory.h"

namespace mx {

// Writes the three power settings as stored words: the high-voltage threshold (54, 55), the
// low-voltage threshold (56, 57) and the high-voltage delay (58, 59), nothing more after a failed
// byte. True when every byte went.
bool WritePowerSettings(Memory& memory, int64_t high, int64_t low, int64_t delay);

}  // namespace mx
