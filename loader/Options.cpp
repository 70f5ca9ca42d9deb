#include "loader/Options.h"

#include <vector>

#include "loader/Text.h"

namespace mx {

namespace {

constexpr int64_t kMaxFirmware = 255 * 100 + 99;
constexpr int64_t kMaxRequestLength = 51;

constexpr const char* kFromTheConfigurationProgram =
    "Start the update from eTorqMX33, which gives these options.";

// Calls `take(key, value)` for every option of `rest`, the key trimmed and upper-cased, the
// value trimmed (empty without "=").
template <typename Take>
void ForEachOption(std::string rest, Take take) {
    while (!Trim(rest).empty()) {
        std::string option = GetToken(rest, ";");
        const std::string key = ToUpper(Trim(GetToken(option, "=")));
        take(key, Trim(option));
    }
}

// An error that ends the program before anything was sent to the actuator: what went wrong,
// that the actuator was left alone, and `advice`.
void ShowOptionError(Dialogs& dialogs, const std::string& title, const Translate& words,
                     const std::string& text, const std::string& advice) {
    dialogs.showMessage(text + "\r\n" + words(kNothingSent) + "\r\n" + words(advice), title,
                        BoxButtons::Ok, BoxIcon::Error);
}

class OptionReader {
  public:
    OptionReader(const ProgramPlace& place, Dialogs& dialogs, const Translate& words)
        : place_(place),
          dialogs_(dialogs),
          words_(words),
          ini_(IniPath(place.folder, place.name)) {}

    std::optional<RunSettings> read(const std::string& commandLine) {
        ForEachOption(commandLine, [this](const std::string& key, const std::string& value) {
            apply(key, value);
        });
        if (!checkDevice() || !readRequest()) {
            return std::nullopt;
        }
        readWorkFiles();
        return settings_;
    }

  private:
    void warn(const std::string& text) {
        dialogs_.showMessage(words_(text), place_.name, BoxButtons::Ok, BoxIcon::Warning);
    }
    bool fail(const std::string& text, const std::string& advice) {
        ShowOptionError(dialogs_, place_.name, words_, text, advice);
        return false;
    }
    std::string iniName() const { return place_.name + ".INI"; }

    void apply(const std::string& key, const std::string& value) {
        if (key == "DEVICE") {
            settings_.deviceName = ToUpper(value);
            const std::string section =
                settings_.deviceName == "E-SAGEPILE" ? "E-SAGE" : settings_.deviceName;
            settings_.targetChips = ini_.ReadIni(section, "TARGET");
        } else if (key == "PRG") {
            settings_.hexPath = value;
        } else if (key == "FIRMWARE") {
            applyFirmware(value);
        } else if (key == "PRODCODE") {
            applyProductCode(value);
        } else if (key == "NOPROG") {
            settings_.noProgram = true;
        } else if (key == "IDONLY") {
            settings_.identifyOnly = settings_.noProgram = true;
        } else if (key == "BOOT") {
            settings_.bootLoop = settings_.noProgram = true;
        } else if (key == "SPY") {
            settings_.monitor = true;
        } else if (key == "USBID") {
            applyUsbId(value);
        } else if (key == "OLD_MODE") {
            settings_.OldMode = true;
        } else if (key == "TRY_BOTH") {
            settings_.TryBoth = true;
        } else if (key == "CMDLEN") {
            // Longer than the request buffer is as unusable as no number: skipped silently.
            if (auto length = ParseWholeNumber(value, 0, kMaxRequestLength)) {
                settings_.commandLengthOption = static_cast<int16_t>(*length);
            }
        }
    }

    void applyFirmware(const std::string& value) {
        const auto version = ParseWholeNumber(value, 0, kMaxFirmware);
        if (!version) {
            warn("Firmware version n\u00b0 must be numeric");
            return;
        }
        settings_.firmwareHigh = static_cast<uint8_t>(*version / 100);
        settings_.firmwareLow = static_cast<uint8_t>(*version % 100);
    }

    void applyProductCode(std::string value) {
        const std::string productText = GetToken(value, ":");
        const std::string highText = GetToken(value, ".");
        const auto product = ParseWholeNumber(productText, 0, 255);
        if (!product) {
            warn("Product code must be numeric");
            return;
        }
        const auto high = ParseWholeNumber(highText, 0, 255);
        const auto low = ParseWholeNumber(value, 0, 255);
        if (!high || !low) {
            warn("Version n\u00b0 incorrect");
            return;
        }
        settings_.productCode = static_cast<uint8_t>(*product);
        settings_.firmwareHigh = static_cast<uint8_t>(*high);
        settings_.firmwareLow = static_cast<uint8_t>(*low);
    }

    void applyUsbId(const std::string& value) {
        const auto id = ParseWholeNumber(value, INT32_MIN, INT32_MAX);
        if (!id) {
            warn("USB ID must be numeric");
            return;
        }
        settings_.UsbID = static_cast<int32_t>(*id);
    }

    bool checkDevice() {
        if (settings_.deviceName == "E-REC") {
            settings_.OldMode = settings_.TryBoth = true;
        }
        if (settings_.UsbID == -1) {
            return fail(words_("USB device ID not supplied"), kFromTheConfigurationProgram);
        }
        if (settings_.deviceName.empty() && !settings_.identifyOnly) {
            return fail(words_("Device not specified"), kFromTheConfigurationProgram);
        }
        if (!settings_.deviceName.empty() && settings_.targetChips.empty()) {
            return fail(
                Fill(words_("Device %1 not found in %2"), {settings_.deviceName, iniName()}),
                "Name a device of the parameter file, then start the update again.");
        }
        return true;
    }

    // The device section must give a usable request; a broken one ends the program clearly.
    bool readRequest() {
        if (settings_.targetChips.empty()) {
            settings_.requestLength = static_cast<uint8_t>(settings_.commandLengthOption);
            settings_.requestCode = boot::kBootloadRequestCode;
            return true;
        }
        const std::string& device = settings_.deviceName;
        const auto length = ParseWholeNumber(ini_.ReadIni(device, "CMDLEN"), 0, kMaxRequestLength);
        if (!length) {
            return fail(badNumber("CMDLEN", 0, kMaxRequestLength), kCorrectTheParameterFile);
        }
        const auto code = ParseWholeNumber(ini_.ReadIni(device, "CMDVAL"), INT16_MIN, INT16_MAX);
        if (!code) {
            return fail(badNumber("CMDVAL", INT16_MIN, INT16_MAX), kCorrectTheParameterFile);
        }
        settings_.requestLength = static_cast<uint8_t>(*length);
        settings_.requestCode = static_cast<int16_t>(*code);
        return true;
    }

    std::string badNumber(const char* key, int64_t minimum, int64_t maximum) const {
        return Fill(words_("Device %1: %2 in %3 must be a number from %4 to %5"),
                    {settings_.deviceName, key, iniName(), std::to_string(minimum),
                     std::to_string(maximum)});
    }

    void readWorkFiles() {
        auto inFolder = [&](const char* key) {
            return place_.folder + "/" + ini_.ReadIni("PIC18FBOOT", key);
        };
        settings_.workFiles = {inFolder("progmem"), inFolder("eedata"), inFolder("userid"),
                               inFolder("config")};
    }

    const ProgramPlace& place_;
    Dialogs& dialogs_;
    const Translate& words_;
    IniFile ini_;
    RunSettings settings_;
};

}  // namespace

std::string UsageText(const Translate& words) {
    // Each line: its option column as it stands, then its explanation in `words` (a sentence
    // that runs over lines is translated line by line, so that the columns stay).
    struct Line {
        const char* column;
        const char* explanation;
    };
    static constexpr Line kLines[] = {
        {"    device=<dev>", ""},
        {"    prg=<hex file>", ""},
        {"    usbid=<cxn>", ""},
        {"    cmdlen=<len>", ""},
        {"    firmware=<ver>", ""},
        {"    prodcode=<prd>", ""},
        {"    noprog\t\t", "Do not program (config bits only)"},
        {"    idonly\t\t", "Read and display device ID"},
        {"    boot\t\t", "Loop trying to force bootload"},
        {"    old_mode\t", "Use top-of-EEPROM as run-mode byte"},
        {"    try_both\t", "Use both 0xFF and top-of-EEPROM (old_style)"},
        {"\t\t", "as run-mode byte"},
        {"", ""},
        {"    <dev>\t\te-sage/e-sagepile/e-rec/e-torq/e-torqMX33/", ""},
        {"\t\te-streammeter/e-sage5-12/e-sage12-24", ""},
        {"    <hex file>\t", ".HEX file to program. If not specified, and neither"},
        {"\t\t", "the NOPROG or IDONLY options are present, you"},
        {"\t\t", "will be asked to locate it."},
        {"    <cxn>\t\t", "USB connection to use (typically 1)"},
        {"    <ver>\t\t", "version n\u00b0 of the firmware to be loaded (e-Torq only)"},
        {"    <prd>\t\t", "productID:versionH.versionL (ex 19:2.114 for an"},
        {"\t\t", "e-Rec V2.114)"},
        {"    <len>\t\t", "length of BOOTLOAD command for use with the"},
        {"\t\t", "IDONLY option, default is 9 (must be 8 for e-Rec)"},
    };
    std::string text = words("Command line parameters:") + " <opt1>;<opt2>;<opt3> ...";
    for (const Line& line : kLines) {
        text += "\r\n" + std::string(line.column);
        if (*line.explanation != '\0') {
            text += words(line.explanation);
        }
    }
    return text;
}

std::optional<RunSettings> ReadOptions(const std::string& commandLine, const ProgramPlace& place,
                                       Dialogs& dialogs, const Translate& words) {
    if (Trim(commandLine).empty()) {
        dialogs.showMessage(UsageText(words), place.name, BoxButtons::Ok, BoxIcon::None);
        return std::nullopt;
    }
    if (IniMissing(place.folder, place.name)) {
        ShowOptionError(dialogs, place.name, words,
                        Fill(words("Parameter file %1 missing"), {place.name + ".INI"}),
                        "Put back the parameter file that comes with the program, then start "
                        "the update again.");
        return std::nullopt;
    }
    return OptionReader(place, dialogs, words).read(commandLine);
}

std::string LanguageOption(const std::string& commandLine) {
    std::string language;
    ForEachOption(commandLine, [&](const std::string& key, const std::string& value) {
        if (key == "LANGUE") {
            language = value;
        }
    });
    return language;
}

}  // namespace mx
