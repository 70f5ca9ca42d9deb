#include "tests/support/RecordingAccess.h"

#include <cstdio>

namespace mx::test {

namespace {

std::string Hex(const uint8_t* data, size_t length) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", data[i]);
        text += digits;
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
