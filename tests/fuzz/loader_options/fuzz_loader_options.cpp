// The loader's option reading and its parameter file on arbitrary text. The input is the command
// line, a section name and a key name, one per line, then the whole of fwloader.INI (none when
// nothing follows).

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "loader/IniFile.h"
#include "loader/Options.h"
#include "loader/Text.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeServices.h"

namespace {

using mx::fuzz::Folder;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Cutting a text into tokens loses nothing but the blanks around it and the delimiters.
void CheckTokens(std::string text) {
    for (int guard = 0; guard < 1000 && !mx::Trim(text).empty(); ++guard) {
        const std::string before = mx::Trim(text);
        const std::string token = mx::GetToken(text, ";");
        const bool cut = before.size() > token.size();
        FUZZ_CHECK(before == token + (cut ? ";" + text : ""), "GetToken lost text of " + before);
        FUZZ_CHECK(text.size() < before.size(), "GetToken made no progress on " + before);
    }
}

// A value is found the same way whatever the case of the names and the blanks around them.
void CheckIni(const mx::IniFile& ini, const std::string& section, const std::string& key) {
    const std::string value = ini.ReadIni(section, key);
    FUZZ_CHECK(value.size() <= mx::IniFile::kValueLimit, "value longer than the limit: " + value);
    FUZZ_CHECK(value.find('\n') == std::string::npos, "value runs over a line end");
    FUZZ_CHECK(ini.ReadIni(" " + mx::ToUpper(section) + "\t", Lower(key) + " ") == value,
               "[" + section + "] " + key + " depends on case or blanks");
}

void CheckSettings(const mx::RunSettings& settings, const mx::test::FakeDialogs& dialogs,
                   const std::string& folder) {
    for (const auto& box : dialogs.boxes) {
        FUZZ_CHECK(box.icon == mx::BoxIcon::Warning, "a run goes on after the box " + box.text);
    }
    FUZZ_CHECK(settings.UsbID != -1, "a run without a USB ID");
    FUZZ_CHECK(settings.deviceName == mx::ToUpper(settings.deviceName), "device name case");
    FUZZ_CHECK(!settings.deviceName.empty() || settings.identifyOnly, "a run without a device");
    FUZZ_CHECK(settings.deviceName.empty() || !settings.targetChips.empty(),
               "device " + settings.deviceName + " without target chips");
    FUZZ_CHECK(settings.deviceName != "E-REC" || (settings.OldMode && settings.TryBoth),
               "E-REC without both run-mode bytes");
    FUZZ_CHECK(!settings.identifyOnly || settings.noProgram, "identify-only would program");
    FUZZ_CHECK(!settings.bootLoop || settings.noProgram, "boot loop would program");
    // The bootload request is built in a 51-byte buffer.
    FUZZ_CHECK(settings.requestLength <= 51,
               "request length " + std::to_string(settings.requestLength));
    for (const std::string* file : {&settings.workFiles.progmem, &settings.workFiles.eedata,
                                    &settings.workFiles.userid, &settings.workFiles.config}) {
        FUZZ_CHECK(file->rfind(mx::JoinPath(folder, ""), 0) == 0,
                   "work file outside the folder: " + *file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mx::fuzz::Fields fields(data, size);
    const std::string commandLine = fields.line();
    const std::string section = fields.line();
    const std::string key = fields.line();
    const std::string folder = Folder().path().string();
    const std::string ini = fields.rest();
    if (ini.empty()) {
        std::filesystem::remove(mx::IniPath(folder, "fwloader"));  // no parameter file at all
    } else {
        mx::test::WriteBytes(mx::IniPath(folder, "fwloader"), ini);
    }

    CheckTokens(commandLine);
    CheckIni(mx::IniFile(mx::IniPath(folder, "fwloader")), section, key);

    mx::test::FakeDialogs dialogs;
    const auto settings = mx::ReadOptions(commandLine, {folder, "fwloader"}, dialogs);
    if (settings) {
        CheckSettings(*settings, dialogs, folder);
    } else {
        FUZZ_CHECK(!dialogs.boxes.empty(), "the program ends without telling why");
        const mx::BoxIcon last = dialogs.boxes.back().icon;
        FUZZ_CHECK(last == mx::BoxIcon::Error || last == mx::BoxIcon::None,
                   "the program ends on the box " + dialogs.boxes.back().text);
    }
    return 0;
}
