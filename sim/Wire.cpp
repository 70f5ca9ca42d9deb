#include "sim/Wire.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace mx::sim {

namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::optional<int32_t> ToId(const std::string& word) {
    if (word.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

bool IsPrintable(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> ControlAnswerPackets(const std::string& answer) {
    std::vector<std::string> packets;
    for (size_t start = 0; start < answer.size(); start += kAnswerPartLength) {
        packets.push_back(answer.substr(start, kAnswerPartLength));
    }
    packets.push_back(std::string(kHelloMagic) + " END " + std::to_string(answer.size()));
    return packets;
}

std::optional<size_t> ParseAnswerEnd(std::string_view packet) {
    const std::string prefix = std::string(kHelloMagic) + " END ";
    if (packet.size() <= prefix.size() || packet.size() > prefix.size() + 18 ||
        packet.substr(0, prefix.size()) != prefix ||
        packet.find_first_not_of("0123456789", prefix.size()) != std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<size_t>(std::stoull(std::string(packet.substr(prefix.size()))));
}

std::string EncodeHello(const Hello& hello) {
    std::string text(kHelloMagic);
    switch (hello.kind) {
        case HelloKind::List:
            return text + " LIST";
        case HelloKind::Open:
            return text + " OPEN " + ProtocolName(hello.protocol) + " " +
                   std::to_string(hello.uid) + (hello.terminal ? " TERMINAL" : "");
        case HelloKind::Control:
            text += " CTL";
            for (const std::string& word : hello.words) {
                text += " " + word;
            }
            return text;
    }
    return text;
}

std::optional<Hello> ParseHello(std::string_view packet, std::string& error) {
    if (packet.size() > kMaxHelloLength || !IsPrintable(packet)) {
        error = "not a hello: " +
                HexText(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
        return std::nullopt;
    }
    std::vector<std::string> words = Words(packet);
    if (words.size() < 2 || words[0] != kHelloMagic) {
        error = "not a hello: \"" + std::string(packet.substr(0, 64)) + "\"";
        return std::nullopt;
    }
    Hello hello;
    if (words[1] == "LIST" && words.size() == 2) {
        hello.kind = HelloKind::List;
        return hello;
    }
    if (words[1] == "CTL") {
        hello.kind = HelloKind::Control;
        hello.words.assign(words.begin() + 2, words.end());
        return hello;
    }
    const bool terminal = words.size() == 5 && words[4] == "TERMINAL";
    if (words[1] == "OPEN" && (words.size() == 4 || terminal)) {
        const std::optional<Protocol> protocol = ProtocolByName(words[2]);
        if (!protocol) {
            error = "unknown protocol \"" + words[2] + "\"";
            return std::nullopt;
        }
        const std::optional<int32_t> uid = ToId(words[3]);
        if (!uid) {
            error = "bad device id \"" + words[3] + "\"";
            return std::nullopt;
        }
        if (terminal && *protocol != Protocol::Krv) {
            error = "only KRV devices are opened as terminals";
            return std::nullopt;
        }
        hello.kind = HelloKind::Open;
        hello.protocol = *protocol;
        hello.uid = *uid;
        hello.terminal = terminal;
        return hello;
    }
    error = "unknown request \"" + std::string(packet.substr(0, 64)) + "\"";
    return std::nullopt;
}

std::optional<std::vector<int32_t>> ParseDeviceList(std::string_view answer) {
    std::vector<std::string> words = Words(answer);
    if (words.empty() || words[0] != "OK") {
        return std::nullopt;
    }
    std::vector<int32_t> ids;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::optional<int32_t> uid = ToId(words[i]);
        if (!uid) {
            return std::nullopt;
        }
        ids.push_back(*uid);
    }
    return ids;
}

std::string FramePacket(std::string_view packet) {
    std::string framed(kPacketLengthSize, '\0');
    for (size_t i = 0; i < kPacketLengthSize; ++i) {
        framed[i] = static_cast<char>((packet.size() >> (8 * i)) & 0xFF);
    }
    return framed.append(packet);
}

std::optional<size_t> PacketLengthOf(std::string_view framed) {
    size_t length = 0;
    for (size_t i = 0; i < kPacketLengthSize && i < framed.size(); ++i) {
        length |= size_t{static_cast<uint8_t>(framed[i])} << (8 * i);
    }
    if (framed.size() < kPacketLengthSize || length == 0 || length > kMaxFramedPacket) {
        return std::nullopt;
    }
    return length;
}

std::optional<std::string> TakeFramedPacket(std::string& received, bool& garbage) {
    garbage = false;
    if (received.size() < kPacketLengthSize) {
        return std::nullopt;
    }
    const std::optional<size_t> length = PacketLengthOf(received);
    if (!length) {
        garbage = true;
        return std::nullopt;
    }
    if (received.size() < kPacketLengthSize + *length) {
        return std::nullopt;
    }
    std::string packet = received.substr(kPacketLengthSize, *length);
    received.erase(0, kPacketLengthSize + *length);
    return packet;
}

int HandleTimeoutMs() {
    constexpr int kDefaultTimeoutMs = 200;
    constexpr int kMaxTimeoutMs = 60000;
    const char* chosen = std::getenv("MX33SIM_TIMEOUT_MS");
    if (chosen == nullptr) {
        return kDefaultTimeoutMs;
    }
    char* end = nullptr;
    const long value = std::strtol(chosen, &end, 10);
    return *end == '\0' && value >= 1 && value <= kMaxTimeoutMs ? static_cast<int>(value)
                                                                : kDefaultTimeoutMs;
}

std::string HexText(const uint8_t* bytes, size_t length, size_t limit) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < length && i < limit; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    if (length > limit) {
        text += " ... (" + std::to_string(length) + " bytes)";
    }
    return text;
}

}  // namespace mx::sim
