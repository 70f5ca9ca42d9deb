#pragma once

#include <cstdint>

#include "device/Memory.h"
#include "device/Parameters.h"
#include "protocol/Bytes.h"

namespace mx {

// How a sequence of writes ended.
enum class WriteResult {
    NotStarted,  // its first exchange failed: nothing was written
    Written,     // every write went through
    Failed,      // a later write failed: the ones before it were made, none after it
};

// Typed writes: the bytes of a row of the parameter table, one exchange each, lowest address
// first (high byte first for the rows written so), nothing more after a failed one. True when
// every byte went through.
bool WriteBytes(Memory& memory, int address, const ByteArray& bytes);
bool WriteStored(Memory& memory, param::Id id, int64_t stored);

}  // namespace mx
