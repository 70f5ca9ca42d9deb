#include "platform/ProgramFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Files.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

// The bytes of a regular file; nothing when it is missing, and why in `problem` when it cannot
// be read (never waiting on a FIFO or a device).
std::optional<std::string> ReadWhole(const fs::path& path, std::string& problem) {
    std::string bytes;
    const FileReading reading = ReadRegularFile(path.string(), bytes);
    if (reading.ok()) {
        return bytes;
    }
    if (FileKindOf(path.string()) != FileKind::Missing) {
        problem = "Cannot read " + path.string() + ": " + reading.problem + ".";
    }
    return std::nullopt;
}

// Why the entry `path` of the user's folder `folder` must be left as it is: it is neither a
// regular file nor missing, or a symbolic link that leads out of the folder, nowhere or round in
// a loop. Empty when it may be read and replaced.
std::string UserEntryProblem(const fs::path& path, const fs::path& folder) {
    const std::string name = path.string();
    const std::string kept = ": it is left as it is.";
    if (FileKindOf(name) == FileKind::Missing) {
        return "";
    }
    std::string problem;
    const std::optional<std::string> target = LinkTarget(name, problem);
    if (!target) {
        return problem + kept;
    }
    const FileKind kind = FileKindOf(*target);
    if (*target != name) {
        if (!LeadsInto(*target, folder.string())) {
            return name + " is a symbolic link to " + *target + ", outside " + folder.string() +
                   kept;
        }
        if (kind == FileKind::Missing) {
            return name + " is a symbolic link to " + *target + ", which does not exist" + kept;
        }
    }
    if (kind != FileKind::Regular) {
        return *target + " is " + FileKindName(kind) + ", not a regular file" + kept;
    }
    return "";
}

// Copies `from` over `to` whole (ReplaceFile), so that `to` is never left half written. `to`
// lies in the user's folder `folder` and is checked as UserEntryProblem says. Returns why it
// failed, or an empty text.
std::string CopyReplacing(const fs::path& from, const fs::path& to, const fs::path& folder) {
    if (std::string problem = UserEntryProblem(to, folder); !problem.empty()) {
        return problem;
    }
    std::string problem;
    const std::optional<std::string> bytes = ReadWhole(from, problem);
    if (!bytes) {
        return problem.empty() ? "Cannot read " + from.string() + "." : problem;
    }
    if (const std::string failed = ReplaceFile(to.string(), *bytes); !failed.empty()) {
        return "Cannot write " + to.string() + ": " + failed + ".";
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
    const fs::path folder(folders.data);
    const fs::path shipped = fs::path(folders.shipped) / name;
    const fs::path user = folder / name;
    const fs::path base = folder / ".shipped" / name;
    std::error_code error;
    fs::create_directories(base.parent_path(), error);
    if (error) {
        return "Cannot create the folder " + base.parent_path().string() + ": " + error.message() +
               ".";
    }
    std::string problem;
    const std::optional<std::string> shippedBytes = ReadWhole(shipped, problem);
    if (!shippedBytes) {
        return problem.empty() ? "Cannot read " + shipped.string() + "." : problem;
    }
    // Nothing of the user's folder is read or written through an entry that is not a regular
    // file of the folder.
    for (const fs::path& entry : {user, base}) {
        if (std::string refused = UserEntryProblem(entry, folder); !refused.empty()) {
            return refused;
        }
    }
    const std::optional<std::string> userBytes = ReadWhole(user, problem);
    const std::optional<std::string> baseBytes = ReadWhole(base, problem);
    if (!problem.empty()) {
        return problem;
    }
    if (userBytes && baseBytes == shippedBytes) {
        return "";
    }
    std::string told;
    if (!userBytes || userBytes == baseBytes) {
        if (std::string failed = CopyReplacing(shipped, user, folder); !failed.empty()) {
            return failed;
        }
    } else if (merge) {
        if (std::string failed = CopyReplacing(user, user.string() + ".old", folder);
            !failed.empty()) {
            return failed;
        }
        if (std::string failed = merge(shipped, baseBytes ? base.string() : "", user);
            !failed.empty()) {
            return "The newer " + name + " that came with the program could not be merged with " +
                   user.string() + ", which is kept as it was: " + failed;
        }
    } else {
        const fs::path beside = user.string() + ".new";
        if (std::string failed = CopyReplacing(shipped, beside, folder); !failed.empty()) {
            return failed;
        }
        told = "A newer " + name + " came with the program; " + user.string() +
               " has been changed and is kept as it is, the new one is " + beside.string() + ".";
    }
    if (std::string failed = CopyReplacing(shipped, base, folder); !failed.empty()) {
        return failed;
    }
    return told;
}

}  // namespace mx
