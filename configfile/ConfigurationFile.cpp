#include "configfile/ConfigurationFile.h"

#include <filesystem>
#include <system_error>

#include "store/XmlFile.h"

namespace mx::configfile {

std::optional<Problem> SaveConfiguration(const std::string& path,
                                         const Configuration& configuration) {
    const std::string problem = ReplaceFile(path, ToJson(configuration));
    if (!problem.empty()) {
        return Problem{"The configuration file cannot be written", problem};
    }
    return std::nullopt;
}

Loaded LoadConfiguration(const std::string& path) {
    const char* const cannotRead = "The configuration file cannot be read";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!error && status.type() != std::filesystem::file_type::regular) {
        return {std::nullopt, {cannotRead, path + " is not a file"}};
    }
    const auto size = error ? 0 : std::filesystem::file_size(path, error);
    if (!error && size > kLargestFile) {
        return {std::nullopt,
                {"The file is not an e-Torq MX33 configuration",
                 path + " is larger than " + std::to_string(kLargestFile) + " bytes"}};
    }
    std::string text;
    if (const std::string problem = ReadFileBytes(path, text); !problem.empty()) {
        return {std::nullopt, {cannotRead, problem}};
    }
    return FromJson(text);
}

}  // namespace mx::configfile
