#include "protocol/Frame.h"

#include <algorithm>
#include <cmath>

#include "protocol/Commands.h"

namespace mx {

uint16_t CalculCrc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1;
            crc >>= 1;
            if (carry) {
                crc ^= 0xA001;
            }
        }
    }
    return crc;
}

uint16_t CalculCrc(const ByteArray& bytes, size_t count) {
    return CalculCrc(bytes.data(), std::min(count, bytes.size()));
}

namespace {
// The value rounded (halves to even) and taken modulo 65536.
long AsWord(double value) {
    const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
    if (!std::isfinite(rounded)) {
        return 0;
    }
    double word = std::fmod(rounded, 65536.0);
    if (word < 0) {
        word += 65536.0;
    }
    return static_cast<long>(word);
}

ByteArray ZeroFilled(const ByteArray& command, size_t length) {
    ByteArray bytes(length, 0);
    std::copy_n(command.begin(), std::min(command.size(), length), bytes.begin());
    return bytes;
}
}  // namespace

int OctetBas(double value) {
    return static_cast<int>(AsWord(value) % 256);
}

int OctetHaut(double value) {
    return static_cast<int>(AsWord(value) / 256);
}

ByteArray AssembleFrame(const ByteArray& command) {
    ByteArray frame = ZeroFilled(command, kFrameLength);
    const uint16_t crc = CalculCrc(frame, kFrameLength - 2);
    frame[14] = static_cast<uint8_t>(OctetBas(crc));
    frame[15] = static_cast<uint8_t>(OctetHaut(crc));
    return frame;
}

ByteArray FrameForWrite(const ByteArray& command, size_t length) {
    return length == kFrameLength ? AssembleFrame(command) : ZeroFilled(command, length);
}

bool ReplyIsIntact(const ByteArray& reply) {
    return CalculCrc(reply, reply.size()) == 0;
}

ByteArray LegacyIdentityFrame() {
    ByteArray frame(kLegacyFrameLength, 0);
    frame[0] = CmdIdentite;
    return frame;
}

}  // namespace mx
