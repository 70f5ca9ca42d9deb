#include "tests/support/RecordingAccess.h"

namespace mx::test {

namespace {

// The bytes as "F0 00 5B": many window tests log every frame of long runs.
std::string Hex(const uint8_t* data, size_t length) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(length == 0 ? 0 : length * 3 - 1, ' ');
    for (size_t i = 0; i < length; ++i) {
        text[i * 3] = kDigits[data[i] >> 4];
        text[i * 3 + 1] = kDigits[data[i] & 0x0F];
    }
    return text;
}

}  // namespace

bool RecordingAccess::write(intptr_t handle, const uint8_t* data, size_t length) {
    frames.emplace_back(data, data + length);
    log.push_back("> " + Hex(data, length));
    if (beforeWrite) {
        beforeWrite(frames.size());
    }
    if (deafTo && deafTo(frames.back())) {
        return true;
    }
    return inner_.write(handle, data, length);
}

std::vector<ByteArray> RecordingAccess::framesOf(uint8_t code, size_t from) const {
    std::vector<ByteArray> found;
    for (size_t k = from; k < frames.size(); ++k) {
        if (frames[k][0] == code) {
            found.push_back(frames[k]);
        }
    }
    return found;
}

size_t RecordingAccess::read(intptr_t handle, uint8_t* buffer, size_t length) {
    const size_t got = inner_.read(handle, buffer, length);
    log.push_back("< " + Hex(buffer, got));
    return got;
}

}  // namespace mx::test
