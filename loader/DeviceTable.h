#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace mx {

// One configuration byte of a device's row.
struct ConfigWrite {
    uint32_t address;
    uint8_t value;
};

// The configuration bytes written for a device (the upper-cased device option), in order. A row
// with a chip name applies only to that chip and is looked up before the device's general row.
struct ConfigurationRow {
    std::string_view device;
    std::string_view chip;  // empty: any chip
    // E-TORQ writes its later bytes only while the earlier ones succeed.
    bool stopsAtFirstFailure;
    std::array<ConfigWrite, 3> bytes;
    size_t count;

    constexpr std::span<const ConfigWrite> writes() const { return {bytes.data(), count}; }
};

inline constexpr std::array<ConfigurationRow, 9> kConfigurationRows = {{
    {"E-SAGEPILE", "", false, {{{0x300002, 0x0D}, {0x300003, 0x0F}}}, 2},
    {"E-SAGE5-12", "", false, {{{0x300002, 0x01}, {0x300003, 0x0F}}}, 2},
    {"E-SAGE", "", false, {{{0x300002, 0x03}, {0x300003, 0x0F}}}, 2},
    {"E-SAGE12-24", "PIC18F67K22", false, {{{0x300002, 0x07}, {0x300003, 0x1F}}}, 2},
    {"E-SAGE12-24", "", false, {{{0x300002, 0x07}, {0x300003, 0x0F}}}, 2},
    {"E-REC", "", false, {{{0x300002, 0x1F}, {0x300003, 0x0F}, {0x300005, 0x83}}}, 3},
    {"E-STREAMMETER", "", false, {{{0x300002, 0x19}, {0x300003, 0x0F}}}, 2},
    {"E-TORQ", "", true, {{{0x300002, 0x1F}, {0x300003, 0x0F}}}, 2},
    {"E-TORQMX33", "", false, {{{0x300002, 0x1F}, {0x300003, 0x1F}}}, 2},
}};

// The row for a device carrying `chip`; nothing for a device without configuration bytes.
constexpr const ConfigurationRow* FindConfigurationRow(std::string_view device,
                                                       std::string_view chip) {
    for (const ConfigurationRow& row : kConfigurationRows) {
        if (row.device == device && (row.chip.empty() || row.chip == chip)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace mx
