#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "loader/LoaderTexts.h"
#include "loader/Options.h"
#include "platform/Services.h"

namespace mx {

// Results of CheckHexFile.
enum HexCheck : int {
    kHexSound = 1,
    kHexEmpty = -1,
    kHexChecksum = -3,
    kHexStrayLine = -4,
    kHexNoEnd = -5,
    kHexUnreadable = -6,      // cannot be opened or read, or a record that is not hexadecimal text
    kHexTooLong = -7,         // a data record that does not fit the 256-byte line buffer
    kHexNotAFile = -8,        // a folder, a pipe, a device: only regular files are read
    kHexFileTooBig = -9,      // larger than kMaxHexFileBytes
    kHexLineTooLong = -10,    // a line longer than any record can be
    kHexOverlap = -11,        // two records give one address different values
    kHexUnknownArea = -12,    // data under an extended address of no memory area
    kHexOutsideRange = -13,   // program-memory data outside the chip's writable range
    kHexNoProgram = -14,      // no program-memory data at all
    kHexNoResetVector = -15,  // no GOTO at the application's reset vector: it would not start
    kHexEndMarkerLine = -16,  // program-memory data in the line the end marker is written to
    kHexEepromOutside = -17,  // data EEPROM data outside the chip's data EEPROM
};

inline constexpr int kLineBufferSize = 256;
// The longest record: ":", count, address, type, 255 data bytes and the checksum in hexadecimal.
inline constexpr size_t kMaxHexLine = 1 + 2 + 4 + 2 + 2 * 255 + 2;
// More than twice a file that fills the whole program-memory area (2 MiB at extended addresses
// 0x0000 to 0x001F) in the usual 16-byte records, about 6 MiB, and forty times a full image of
// the largest chip of the parameter file (128 KiB); small enough to be read into memory whole.
inline constexpr size_t kMaxHexFileBytes = size_t{16} << 20;

// The program memory that a chip lets the loader write: device addresses `low` to `high`; the
// image byte at address b lies at device address b / bytesPerAddress. With `endMarker` the run
// writes the end marker into the last 16-byte line up to `high`, which the image must then leave
// alone. Its data EEPROM holds addresses `eepromLow` to `eepromHigh` (the lower 16 bits of the
// image's data under extended address 0x00F0).
struct ProgramRange {
    uint32_t low;
    uint32_t high;
    uint8_t bytesPerAddress;
    bool endMarker = false;
    uint32_t eepromLow = 0;
    uint32_t eepromHigh = 0xFFFF;
};

// What the check found: its code, and for a refusal the reason in words ("line 12: checksum
// error").
struct HexVerdict {
    int code = kHexSound;
    std::string reason;
};

// Checks the whole Intel HEX file; a relative path is taken from `folder`. When `ranges` is not
// empty, the image must suit one of them: its program-memory data within the range and out of
// the end marker's line, a GOTO at the reset vector (so that the application starts), and its
// data EEPROM data within the chip's. The reason is in `words`.
HexVerdict CheckHexFile(const std::string& path, const std::string& folder,
                        std::span<const ProgramRange> ranges,
                        const Translate& words = KeysAsTexts());

// Checks the file, then splits its data into the four work files (created or replaced), one
// line of 16 bytes each. The number of program-memory lines, CheckHexFile's code when that is
// negative (its verdict in `verdict` when given), or -1 after an "ERR " box when a file cannot
// be written.
int SplitHexFile(const std::string& path, const std::string& folder, const WorkFiles& files,
                 std::span<const ProgramRange> ranges, Dialogs& dialogs, const std::string& title,
                 HexVerdict* verdict = nullptr, const Translate& words = KeysAsTexts());

// A line of a work file: its address and its 16 bytes.
struct WorkLine {
    uint32_t address = 0;
    std::array<uint8_t, 16> data{};
};
std::optional<WorkLine> ParseWorkLine(const std::string& line);

// What the program-memory work file leaves in program memory, by line address: lines of the
// same address are programmed over each other, so their bytes are ANDed. Nothing when the file
// cannot be read or holds a line that is not a work-file line.
std::optional<std::map<uint32_t, std::array<uint8_t, 16>>> ReadProgramImage(
    const std::string& file);

}  // namespace mx
