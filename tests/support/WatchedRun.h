#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

namespace mx::test {

// Runs `program` with `args`, its standard output thrown away, and hands each line of its
// standard error to `line` as it comes, so that a test can act while the program runs. Returns
// its exit status, -1 when it did not start or did not exit.
inline int RunWatchingErrors(const std::string& program, const std::vector<std::string>& args,
                             const std::function<void(const std::string&)>& line) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = Spawn(program, args, {}, {"", 0, errors[1]});
    ::close(errors[1]);
    FILE* lines = ::fdopen(errors[0], "r");
    if (lines == nullptr) {
        ::close(errors[0]);
    }
    char* text = nullptr;
    size_t size = 0;
    while (lines != nullptr && ::getline(&text, &size, lines) > 0) {
        line(text);
    }
    std::free(text);
    if (lines != nullptr) {
        std::fclose(lines);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0) {
    }
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mx::test
