#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Services.h"

namespace mx {

class ConfigStore;

// The kinds of files the program's choosers ask for; each remembers the folder of its own.
enum class FileChoice { Configuration, Report, DataLog, Firmware };

// Where the file choosers open and where production reports go, kept as settings of config.xml:
// the folder chosen in Preferences for reports (ReportFolder) and the default folder of saved
// configurations (ConfigurationFolder), and of each kind the folder a file was last chosen in
// (LastConfigurationFolder, LastReportFolder, LastDataLogFolder, LastFirmwareFolder). A folder
// that is not set, or no longer exists, gives way to the next one; the last is the folder of
// config.xml. A config.xml without these settings keeps none of them (see ConfigStore).
class FileFolders {
  public:
    static constexpr const char* kReportFolder = "ReportFolder";
    static constexpr const char* kConfigurationFolder = "ConfigurationFolder";

    explicit FileFolders(ConfigStore& store) : store_(store) {}

    // The folder a chooser of `kind` opens in: the last one of that kind, else the kind's default
    // (the configurations' or the reports' folder, for firmware `firmwareFolder`), else the
    // folder of config.xml.
    std::string startFolder(FileChoice kind, const std::string& firmwareFolder = "");
    // The place a save chooser of `kind` opens at: its start folder and the name it suggests.
    std::string suggestedPath(FileChoice kind, const std::string& name);
    // Notes the folder of `chosenPath`, a file the user picked, as the last one of its kind.
    void remember(FileChoice kind, const std::string& chosenPath);

    // Where production reports with an order number are written.
    std::string reportFolder();
    // The folder of config.xml, where everything goes that has no folder of its own.
    std::string dataFolder() const;

    // The setting that keeps the last folder of `kind`.
    static const char* LastFolderSetting(FileChoice kind);

  private:
    // The folder the setting `name` names, when it is set and exists.
    std::optional<std::string> existingFolder(const std::string& name);

    ConfigStore& store_;
};

// The name a save chooser suggests for a file of an actuator: "SERIAL_YYYY-MM-DD" and the
// extension, or the date alone when the serial number is not known.
std::string SuggestedFileName(std::optional<int64_t> serialNumber, const LocalDateTime& date,
                              const std::string& extension);

// Where firmware files are looked for first, for a program in `programFolder`: a "firmware"
// folder beside config.xml (`dataFolder`), in the program's folder or beside it (where
// scripts/make-firmware puts them in a build tree), the first that exists; empty when none does.
std::string FirmwareFolderNear(const std::string& dataFolder, const std::string& programFolder);

}  // namespace mx
