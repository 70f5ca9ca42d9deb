#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/loader/HexRecords.h"

namespace mx::bench {

// Program memory of the simulated chip (PIC18F67K22) that an image may fill: from the end of
// the bootloader to the last byte.
constexpr uint32_t kApplicationStart = 0x000200;
constexpr uint32_t kFlashEnd = 0x020000;
// The last line of program memory is the loader's end marker: an image leaves it free.
constexpr uint32_t kEndMarkerLine = kFlashEnd - 16;

// The 16 program-memory bytes of an image's line at `address`: a GOTO 0x000400 at the reset
// vector, bytes made from their addresses elsewhere.
inline std::vector<uint8_t> LineBytes(uint32_t address) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < 16; ++i) {
        bytes.push_back(static_cast<uint8_t>((address + i) * 7 + 0x13));
    }
    if (address == kApplicationStart) {
        bytes[0] = 0x00;
        bytes[1] = 0xEF;
        bytes[2] = 0x02;
        bytes[3] = 0xF0;
    }
    return bytes;
}

// An Intel HEX image that fills program memory from the application's start up to `end`, 16
// bytes a record, with configuration bytes and data EEPROM.
inline std::string ApplicationImage(uint32_t end) {
    std::string image;
    auto line = [&image](const std::string& record) { image += record + "\r\n"; };
    for (uint32_t address = kApplicationStart; address < end; address += 16) {
        if (address % 0x10000 == 0 || address == kApplicationStart) {
            line(test::ExtendedAddress(static_cast<uint16_t>(address >> 16)));
        }
        line(test::HexRecord(static_cast<uint16_t>(address), 0, LineBytes(address)));
    }
    line(test::ExtendedAddress(0x0030));
    line(test::HexRecord(0x0002, 0, {0x1F, 0x1F}));
    line(test::ExtendedAddress(0x00F0));
    for (uint16_t address = 0; address < 0x400; address += 16) {
        line(test::HexRecord(address, 0, std::vector<uint8_t>(16, 0x5A)));
    }
    line(test::kEndRecord);
    return image;
}

// The image of the whole application part of program memory, all but the end marker's line.
inline std::string FullChipImage() {
    return ApplicationImage(kEndMarkerLine);
}

// The number of program-memory lines SplitHexFile makes of ApplicationImage(end).
constexpr int ImageLines(uint32_t end) {
    return static_cast<int>(end - kApplicationStart) / 16;
}
constexpr int kFullChipLines = ImageLines(kEndMarkerLine);

}  // namespace mx::bench
