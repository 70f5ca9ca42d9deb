#include "configfile/ConfigurationFile.h"

#include "platform/Files.h"

namespace mx::configfile {

namespace {

const char* const kCannotWrite = "The configuration file cannot be written";

}  // namespace

std::optional<Problem> SaveConfiguration(const std::string& path,
                                         const Configuration& configuration) {
    const std::string problem = ReplaceFile(path, ToJson(configuration));
    if (!problem.empty()) {
        return Problem{kCannotWrite, problem};
    }
    return std::nullopt;
}

std::optional<Problem> RefuseSave(const std::string& path) {
    const std::string problem = CheckReplaceable(path);
    if (!problem.empty()) {
        return Problem{kCannotWrite, problem};
    }
    return std::nullopt;
}

Loaded LoadConfiguration(const std::string& path) {
    std::string text;
    const FileReading reading = ReadRegularFile(path, text, kLargestFile);
    if (reading.failure == ReadFailure::TooLarge) {
        return {std::nullopt, {"The file is not an e-Torq MX33 configuration", reading.problem}};
    }
    if (!reading.ok()) {
        return {std::nullopt, {"The configuration file cannot be read", reading.problem}};
    }
    return FromJson(text);
}

}  // namespace mx::configfile
