#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <fcntl.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/ProcessStarter.h"
#include "platform/WindowsText.h"
#else
extern char** environ;
#endif

namespace mx::test {

// Where a started program's standard output or error goes: the file `path` opened with `flags`,
// or the descriptor `fd` when it is not -1 (POSIX only).
struct Redirect {
    std::string path = "/dev/null";
    int flags = O_WRONLY | O_CREAT | O_TRUNC;
    int fd = -1;
};

#ifdef _WIN32
using ProcessId = intptr_t;  // the process's handle

namespace detail {

// The file of a redirect as an inheritable handle (NUL for /dev/null).
inline HANDLE RedirectHandle(const Redirect& redirect) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::string path = redirect.path == "/dev/null" ? "NUL" : redirect.path;
    const bool append = (redirect.flags & O_APPEND) != 0;
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                      append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}

}  // namespace detail

// Starts `program` with `args` without waiting; -1 when it did not start.
inline ProcessId Spawn(const std::string& program, const std::vector<std::string>& args,
                       const Redirect& out, const Redirect& err) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = detail::RedirectHandle(out);
    startup.hStdError = detail::RedirectHandle(err);
    std::wstring line = Wide(WindowsCommandLine(program, args));
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    if (!started) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    return reinterpret_cast<ProcessId>(process.hProcess);
}

// Waits for the started program; its exit status.
inline int WaitForExit(ProcessId process) {
    const HANDLE handle = reinterpret_cast<HANDLE>(process);
    ::WaitForSingleObject(handle, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(handle, &status);
    ::CloseHandle(handle);
    return static_cast<int>(status);
}
#else
using ProcessId = pid_t;

// Starts `program` with `args` without waiting; -1 when it did not start.
inline ProcessId Spawn(const std::string& program, const std::vector<std::string>& args,
                       const Redirect& out, const Redirect& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int target = 1;
    for (const Redirect* redirect : {&out, &err}) {
        if (redirect->fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, redirect->fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, redirect->path.c_str(),
                                             redirect->flags, 0644);
        }
        ++target;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the started program; its exit status, -1 when it did not exit normally.
inline int WaitForExit(ProcessId pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace mx::test
