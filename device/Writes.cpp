#include "device/Writes.h"

namespace mx {

namespace {

bool WriteInOrder(Memory& memory, int address, const ByteArray& bytes, bool highFirst) {
    for (size_t n = 0; n < bytes.size(); ++n) {
        const size_t k = highFirst ? bytes.size() - 1 - n : n;
        if (!memory.writeByte(address + static_cast<int>(k), bytes[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteBytes(Memory& memory, int address, const ByteArray& bytes) {
    return WriteInOrder(memory, address, bytes, false);
}

bool WriteStored(Memory& memory, param::Id id, int64_t stored) {
    const param::Parameter& row = param::Of(id);
    return WriteInOrder(memory, row.address, param::BytesOf(row, stored), row.highByteFirst);
}

}  // namespace mx
