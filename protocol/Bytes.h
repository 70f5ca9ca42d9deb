#pragma once

#include <cstdint>
#include <vector>

namespace mx {

// A command or reply array: element k is the byte at frame or reply offset k.
using ByteArray = std::vector<uint8_t>;

}  // namespace mx
