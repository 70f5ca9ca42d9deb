#include "sim/Protocol.h"

#include "protocol/Frame.h"

namespace mx::sim {

namespace {

constexpr Protocol kProtocols[] = {Protocol::Krv, Protocol::Picboot};

// A bootloader packet: the five-byte head and up to 255 data bytes.
constexpr size_t kMaxBootPacket = 5 + 255;

}  // namespace

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::Krv:
            return "KRV";
        case Protocol::Picboot:
            return "PICBOOT";
    }
    return "KRV";
}

std::optional<Protocol> ProtocolByName(std::string_view name) {
    for (const Protocol protocol : kProtocols) {
        if (name == ProtocolName(protocol)) {
            return protocol;
        }
    }
    return std::nullopt;
}

bool FitsProtocol(Protocol protocol, size_t length) {
    switch (protocol) {
        case Protocol::Krv:
            return length == kFrameLength || length == kLegacyFrameLength;
        case Protocol::Picboot:
            return length >= 1 && length <= kMaxBootPacket;
    }
    return false;
}

}  // namespace mx::sim
