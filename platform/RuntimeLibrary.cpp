#include "platform/RuntimeLibrary.h"

#include <filesystem>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/SystemServices.h"

namespace mx {

std::string LocateRuntimeLibrary(const char* environmentName, const std::string& fileName) {
    if (std::string chosen = EnvironmentValue(environmentName); !chosen.empty()) {
        return chosen;
    }
    if (const std::string folder = RunningProgramFolder(); !folder.empty()) {
        const std::filesystem::path beside = PathOf(folder) / PathOf(fileName);
        std::error_code error;
        if (std::filesystem::exists(beside, error)) {
            return TextOf(beside);
        }
    }
    return fileName;
}

}  // namespace mx
