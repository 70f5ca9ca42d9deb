#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/HexImage.h"
#include "loader/IniFile.h"
#include "loader/Options.h"

namespace mx {

// A chip and its section of the parameter file.
struct ChipParameters {
    uint32_t deviceCode = 0;
    uint32_t revision = 0;
    std::string name;
    int32_t pmRangeLow = 0;
    int32_t pmRangeHigh = 0;
    uint8_t bytesPerAddress = 1;
    uint8_t eraseBlock = 1;
    uint8_t writeBlock = 1;
    // Data EEPROM, from `eerangelow` and `eerangehigh` when the section gives them.
    uint32_t eepromLow = 0;
    uint32_t eepromHigh = 0xFFFF;

    // What an image for this chip may hold; `endMarker` when the run writes the end marker.
    ProgramRange programRange(bool endMarker) const;
};

// Reads the program-memory layout of the section named `chip.name` into `chip`, and its data
// EEPROM when the section gives it. The reason when a value is missing or unusable (the erase
// would not end, would reach the bootloader's own block below the application, or the addresses
// would mean nothing) in `words`, empty when all are sound.
std::string ReadChipSection(const IniFile& ini, const std::string& iniName, ChipParameters& chip,
                            const Translate& words);

// Checks, before the actuator is asked to restart, that the parameter file can serve the run:
// the work-file names when it programs, and for a named device the chips of DEVICELIST that its
// target names, each with a sound section (returned in `chips`). The reason in `words` when it
// cannot, empty when it can.
std::string CheckParameterFile(const IniFile& ini, const std::string& iniName,
                               const RunSettings& settings, std::vector<ChipParameters>& chips,
                               const Translate& words);

}  // namespace mx
