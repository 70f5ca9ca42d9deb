#include "loader/ChipDatabase.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "loader/Text.h"
#include "protocol/BootProtocol.h"

namespace mx {

namespace {

// The highest address of the program-memory area of a HEX image (extended addresses up to
// 0x001F).
constexpr int64_t kProgramAreaEnd = 0x1FFFFF;

std::string HexAddress(int64_t value) {
    return HexPad(static_cast<uint32_t>(value), 6);
}

std::string CheckWorkFileNames(const IniFile& ini, const std::string& iniName,
                               const Translate& words) {
    std::vector<std::string> names;
    for (const char* key : {"progmem", "eedata", "userid", "config"}) {
        const std::string name = ini.ReadIni("PIC18FBOOT", key);
        if (name.empty()) {
            return Fill(words("PIC18FBOOT: %1 missing in %2"), {key, iniName});
        }
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return Fill(words("PIC18FBOOT: the four work files need four names in %1 (%2 twice)"),
                        {iniName, name});
        }
        names.push_back(name);
    }
    return {};
}

// The data EEPROM of the chip's section, when it gives one: both keys, in order, within the
// 16 bits of the image's EEPROM addresses. What is wrong with them, empty when nothing.
std::string ReadEepromRange(const IniFile& ini, const std::string& section, ChipParameters& chip,
                            const Translate& words) {
    const std::string lowText = ini.ReadIni(section, "eerangelow");
    const std::string highText = ini.ReadIni(section, "eerangehigh");
    if (lowText.empty() && highText.empty()) {
        return {};
    }
    const auto low = ParseHexNumber(lowText, 0xFFFF);
    const auto high = ParseHexNumber(highText, 0xFFFF);
    if (!low || !high || *high < *low) {
        return words("eerangelow and eerangehigh invalid");
    }
    chip.eepromLow = static_cast<uint32_t>(*low);
    chip.eepromHigh = static_cast<uint32_t>(*high);
    return {};
}

}  // namespace

ProgramRange ChipParameters::programRange(bool endMarker) const {
    return {static_cast<uint32_t>(pmRangeLow),
            static_cast<uint32_t>(pmRangeHigh),
            bytesPerAddress,
            endMarker,
            eepromLow,
            eepromHigh};
}

std::string ReadChipSection(const IniFile& ini, const std::string& iniName, ChipParameters& chip,
                            const Translate& words) {
    const std::string& section = chip.name;
    const auto bad = [&](const std::string& what) {
        return Fill(words("Chip %1: %2 in %3"), {section, what, iniName});
    };
    const auto missing = [&](const char* key) {
        return bad(Fill(words("%1 missing or invalid"), {key}));
    };
    const auto low = ParseHexNumber(ini.ReadIni(section, "pmrangelow"), kProgramAreaEnd);
    if (!low) {
        return missing("pmrangelow");
    }
    if (*low < boot::kApplicationStart) {
        return bad(Fill(words("pmrangelow %1 lies in the bootloader, below %2"),
                        {HexAddress(*low), HexAddress(boot::kApplicationStart)}));
    }
    const auto high = ParseHexNumber(ini.ReadIni(section, "pmrangehigh"), kProgramAreaEnd);
    if (!high) {
        return missing("pmrangehigh");
    }
    if (*high < *low) {
        return bad(Fill(words("pmrangehigh %1 lies below pmrangelow %2"),
                        {HexAddress(*high), HexAddress(*low)}));
    }
    const std::array<std::pair<const char*, uint8_t*>, 3> blocks = {
        {{"bytesperaddr", &chip.bytesPerAddress},
         {"eraseblock", &chip.eraseBlock},
         {"writeblock", &chip.writeBlock}}};
    for (const auto& [key, field] : blocks) {
        const auto value = ParseWholeNumber(ini.ReadIni(section, key), 1, 255);
        if (!value) {
            return missing(key);
        }
        *field = static_cast<uint8_t>(*value);
    }
    chip.pmRangeLow = static_cast<int32_t>(*low);
    chip.pmRangeHigh = static_cast<int32_t>(*high);
    const std::string eeprom = ReadEepromRange(ini, section, chip, words);
    return eeprom.empty() ? "" : bad(eeprom);
}

std::string CheckParameterFile(const IniFile& ini, const std::string& iniName,
                               const RunSettings& settings, std::vector<ChipParameters>& chips,
                               const Translate& words) {
    chips.clear();
    if (!settings.noProgram) {
        if (std::string problem = CheckWorkFileNames(ini, iniName, words); !problem.empty()) {
            return problem;
        }
    }
    // A run that only identifies the chip needs nothing of its section.
    if (settings.deviceName.empty() || settings.identifyOnly) {
        return {};
    }
    for (const IniFile::Entry& entry : ini.ReadSection("DEVICELIST")) {
        const bool known = std::any_of(chips.begin(), chips.end(), [&](const ChipParameters& c) {
            return c.name == entry.value;
        });
        if (entry.value.empty() || known ||
            settings.targetChips.find(entry.value) == std::string::npos) {
            continue;
        }
        ChipParameters chip;
        chip.name = entry.value;
        if (std::string problem = ReadChipSection(ini, iniName, chip, words); !problem.empty()) {
            return problem;
        }
        chips.push_back(chip);
    }
    if (chips.empty()) {
        return Fill(words("Device %1: no chip of its target %2 is listed in DEVICELIST of %3"),
                    {settings.deviceName, settings.targetChips, iniName});
    }
    return {};
}

}  // namespace mx
