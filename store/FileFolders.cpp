#include "store/FileFolders.h"

#include <filesystem>

#include "platform/DateFormat.h"
#include "store/ConfigStore.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

const char* FileFolders::LastFolderSetting(FileChoice kind) {
    switch (kind) {
        case FileChoice::Configuration:
            return "LastConfigurationFolder";
        case FileChoice::Report:
            return "LastReportFolder";
        case FileChoice::DataLog:
            return "LastDataLogFolder";
        case FileChoice::Firmware:
            break;
    }
    return "LastFirmwareFolder";
}

std::optional<std::string> FileFolders::existingFolder(const std::string& name) {
    const std::optional<std::string> folder = store_.LitParametre(name);
    if (folder && IsFolder(*folder)) {
        return folder;
    }
    return std::nullopt;
}

std::string FileFolders::dataFolder() const {
    return fs::path(store_.path()).parent_path().string();
}

std::string FileFolders::reportFolder() {
    return existingFolder(kReportFolder).value_or(dataFolder());
}

std::string FileFolders::startFolder(FileChoice kind, const std::string& firmwareFolder) {
    if (const auto last = existingFolder(LastFolderSetting(kind))) {
        return *last;
    }
    switch (kind) {
        case FileChoice::Configuration:
            return existingFolder(kConfigurationFolder).value_or(dataFolder());
        case FileChoice::Report:
            return reportFolder();
        case FileChoice::Firmware:
            if (IsFolder(firmwareFolder)) {
                return firmwareFolder;
            }
            break;
        case FileChoice::DataLog:
            break;
    }
    return dataFolder();
}

std::string FileFolders::suggestedPath(FileChoice kind, const std::string& name) {
    return (fs::path(startFolder(kind)) / name).string();
}

void FileFolders::remember(FileChoice kind, const std::string& chosenPath) {
    const std::string folder = fs::path(chosenPath).parent_path().string();
    const char* setting = LastFolderSetting(kind);
    if (!folder.empty() && store_.LitParametre(setting) != folder) {
        store_.EcritParametre(setting, folder);
    }
}

std::string SuggestedFileName(std::optional<int64_t> serialNumber, const LocalDateTime& date,
                              const std::string& extension) {
    const std::string day = FormatDateTime(date, "yyyy-MM-dd");
    return (serialNumber ? std::to_string(*serialNumber) + "_" + day : day) + extension;
}

std::string FirmwareFolderNear(const std::string& dataFolder, const std::string& programFolder) {
    const fs::path program(programFolder);
    for (const fs::path& candidate : {fs::path(dataFolder) / "firmware", program / "firmware",
                                      program.parent_path() / "firmware"}) {
        if (candidate.is_absolute() && IsFolder(candidate.string())) {
            return candidate.string();
        }
    }
    return "";
}

}  // namespace mx
