#include <windows.h>

#include "platform/ProcessStarter.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

// Starts `program` with the command line of `arguments` (its own name first); false with the
// system's reason in `problem` when it did not start.
bool Start(const std::string& program, const std::vector<std::string>& arguments, DWORD flags,
           bool inheritHandles, PROCESS_INFORMATION& process, std::string& problem) {
    const std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                        arguments.end());
    std::wstring line =
        Wide(WindowsCommandLine(arguments.empty() ? program : arguments.front(), rest));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, inheritHandles,
                          flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                          &process)) {
        problem = WindowsErrorText(::GetLastError());
        return false;
    }
    return true;
}

}  // namespace

std::string ExecutableFileName(const std::string& name) {
    return name + ".exe";
}

void DetachedProcessStarter::start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    PROCESS_INFORMATION process{};
    std::string problem;
    if (Start(program, all, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, false, process, problem)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

int RunInPlace(const std::string& program, const std::vector<std::string>& arguments,
               std::string& problem) {
    PROCESS_INFORMATION process{};
    if (!Start(program, arguments, 0, true, process, problem)) {
        return -1;
    }
    // Ctrl+C reaches both programs; the one started decides what it does.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

}  // namespace mx
