#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ProgramFolders.h"
#include "platform/SystemServices.h"

namespace mx {

std::string RunningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : program.parent_path().string();
}

std::string UserDataHome() {
    return EnvironmentValue("XDG_DATA_HOME");
}

std::string UserHome() {
    if (std::string home = EnvironmentValue("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir) {
        return account->pw_dir;
    }
    return "";
}

}  // namespace mx
