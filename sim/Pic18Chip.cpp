#include "sim/Pic18Chip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "protocol/BootProtocol.h"

namespace mx::sim {

namespace {

constexpr int kLine = 16;
constexpr uint32_t kConfigBase = 0x300000;

std::string Label(const char* name, const char* addressFormat, uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, addressFormat, address);
    return std::string(name) + ' ' + text + ':';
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
        char text[80];
        std::snprintf(
            text, sizeof text,
            "must start with a hex address below 0x%06X that is a multiple of 16, then ':'", limit);
        return text;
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

Flash::Flash(uint32_t size) : size_(size), pages_((size + kPageSize - 1) / kPageSize) {}

Flash::Flash(const Flash& other) : size_(other.size_), revision_(other.revision_) {
    pages_.reserve(other.pages_.size());
    for (const auto& page : other.pages_) {
        pages_.push_back(page ? std::make_unique<Page>(*page) : nullptr);
    }
}

Flash& Flash::operator=(const Flash& other) {
    if (this != &other) {
        *this = Flash(other);
    }
    return *this;
}

Flash::Flash(Flash&& other) noexcept
    : size_(std::exchange(other.size_, 0)),
      pages_(std::move(other.pages_)),
      revision_(other.revision_) {
    other.pages_.clear();
}

Flash& Flash::operator=(Flash&& other) noexcept {
    size_ = std::exchange(other.size_, 0);
    pages_ = std::move(other.pages_);
    other.pages_.clear();
    revision_ = other.revision_;
    return *this;
}

uint8_t Flash::at(uint32_t address) const {
    if (address >= size_) {
        return 0xFF;
    }
    const auto& page = pages_[address / kPageSize];
    return page ? (*page)[address % kPageSize] : 0xFF;
}

void Flash::set(uint32_t address, uint8_t value) {
    if (address >= size_ || at(address) == value) {
        return;
    }
    auto& page = pages_[address / kPageSize];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0xFF);
    }
    (*page)[address % kPageSize] = value;
    ++revision_;
}

void Flash::erase(uint32_t from, uint32_t to) {
    to = std::min(to, size_);
    for (uint32_t address = from; address < to;) {
        const uint32_t pageEnd = (address / kPageSize + 1) * kPageSize;
        const uint32_t end = std::min(pageEnd, to);
        auto& page = pages_[address / kPageSize];
        if (page && address % kPageSize == 0 && end == pageEnd) {
            page.reset();  // the whole page: nothing left to keep
            ++revision_;
        } else if (page) {
            std::fill(page->begin() + address % kPageSize,
                      page->begin() + (end - 1) % kPageSize + 1, 0xFF);
            ++revision_;
        }
        address = end;
    }
}

const uint8_t* Flash::page(uint32_t index) const {
    return index < pages_.size() && pages_[index] ? pages_[index]->data() : nullptr;
}

bool Flash::operator==(const Flash& other) const {
    if (size_ != other.size_) {
        return false;
    }
    static const Page kErased = [] {
        Page erased;
        erased.fill(0xFF);
        return erased;
    }();
    for (size_t i = 0; i < pages_.size(); ++i) {
        const uint8_t* mine = pages_[i] ? pages_[i]->data() : kErased.data();
        const uint8_t* theirs = other.pages_[i] ? other.pages_[i]->data() : kErased.data();
        if (mine != theirs && !std::equal(mine, mine + kPageSize, theirs)) {
            return false;
        }
    }
    return true;
}

uint8_t FlashByte(const Pic18Chip& chip, uint32_t address) {
    return chip.flash.at(address);
}

bool ApplicationRuns(const Pic18Chip& chip) {
    return FlashByte(chip, boot::kResetVectorHigh) == boot::kGotoOpcode &&
           chip.eeprom[boot::kRunModeAddress] != boot::kStayInBootloader;
}

Pic18Chip BlankChip(uint16_t chipId) {
    Pic18Chip chip;
    chip.chipId = chipId;
    chip.flash = Flash(FlashSize(chipId));
    chip.eeprom.fill(0xFF);
    return chip;
}

Pic18Chip FactoryChip(uint16_t chipId) {
    Pic18Chip chip = BlankChip(chipId);
    const uint8_t resetVector[] = {0x00, 0xEF, 0x02, 0xF0};  // GOTO 0x000400
    for (uint32_t i = 0; i < sizeof resetVector; ++i) {
        chip.flash.set(boot::kApplicationStart + i, resetVector[i]);
    }
    for (uint32_t i = FlashSize(chipId) - kLine; i < FlashSize(chipId); ++i) {
        chip.flash.set(i, boot::kEndMarkerByte);
    }
    chip.config = {0x00, 0x00, 0x1F, 0x1F, 0x00, 0x83, 0x81, 0x00,
                   0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40, 0xFF, 0xFF};
    chip.eeprom[boot::kRunModeAddress] = boot::kRunProgrammed;
    return chip;
}

void AppendHexLine(std::string& out, const std::string& label, const uint8_t* bytes, int count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += label;
    for (int i = 0; i < count; ++i) {
        out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    out += '\n';
}

void FormatChip(std::string& out, const Pic18Chip& chip) {
    out += "chip " + std::to_string(chip.chipId) + '\n';
    const Flash& flash = chip.flash;
    for (uint32_t index = 0; index < flash.pageCount(); ++index) {
        const uint8_t* page = flash.page(index);
        for (uint32_t row = 0; page != nullptr && row < Flash::kPageSize; row += kLine) {
            const uint32_t address = index * Flash::kPageSize + row;
            if (address < flash.size() && !Blank(page + row)) {
                AppendHexLine(out, Label("flash", "0x%06X", address), page + row, kLine);
            }
        }
    }
    AppendHexLine(out, Label("config", "0x%06X", kConfigBase), chip.config.data(), kLine);
    for (uint32_t row = 0; row < chip.eeprom.size(); row += kLine) {
        if (!Blank(&chip.eeprom[row])) {
            AppendHexLine(out, Label("eeprom", "0x%03X", row), &chip.eeprom[row], kLine);
        }
    }
    out += "requested " + std::to_string(chip.requestedMajor) + ' ' +
           std::to_string(chip.requestedMinor) + '\n';
}

bool IsChipKeyword(const std::string& keyword) {
    return keyword == "chip" || keyword == "flash" || keyword == "config" || keyword == "eeprom" ||
           keyword == "requested";
}

std::string TakeChipLine(const std::string& keyword, std::istringstream& words, Pic18Chip& chip) {
    long value = 0;
    if (keyword == "chip") {
        if (!TakeSmall(words, 0xFFFF, value)) {
            return "chip needs the chip ID word, 0-65535";
        }
        chip.chipId = static_cast<uint16_t>(value);
        chip.flash = Flash(FlashSize(chip.chipId));
        return "";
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
    const uint32_t limit = keyword == "flash"    ? chip.flash.size()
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
            chip.flash.set(address + i, bytes[i]);
        } else if (keyword == "config") {
            chip.config[i] = bytes[i];
        } else {
            chip.eeprom[address + i] = bytes[i];
        }
    }
    return "";
}

}  // namespace mx::sim
