#include "platform/ProcessStarter.h"

#include <filesystem>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

namespace mx {

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it is empty or holds a blank or
// a quote; inside the quotes a quote is escaped, and so are the backslashes before a quote or
// before the closing one.
std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
    // The program's own name ends at the first blank outside quotes and takes no escapes; a
    // Windows path cannot hold a quote.
    std::string line = program.find_first_of(" \t") == std::string::npos && !program.empty()
                           ? program
                           : "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        line += " " + QuotedArgument(argument);
    }
    return line;
}

int RunWindowProgram(const std::string& caller, const std::string& windowProgram,
                     const std::vector<std::string>& arguments, std::ostream& err) {
    constexpr int kNotStarted = 2;
    const std::string program =
        TextOf(PathOf(RunningProgramFolder()) / PathOf(ExecutableFileName(windowProgram)));
    std::error_code error;
    if (!std::filesystem::exists(PathOf(program), error)) {
        err << caller << ": the windows are not part of this build (" << program << " is missing); "
            << caller << " --console runs without them\n";
        return kNotStarted;
    }
    std::string problem;
    const int status = RunInPlace(program, arguments, problem);
    if (status < 0) {
        err << caller << ": cannot start " << program << ": " << problem << "\n";
        return kNotStarted;
    }
    return status;
}

}  // namespace mx
