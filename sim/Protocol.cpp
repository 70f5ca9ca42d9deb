#include "sim/Protocol.h"

#include "link/Frame.h"

namespace mx::sim {

namespace {

constexpr Protocol kProtocols[] = {Protocol::Krv};

}  // namespace

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::Krv:
            return "KRV";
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
    }
    return false;
}

}  // namespace mx::sim
