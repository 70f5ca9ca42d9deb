#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ProgramFolders.h"

namespace mx {

std::string LocateRuntimeLibrary(const char* environmentName, const char* fileName) {
    const char* chosen = std::getenv(environmentName);
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    if (const std::string folder = RunningProgramFolder(); !folder.empty()) {
        const std::filesystem::path beside = std::filesystem::path(folder) / fileName;
        std::error_code error;
        if (std::filesystem::exists(beside, error)) {
            return beside.string();
        }
    }
    return fileName;
}

std::string RuntimeLibraryError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace mx
