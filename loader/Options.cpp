#include "loader/Options.h"

#include <vector>

#include "loader/Text.h"
#include "platform/Paths.h"

namespace mx {

namespace {

constexpr int64_t kMaxFirmware = 255 * 100 + 99;
constexpr int64_t kMaxRequestLength = 51;

class OptionReader {
  public:
    OptionReader(const ProgramPlace& place, Dialogs& dialogs)
        : place_(place), dialogs_(dialogs), ini_(IniPath(place.folder, place.name)) {}

    std::optional<RunSettings> read(std::string rest) {
        while (!Trim(rest).empty()) {
            std::string option = GetToken(rest, ";");
            const std::string key = ToUpper(Trim(GetToken(option, "=")));
            apply(key, Trim(option));
        }
        if (!checkDevice() || !readRequest()) {
            return std::nullopt;
        }
        readWorkFiles();
        return settings_;
    }

  private:
    void warn(const std::string& text) {
        dialogs_.showMessage(text, place_.name, BoxButtons::Ok, BoxIcon::Warning);
    }
    bool fail(const std::string& text) {
        dialogs_.showMessage(text, place_.name, BoxButtons::Ok, BoxIcon::Error);
        return false;
    }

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
            return fail("USB device ID not supplied");
        }
        if (settings_.deviceName.empty() && !settings_.identifyOnly) {
            return fail("Device not specified");
        }
        if (!settings_.deviceName.empty() && settings_.targetChips.empty()) {
            return fail("Device " + settings_.deviceName + " not found in " + place_.name + ".INI");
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
            return fail("Device " + device + ": CMDLEN in " + place_.name +
                        ".INI must be a number from 0 to " + std::to_string(kMaxRequestLength));
        }
        const auto code = ParseWholeNumber(ini_.ReadIni(device, "CMDVAL"), INT16_MIN, INT16_MAX);
        if (!code) {
            return fail("Device " + device + ": CMDVAL in " + place_.name +
                        ".INI must be a number from -32768 to 32767");
        }
        settings_.requestLength = static_cast<uint8_t>(*length);
        settings_.requestCode = static_cast<int16_t>(*code);
        return true;
    }

    void readWorkFiles() {
        auto inFolder = [&](const char* key) {
            return JoinPath(place_.folder, ini_.ReadIni("PIC18FBOOT", key));
        };
        settings_.workFiles = {inFolder("progmem"), inFolder("eedata"), inFolder("userid"),
                               inFolder("config")};
    }

    const ProgramPlace& place_;
    Dialogs& dialogs_;
    IniFile ini_;
    RunSettings settings_;
};

}  // namespace

std::string UsageText() {
    static const std::vector<std::string> kLines = {
        "Command line parameters: <opt1>;<opt2>;<opt3> ...",
        "    device=<dev>",
        "    prg=<hex file>",
        "    usbid=<cxn>",
        "    cmdlen=<len>",
        "    firmware=<ver>",
        "    prodcode=<prd>",
        "    noprog\t\tDo not program (config bits only)",
        "    idonly\t\tRead and display device ID",
        "    boot\t\tLoop trying to force bootload",
        "    old_mode\tUse top-of-EEPROM as run-mode byte",
        "    try_both\tUse both 0xFF and top-of-EEPROM (old_style)",
        "\t\tas run-mode byte",
        "",
        "    <dev>\t\te-sage/e-sagepile/e-rec/e-torq/e-torqMX33/",
        "\t\te-streammeter/e-sage5-12/e-sage12-24",
        "    <hex file>\t.HEX file to program. If not specified, and neither",
        "\t\tthe NOPROG or IDONLY options are present, you",
        "\t\twill be asked to locate it.",
        "    <cxn>\t\tUSB connection to use (typically 1)",
        "    <ver>\t\tversion n\u00b0 of the firmware to be loaded (e-Torq only)",
        "    <prd>\t\tproductID:versionH.versionL (ex 19:2.114 for an",
        "\t\te-Rec V2.114)",
        "    <len>\t\tlength of BOOTLOAD command for use with the",
        "\t\tIDONLY option, default is 9 (must be 8 for e-Rec)",
    };
    std::string text;
    for (size_t i = 0; i < kLines.size(); ++i) {
        text += (i == 0 ? "" : "\r\n") + kLines[i];
    }
    return text;
}

std::optional<RunSettings> ReadOptions(const std::string& commandLine, const ProgramPlace& place,
                                       Dialogs& dialogs) {
    if (Trim(commandLine).empty()) {
        dialogs.showMessage(UsageText(), place.name, BoxButtons::Ok, BoxIcon::None);
        return std::nullopt;
    }
    if (IniMissing(place.folder, place.name)) {
        dialogs.showMessage("Parameter file " + place.name + ".INI missing", place.name,
                            BoxButtons::Ok, BoxIcon::Error);
        return std::nullopt;
    }
    return OptionReader(place, dialogs).read(commandLine);
}

}  // namespace mx
