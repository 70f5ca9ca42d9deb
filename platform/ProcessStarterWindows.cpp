#include <windows.h>

#include <thread>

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

// Waits for the child to end, or for the watch to be destroyed, whichever comes first.
class ChildWatch : public ProcessWatch {
  public:
    ChildWatch(HANDLE child, std::function<void(int)> ended)
        : child_(child),
          stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          ended_(std::move(ended)),
          thread_([this] { watch(); }) {}
    ~ChildWatch() override {
        ::SetEvent(stop_);
        thread_.join();
        ::CloseHandle(stop_);
        ::CloseHandle(child_);
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

  private:
    void watch() {
        const HANDLE handles[] = {child_, stop_};
        if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
            return;
        }
        DWORD status = 0;
        ended_(::GetExitCodeProcess(child_, &status) ? static_cast<int>(status) : -1);
    }

    HANDLE child_;
    HANDLE stop_;
    std::function<void(int)> ended_;
    std::thread thread_;  // last: it starts once the rest is made
};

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

std::unique_ptr<ProcessWatch> DetachedProcessStarter::startWatched(
    const std::string& program, const std::vector<std::string>& arguments,
    std::function<void(int status)> ended) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    PROCESS_INFORMATION process{};
    std::string problem;
    if (!Start(program, all, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, false, process,
               problem)) {
        return nullptr;
    }
    ::CloseHandle(process.hThread);
    return std::make_unique<ChildWatch>(process.hProcess, std::move(ended));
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
