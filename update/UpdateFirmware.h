#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessStarter.h"
#include "platform/Services.h"
#include "protocol/LoaderResult.h"
#include "store/FileFolders.h"

namespace mx {

// The actuator an update is for, as the confirmation names it.
struct UpdateTarget {
    int32_t usbId = 1;
    std::string serialNumber;  // empty when unknown
    std::string firmware;      // the version it has ("2.70"); empty when unknown
    bool silent = false;       // it answers no identity frame: perhaps waiting in its bootloader
};

// A run of the loader that has ended: what it was started for, its exit status, and the result
// it left (nothing when it left none).
struct LoaderEnd {
    UpdateTarget target;
    std::string file;    // the firmware file
    std::string digits;  // its version digits, "271"
    int status = 0;
    std::optional<LoaderResult> result;
};

// The firmware update of the main window. It asks for confirmation naming the actuator and the
// firmware it has, lets the user pick a firmware file (the file dialog starts in the folder of
// the file picked last, kept in config.xml, else where firmware files are, see
// FirmwareFolderNear), checks from the file's name that it is meant for the MX33 and is
// version 2.70 or later, shows the file's version and asks again, then starts the firmware
// loader beside the program with the language, the actuator's unique id, the file and its
// version digits, and watches it until it ends. Every refusal is shown in a box.
class FirmwareLauncher {
  public:
    // Without `folders` the file dialog opens where firmware files are and nothing is kept.
    FirmwareLauncher(Dialogs& dialogs, Translate translate, std::string programFolder,
                     ProcessStarter& starter, FileFolders* folders = nullptr);

    // True when the loader was started; it returns at once after the start.
    bool UpdateFirmware(const std::string& language, const UpdateTarget& target);

    // Where the loader leaves the result of its runs (its data folder); empty: not looked at.
    std::string resultFolder;
    // Runs once a loader started here has ended, on a thread of its own; not once the launcher
    // is destroyed.
    std::function<void(const LoaderEnd&)> onLoaderEnded;

  private:
    bool confirm(const std::string& text);
    std::string startFolder();
    std::string resultPath(int32_t usbId) const;
    void ended(LoaderEnd run, int status);

    Dialogs& dialogs_;
    Translate translate_;
    std::string programFolder_;
    ProcessStarter& starter_;
    FileFolders* folders_;
    std::vector<std::unique_ptr<ProcessWatch>> watches_;  // last: they stop first
};

// The pieces of UpdateFirmware.

// The loader's path in the program's folder.
std::string LoaderPath(const std::string& programFolder);

// True when the path names an MX33 firmware file: "E-MX33_V" in any case somewhere in it.
bool IsMx33FirmwareName(std::string_view path);

// The text between the first "_V" (case counts) and the last four characters, without its dots:
// "/fw/E-MX33_V2.70.hex" gives "270". Without "_V" the text starts at the second character.
std::string VersionDigits(std::string_view path);

// The version digits as a number; nothing unless they are decimal digits only.
std::optional<double> VersionNumber(std::string_view digits);

// The version the digits stand for: "271" gives "2.71", "1000" gives "10.00".
std::string VersionText(std::string_view digits);

// The loader's command line after its own path:
// "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=<path>;firmware=270".
// The loader cuts its options at ";": the language loses every ";" it holds (it only names the
// language), the path must hold none (UpdateFirmware refuses such a file, since without them
// the path would name another one), the id and the digits are numbers.
std::string LoaderCommandText(const std::string& language, int32_t usbId, const std::string& path,
                              const std::string& digits);

// The command text as program arguments: split at every blank, so that the arguments joined with
// single blanks give the text back exactly.
std::vector<std::string> SplitAtBlanks(const std::string& text);

}  // namespace mx
