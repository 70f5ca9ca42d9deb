/*
 * Takes the user from a first confirmation to a running firmware loader, and reports how that
 * loader ended. UpdateFirmware goes through the steps in order, and a refusal or failure at one
 * returns false before the loader runs. The version digits cut from the file's name are used three
 * times: for the minimum check, for the version shown to the user and in the loader's options.
 * Once the process ends, ended() adds the exit status and the result file's content to the data
 * gathered at the start, and hands them to onLoaderEnded.
 */
#include "update/UpdateFirmware.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

#include "store/TextCodec.h"

namespace mx {

namespace {

constexpr const char* kLoaderName = "fwloader";
// What every box of the update is about.
constexpr const char* kSubject = "Updating the firmware";
constexpr const char* kHexFilter = "INHEX32 Files (*.HEX)|*.HEX";
// Compared with digits whose dot is gone, so 270 stands for version 2.70.
constexpr int kMinimumVersion = 270;
constexpr const char* kLineEnd = "\r\n";
// The loader cuts its options at this character.
constexpr char kOptionSeparator = ';';

void Warn(Dialogs& dialogs, const Translate& translate, const std::string& text) {
    dialogs.showMessage(text, translate(kSubject), BoxButtons::Ok, BoxIcon::Warning);
}

// The checks of the chosen file; the version digits when the file may be handed to the loader.
std::optional<std::string> CheckedVersionDigits(Dialogs& dialogs, const Translate& translate,
                                                const std::string& path) {
    const auto warn = [&](const std::string& text) { Warn(dialogs, translate, text); };
    if (!IsMx33FirmwareName(path)) {
        warn(translate("Invalid File Name (E-MX33_VX.XX.hex)") + " : " + kLineEnd + path);
        return std::nullopt;
    }
    // The whole path is tested, folders included, because all of it goes into the `prg=` option.
    if (path.find(kOptionSeparator) != std::string::npos) {
        warn(translate("The firmware loader cannot take a file whose path holds \";\"") + " : " +
             kLineEnd + path);
        return std::nullopt;
    }
    const std::string digits = VersionDigits(path);
    const std::optional<double> version = VersionNumber(digits);
    if (!version) {
        warn(translate("Invalid Version Number") + " : " + digits);
        return std::nullopt;
    }
    if (*version < kMinimumVersion) {
        warn(translate("This version number is lower than version Number 2.70, you need "
                       "E-MX33_V2.70.hex or higher") +
             " : " + kLineEnd + path);
        return std::nullopt;
    }
    return digits;
}

}  // namespace

std::string LoaderPath(const std::string& programFolder) {
    return (std::filesystem::path(programFolder) / kLoaderName).string();
}

bool IsMx33FirmwareName(std::string_view path) {
    return UpperCase(path).find("E-MX33_V") != std::string::npos;
}

std::string VersionDigits(std::string_view path) {
    // p is the 1-based position of "_V", 0 when there is none; the text runs from the character
    // two places after p up to the last four characters.
    const size_t found = path.find("_V");
    const long p = found == std::string_view::npos ? 0 : static_cast<long>(found) + 1;
    // The 5 is the last four characters plus one, because the text starts at 0-based index p + 1.
    // In "E-MX33_V2.70.hex" (16 characters) "_V" is at index 6, so p is 7, the length is 16 - 7 -
    // 5 = 4, and the text from index 8 is "2.70". A path too short for this gives an empty text,
    // which VersionNumber refuses.
    const long length = static_cast<long>(path.size()) - p - 5;
    if (length <= 0) {
        return "";
    }
    std::string text(path.substr(static_cast<size_t>(p) + 1, static_cast<size_t>(length)));
    std::erase(text, '.');
    return text;
}

std::optional<double> VersionNumber(std::string_view digits) {
    // std::from_chars alone would accept a minus sign, a fraction or an exponent, and would stop
    // without error at the first character that doesn't fit, so "270b" would pass as 270. Digits
    // too many for a double fail in the conversion and also give nothing.
    const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    double number = 0;
    if (!allDigits ||
        std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc()) {
        return std::nullopt;
    }
    return number;
}

std::string LoaderCommandText(const std::string& language, int32_t usbId, const std::string& path,
                              const std::string& digits) {
    std::string languageValue = language;
    std::erase(languageValue, kOptionSeparator);
    return "LANGUE=" + languageValue +
           " ;device=e-TorqMX33;try_both;USBID=" + std::to_string(usbId) + ";prg=" + path +
           ";firmware=" + digits;
}

std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Two blanks in a row give an empty part between them: "a  b" becomes "a", "", "b". Dropping
    // the empty part would lose a blank from a path when the parts are joined again.
    for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', start)) {
        parts.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string VersionText(std::string_view digits) {
    // Leading zeros go first, then the text is padded to three digits so that one always stands
    // before the dot: "0271" gives "2.71" and "5" gives "0.05". For zeros only, find_first_not_of
    // returns npos; std::min turns that into the full length, which leaves an empty text and so
    // "0.00".
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    std::string whole(digits.substr(first));
    whole.insert(0, whole.size() < 3 ? 3 - whole.size() : 0, '0');
    return whole.substr(0, whole.size() - 2) + "." + whole.substr(whole.size() - 2);
}

FirmwareLauncher::FirmwareLauncher(Dialogs& dialogs, Translate translate, std::string programFolder,
                                   ProcessStarter& starter, FileFolders* folders)
    : dialogs_(dialogs),
      translate_(std::move(translate)),
      programFolder_(std::move(programFolder)),
      starter_(starter),
      folders_(folders) {}

std::string FirmwareLauncher::startFolder() {
    if (!folders_) {
        return FirmwareFolderNear("", programFolder_);
    }
    return folders_->startFolder(FileChoice::Firmware,
                                 FirmwareFolderNear(folders_->dataFolder(), programFolder_));
}

bool FirmwareLauncher::confirm(const std::string& text) {
    return dialogs_.showMessage(text, translate_(kSubject), BoxButtons::YesNo, BoxIcon::Question) ==
           BoxAnswer::Yes;
}

bool FirmwareLauncher::UpdateFirmware(const std::string& language, const UpdateTarget& target) {
    std::string actuator = translate_("Actuator") + " " + std::to_string(target.usbId);
    if (!target.serialNumber.empty()) {
        actuator += ", " + translate_("serial number") + " " + target.serialNumber;
    }
    // For a silent actuator this line takes the place of the firmware version, even when one is
    // known.
    if (target.silent) {
        actuator +=
            kLineEnd + translate_("It does not answer: it may be waiting in its bootloader.");
    } else if (!target.firmware.empty()) {
        actuator += kLineEnd + translate_("Firmware") + " " + target.firmware;
    }
    if (!confirm(translate_("Etes vous sur de vouloir changer la version actuelle ? ") + kLineEnd +
                 kLineEnd + actuator)) {
        return false;
    }
    const std::string path =
        dialogs_.chooseOpenFile(translate_("Ouvrir Fichier HEX"), kHexFilter, startFolder());
    if (path.empty()) {
        return false;
    }
    // Done before the checks, so a file that is refused below is remembered too.
    if (folders_) {
        folders_->remember(FileChoice::Firmware, path);
    }
    const std::optional<std::string> digits = CheckedVersionDigits(dialogs_, translate_, path);
    if (!digits) {
        return false;
    }
    const std::string loader = LoaderPath(programFolder_);
    // Passing an error code selects the overloads that don't throw. A path that cannot be examined
    // then counts as a missing loader, and a failed removal of the old result doesn't stop the
    // update.
    std::error_code unused;
    if (!std::filesystem::is_regular_file(loader, unused)) {
        dialogs_.showMessage(
            translate_("The firmware loader cannot be found") + " : " + kLineEnd + loader,
            translate_(kSubject), BoxButtons::Ok, BoxIcon::Error);
        return false;
    }
    if (!confirm(path + kLineEnd + translate_("Firmware of the file") + " " + VersionText(*digits) +
                 kLineEnd + actuator + kLineEnd + kLineEnd + translate_("Start the update?"))) {
        return false;
    }
    // A result left by an earlier run is not this run's.
    if (!resultFolder.empty()) {
        // This must come before the start: ended() reads the same path, and a loader that leaves
        // no result would otherwise be reported with the old one.
        std::filesystem::remove(resultPath(target.usbId), unused);
    }
    // The status is a placeholder until ended() fills it in. The callback holds its own copy of
    // `run`, because this function returns while the loader is still running.
    LoaderEnd run{target, path, *digits, 0, std::nullopt};
    std::unique_ptr<ProcessWatch> watch = starter_.startWatched(
        loader, SplitAtBlanks(LoaderCommandText(language, target.usbId, path, *digits)),
        [this, run](int status) { ended(run, status); });
    if (!watch) {
        dialogs_.showMessage(
            translate_("The firmware loader could not be started") + " : " + kLineEnd + loader,
            translate_(kSubject), BoxButtons::Ok, BoxIcon::Error);
        return false;
    }
    // The watch is kept in the launcher because its callback uses `this`; as the last member, the
    // list is destroyed before the members that callback reads.
    watches_.push_back(std::move(watch));
    return true;
}

std::string FirmwareLauncher::resultPath(int32_t usbId) const {
    return (std::filesystem::path(resultFolder) / LoaderResultName(usbId)).string();
}

void FirmwareLauncher::ended(LoaderEnd run, int status) {
    run.status = status;
    if (!resultFolder.empty()) {
        std::ifstream file(resultPath(run.target.usbId), std::ios::binary);
        // Only the first line counts. When the file is absent or empty, `result` stays without a
        // value and the end is still reported with its status.
        std::string line;
        if (std::getline(file, line)) {
            run.result = ParseLoaderResult(line);
        }
    }
    if (onLoaderEnded) {
        onLoaderEnded(run);
    }
}

}  // namespace mx
