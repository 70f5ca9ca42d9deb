#include "sim/Pic18Chip.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "protocol/BootProtocol.h"

namespace mx::sim {

namespace {

constexpr int kLine = 16;
constexpr uint32_t kConfigBase = 0x300000;

void FormatLine(std::ostringstream& out, const char* name, const char* addressFormat,
                uint32_t address, const uint8_t* bytes) {
    char text[16];
    std::snprintf(text, sizeof text, addressFormat, address);
    out << name << ' ' << text << ':';
    for (int i = 0; i < kLine; ++i) {
        std::snprintf(text, sizeof text, " %02X", bytes[i]);
        out << text;
    }
    out << '\n';
}

bool Blank(const uint8_t* bytes) {
    for (int i = 0; i < kLine; ++i) {
        if (bytes[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

// "0x...:" then 16 bytes of two hex digits; the address must be a multiple of 16 below `limit`.
std::string TakeBytes(std::istringstream& words, uint32_t limit, uint32_t& address,
                      std::array<uint8_t, kLine>& bytes) {
    std::string label;
    words >> label;
    char* end = nullptr;
    const unsigned long value = label.size() > 3 && label.rfind("0x", 0) == 0
                                    ? std::strtoul(label.c_str() + 2, &end, 16)
                                    : limit;
    if (end == nullptr || std::string(end) != ":" || value >= limit || value % kLine != 0) {
        return "must start with a hex address 0x... that is a multiple of 16, then ':'";
    }
    address = static_cast<uint32_t>(value);
    for (uint8_t& byte : bytes) {
        std::string hex;
        if (!(words >> hex) || hex.size() != 2 ||
            !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
            return "needs 16 bytes of two hex digits";
        }
        byte = static_cast<uint8_t>(std::stoi(hex, nullptr, 16));
    }
    std::string extra;
    return words >> extra ? "has more than 16 bytes" : "";
}

bool TakeSmall(std::istringstream& words, long max, long& value) {
    std::string word;
    if (!(words >> word) || word.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return *end == '\0' && value >= 0 && value <= max;
}

}  // namespace

uint32_t FlashSize(uint16_t chipId) {
    switch (chipId / 32) {
        case kPic18F67K22 / 32:
            return 0x20000;
        case kPic18F46K22 / 32:
            return 0x10000;
        default:
            return 0;
    }
}

uint8_t FlashByte(const Pic18Chip& chip, uint32_t address) {
    const auto found = chip.flash.find(address);
    return found == chip.flash.end() ? 0xFF : found->second;
}

bool ApplicationRuns(const Pic18Chip& chip) {
    return FlashByte(chip, boot::kResetVectorHigh) == boot::kGotoOpcode &&
           chip.eeprom[boot::kRunModeAddress] != boot::kStayInBootloader;
}

Pic18Chip BlankChip(uint16_t chipId) {
    Pic18Chip chip;
    chip.chipId = chipId;
    chip.eeprom.fill(0xFF);
    return chip;
}

Pic18Chip FactoryChip(uint16_t chipId) {
    Pic18Chip chip = BlankChip(chipId);
    const uint8_t resetVector[] = {0x00, 0xEF, 0x02, 0xF0};  // GOTO 0x000400
    for (uint32_t i = 0; i < sizeof resetVector; ++i) {
        chip.flash[boot::kApplicationStart + i] = resetVector[i];
    }
    chip.config = {0x00, 0x00, 0x1F, 0x1F, 0x00, 0x83, 0x81, 0x00,
                   0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40, 0xFF, 0xFF};
    chip.eeprom[boot::kRunModeAddress] = boot::kRunProgrammed;
    return chip;
}

void FormatChip(std::ostringstream& out, const Pic18Chip& chip) {
    out << "chip " << chip.chipId << '\n';
    std::array<uint8_t, kLine> line{};
    for (auto it = chip.flash.begin(); it != chip.flash.end();) {
        const uint32_t start = it->first - it->first % kLine;
        for (int i = 0; i < kLine; ++i) {
            line[i] = FlashByte(chip, start + static_cast<uint32_t>(i));
        }
        if (!Blank(line.data())) {
            FormatLine(out, "flash", "0x%06X", start, line.data());
        }
        it = chip.flash.lower_bound(start + kLine);
    }
    FormatLine(out, "config", "0x%06X", kConfigBase, chip.config.data());
    for (uint32_t row = 0; row < chip.eeprom.size(); row += kLine) {
        if (!Blank(&chip.eeprom[row])) {
            FormatLine(out, "eeprom", "0x%03X", row, &chip.eeprom[row]);
        }
    }
    out << "requested " << int{chip.requestedMajor} << ' ' << int{chip.requestedMinor} << '\n';
}

bool IsChipKeyword(const std::string& keyword) {
    return keyword == "chip" || keyword == "flash" || keyword == "config" || keyword == "eeprom" ||
           keyword == "requested";
}

std::string TakeChipLine(const std::string& keyword, std::istringstream& words, Pic18Chip& chip) {
    long value = 0;
    if (keyword == "chip") {
        return TakeSmall(words, 0xFFFF, value) ? (chip.chipId = static_cast<uint16_t>(value), "")
                                               : "chip needs the chip ID word, 0-65535";
    }
    if (keyword == "requested") {
        long minor = 0;
        if (!TakeSmall(words, 255, value) || !TakeSmall(words, 255, minor)) {
            return "requested needs two numbers 0-255: major, minor";
        }
        chip.requestedMajor = static_cast<uint8_t>(value);
        chip.requestedMinor = static_cast<uint8_t>(minor);
        return "";
    }
    uint32_t address = 0;
    std::array<uint8_t, kLine> bytes{};
    const uint32_t limit = keyword == "flash"    ? 0x200000
                           : keyword == "config" ? kConfigBase + 1
                                                 : static_cast<uint32_t>(chip.eeprom.size());
    std::string error = TakeBytes(words, limit, address, bytes);
    if (!error.empty()) {
        return keyword + " line " + error;
    }
    if (keyword == "config" && address != kConfigBase) {
        return "config line must be at 0x300000";
    }
    for (uint32_t i = 0; i < kLine; ++i) {
        if (keyword == "flash") {
            if (bytes[i] != 0xFF) {
                chip.flash[address + i] = bytes[i];
            }
        } else if (keyword == "config") {
            chip.config[i] = bytes[i];
        } else {
            chip.eeprom[address + i] = bytes[i];
        }
    }
    return "";
}

}  // namespace mx::sim
