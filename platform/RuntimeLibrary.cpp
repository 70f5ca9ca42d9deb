#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace mx {

std::string LocateRuntimeLibrary(const char* environmentName, const char* fileName) {
    const char* chosen = std::getenv(environmentName);
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = program.parent_path() / fileName;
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
