#include "device/Writes.h"

namespace mx {

namespace {

bool WriteInOrder(Memory& memory, int address, const ByteArray& bytes, bool highFirst,
                  bool stopAtFailure) {
    bool all = true;
    for (size_t n = 0; n < bytes.size(); ++n) {
        const size_t k = highFirst ? bytes.size() - 1 - n : n;
        memory.writeByte(address + static_cast<int>(k), bytes[k]);
        if (memory.failed()) {
            all = false;
            if (stopAtFailure) {
                return false;
            }
        }
    }
    return all;
}

}  // namespace

bool WriteBytes(Memory& memory, int address, const ByteArray& bytes, bool stopAtFailure) {
    return WriteInOrder(memory, address, bytes, false, stopAtFailure);
}

bool WriteStored(Memory& memory, param::Id id, int64_t stored, bool stopAtFailure) {
    const param::Parameter& row = param::Of(id);
    return WriteInOrder(memory, row.address, param::BytesOf(row, stored), row.highByteFirst,
                        stopAtFailure);
}

}  // namespace mx
