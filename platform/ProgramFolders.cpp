#include "platform/ProgramFolders.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/Paths.h"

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
    fs::path part = to;
    part += ".part";
    std::error_code error;
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::rename(part, to, error);
    }
    if (error) {
        const std::string reason = error.message();
        fs::remove(part, error);
        return "Cannot write " + TextOf(to) + ": " + reason + ".";
    }
    return "";
}

}  // namespace

ProgramFolders FindProgramFolders(const std::string& programFolder, const std::string& dataHome,
                                  const std::string& home) {
    const fs::path program = PathOf(programFolder);
    const fs::path shipped = program.parent_path().parent_path() / "share" / kPackageName;
    std::error_code error;
    const bool installed = program.filename() == kPackageName &&
                           program.parent_path().filename() == "lib" &&
                           fs::is_directory(shipped, error);
    if (!installed) {
        return {programFolder, programFolder, programFolder, false};
    }
    const fs::path dataRoot =
        PathOf(dataHome).is_absolute() ? PathOf(dataHome) : PathOf(home) / ".local" / "share";
    return {programFolder, TextOf(shipped), TextOf(dataRoot / kPackageName), true};
}

ProgramFolders RunningProgramFolders() {
    std::string program = RunningProgramFolder();
    if (program.empty()) {
        std::error_code error;
        program = TextOf(fs::current_path(error));
    }
    return FindProgramFolders(program, UserDataHome(), UserHome());
}

std::string KeepUserCopy(const ProgramFolders& folders, const std::string& name,
                         const MergeShippedFile& merge) {
    if (!folders.installed) {
        return "";
    }
    const fs::path shipped = PathOf(folders.shipped) / PathOf(name);
    const fs::path user = PathOf(folders.data) / PathOf(name);
    const fs::path base = PathOf(folders.data) / ".shipped" / PathOf(name);
    std::error_code error;
    fs::create_directories(base.parent_path(), error);
    if (error) {
        return "Cannot create the folder " + TextOf(base.parent_path()) + ": " + error.message() +
               ".";
    }
    const std::optional<std::string> shippedBytes = ReadWhole(shipped);
    if (!shippedBytes) {
        return "Cannot read " + TextOf(shipped) + ".";
    }
    const std::optional<std::string> userBytes = ReadWhole(user);
    if (!userBytes && fs::exists(user, error)) {
        return "Cannot read " + TextOf(user) + ".";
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
        if (std::string problem = CopyReplacing(user, PathOf(TextOf(user) + ".old"));
            !problem.empty()) {
            return problem;
        }
        if (std::string problem =
                merge(TextOf(shipped), baseBytes ? TextOf(base) : "", TextOf(user));
            !problem.empty()) {
            return "The newer " + name + " that came with the program could not be merged with " +
                   TextOf(user) + ", which is kept as it was: " + problem;
        }
    } else {
        const fs::path beside = PathOf(TextOf(user) + ".new");
        if (std::string problem = CopyReplacing(shipped, beside); !problem.empty()) {
            return problem;
        }
        told = "A newer " + name + " came with the program; " + TextOf(user) +
               " has been changed and is kept as it is, the new one is " + TextOf(beside) + ".";
    }
    if (std::string problem = CopyReplacing(shipped, base); !problem.empty()) {
        return problem;
    }
    return told;
}

}  // namespace mx
