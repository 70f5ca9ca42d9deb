#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "loader/IniFile.h"
#include "loader/LoaderTexts.h"
#include "platform/Services.h"
#include "protocol/BootProtocol.h"

namespace mx {

// The four work files of the HEX image, as full paths in the program's folder.
struct WorkFiles {
    std::string progmem;
    std::string eedata;
    std::string userid;
    std::string config;
};

// What one run of the loader does, from its command line and its parameter file.
struct RunSettings {
    std::string deviceName;   // upper case
    std::string targetChips;  // chips the device may carry
    std::string hexPath;      // the HEX file as named (see ReadOptions)
    uint8_t firmwareHigh = 0;
    uint8_t firmwareLow = 0;
    uint8_t productCode = 0;
    uint8_t requestLength = 9;
    int16_t requestCode = boot::kBootloadRequestCode;
    bool noProgram = false;
    bool identifyOnly = false;
    bool bootLoop = false;
    bool monitor = false;
    bool OldMode = false;
    bool TryBoth = false;
    int32_t UsbID = -1;
    int16_t commandLengthOption = 9;
    WorkFiles workFiles;
};

// Where the loader lives and what it is called: its folder holds name + ".INI" and the work
// files, and its name titles every box.
struct ProgramPlace {
    std::string folder;
    std::string name;
};

// The usage text, lines joined by carriage return and line feed, its explanations in `words`.
std::string UsageText(const Translate& words = KeysAsTexts());

// Reads the options of `commandLine` (the text after the program name) and the parameter file.
// Nothing when the program must end: the usage text or an error box has been shown, which says
// that nothing was sent to the actuator and what to do. Bad option values show a warning and
// are skipped. The HEX path keeps the case it was given in, so that it still names the file on a
// file system that tells case apart. The texts are those of `words`.
std::optional<RunSettings> ReadOptions(const std::string& commandLine, const ProgramPlace& place,
                                       Dialogs& dialogs, const Translate& words = KeysAsTexts());

// The value of the option LANGUE (the last one given), which the options' reading skips; empty
// when there is none.
std::string LanguageOption(const std::string& commandLine);

}  // namespace mx
