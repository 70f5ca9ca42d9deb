#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/Text.h"

namespace mx::test {

// One Intel HEX record line with its checksum (no line end).
inline std::string HexRecord(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
    std::string line =
        ":" + HexPad(static_cast<uint32_t>(data.size()), 2) + HexPad(address, 4) + HexPad(type, 2);
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (uint8_t byte : data) {
        line += HexPad(byte, 2);
        sum += byte;
    }
    return line + HexPad((0x100 - (sum & 0xFF)) & 0xFF, 2);
}

inline std::string ExtendedAddress(uint16_t upper) {
    return HexRecord(0, 4, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}

inline const std::string kEndRecord = ":00000001FF";

// Bytes first, first + 1, ... (wrapping at 256).
inline std::vector<uint8_t> Counting(size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// The first instruction of an application: GOTO 0x000400, the 0xEF of its high byte at 0x000201.
inline const std::vector<uint8_t> kResetGoto = {0x00, 0xEF, 0x02, 0xF0};

// A work-file line: address, blank, 16 bytes each followed by a blank, CR LF.
inline std::string WorkFileLine(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::string line = HexPad(address, 6) + " ";
    for (uint8_t byte : bytes) {
        line += HexPad(byte, 2) + " ";
    }
    return line + "\r\n";
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<uint8_t> Blank(size_t count) {
    return std::vector<uint8_t>(count, 0xFF);
}

}  // namespace mx::test
