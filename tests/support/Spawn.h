#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <string>
#include <vector>

extern char** environ;

namespace mx::test {

// Where a started program's standard output or error goes: the file `path` opened with `flags`,
// or the descriptor `fd` when it is not -1.
struct Redirect {
    std::string path = "/dev/null";
    int flags = O_WRONLY | O_CREAT | O_TRUNC;
    int fd = -1;
};

// Starts `program` with `args` without waiting; -1 when it did not start.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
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

}  // namespace mx::test
