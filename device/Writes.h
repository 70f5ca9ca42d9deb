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
    Failed,      // a write failed (its box has been shown); the others were still made
};

// Typed writes: the bytes of a row of the parameter table, one exchange each, lowest address
// first (high byte first for the rows written so). `stopAtFailure` writes nothing more after a
// failed byte; otherwise every byte goes and each failure shows its own box. True when every
// byte went through.
bool WriteBytes(Memory& memory, int address, const ByteArray& bytes, bool stopAtFailure);
bool WriteStored(Memory& memory, param::Id id, int64_t stored, bool stopAtFailure = false);

}  // namespace mx
