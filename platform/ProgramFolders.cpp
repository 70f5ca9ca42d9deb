#include "platform/ProgramFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace mx {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.bad() ? std::nullopt : std::optional(std::move(bytes));
}

// Copies `from` over `to` through a file beside it, so that `to` is never left half written.
// Returns why it failed, or an empty text.
std::string CopyReplacing(const fs::path& from, const fs::path& to) {
    const fs::path part = to.string() + ".part";
    std::error_code error;
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::rename(part, to, error);
    }
    if (error) {
        const std::string reason = error.message();
        fs::remove(part, error);
        return "Cannot write " + to.string() + ": " + reason + ".";
    }
    return "";
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string AccountHome() {
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir) {
        return account->pw_dir;
    }
    return "";
}

}  // namespace

std::string RunningProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? "" : program.parent_path().string();
}

ProgramFolders FindProgramFolders(const std::string& programFolder, const std::string& dataHome,
                                  const std::string& home) {
    const fs::path program(programFolder);
    const fs::path shipped = program.parent_path().parent_path() / "share" / kPackageName;
    std::error_code error;
    const bool installed = program.filename() == kPackageName &&
                           program.parent_path().filename() == "lib" &&
                           fs::is_directory(shipped, error);
    if (!installed) {
        return {programFolder, programFolder, programFolder, false};
    }
    const fs::path dataRoot =
        fs::path(dataHome).is_absolute() ? fs::path(dataHome) : fs::path(home) / ".local" / "share";
    return {programFolder, shipped.string(), (dataRoot / kPackageName).string(), true};
}

ProgramFolders RunningProgramFolders() {
    std::string home = EnvironmentText("HOME");
    if (home.empty()) {
        home = AccountHome();
    }
    std::string program = RunningProgramFolder();
    if (program.empty()) {
        std::error_code error;
        program = fs::current_path(error).string();
    }
    return FindProgramFolders(program, EnvironmentText("XDG_DATA_HOME"), home);
}

std::string KeepUserCopy(const ProgramFolders& folders, const std::string& name,
                         const MergeShippedFile& merge) {
    if (!folders.installed) {
        return "";
    }
    const fs::path shipped = fs::path(folders.shipped) / name;
    const fs::path user = fs::path(folders.data) / name;
    const fs::path base = fs::path(folders.data) / ".shipped" / name;
    std::error_code error;
    fs::create_directories(base.parent_path(), error);
    if (error) {
        return "Cannot create the folder " + base.parent_path().string() + ": " + error.message() +
               ".";
    }
    const std::optional<std::string> shippedBytes = ReadWhole(shipped);
    if (!shippedBytes) {
        return "Cannot read " + shipped.string() + ".";
    }
    const std::optional<std::string> userBytes = ReadWhole(user);
    if (!userBytes && fs::exists(user, error)) {
        return "Cannot read " + user.string() + ".";
    }
    const std::optional<std::string> baseBytes = ReadWhole(base);
    if (userBytes && baseBytes == shippedBytes) {
        return "";
    }
    std::string told;
    if (!userBytes || userBytes == baseBytes) {
        if (std::string problem = CopyReplacing(shipped, user); !problem.empty()) {
            return problem;
        }
    } else if (merge) {
        if (std::string problem = CopyReplacing(user, user.string() + ".old"); !problem.empty()) {
            return problem;
        }
        if (std::string problem = merge(shipped, baseBytes ? base.string() : "", user);
            !problem.empty()) {
            return "The newer " + name + " that came with the program could not be merged with " +
                   user.string() + ", which is kept as it was: " + problem;
        }
    } else {
        const fs::path beside = user.string() + ".new";
        if (std::string problem = CopyReplacing(shipped, beside); !problem.empty()) {
            return problem;
        }
        told = "A newer " + name + " came with the program; " + user.string() +
               " has been changed and is kept as it is, the new one is " + beside.string() + ".";
    }
    if (std::string problem = CopyReplacing(shipped, base); !problem.empty()) {
        return problem;
    }
    return told;
}

}  // namespace mx
