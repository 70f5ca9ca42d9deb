#include "platform/ProcessStarter.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mx {

void DetachedProcessStarter::start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    // Everything the new process needs is built before forking: between fork and exec only
    // async-signal-safe calls are made.
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const pid_t middle = fork();
    if (middle < 0) {
        return;
    }
    if (middle == 0) {
        // The middle process starts the program and ends at once: the program is adopted by the
        // system, which reaps it, and this program only waits for the middle one.
        if (fork() == 0) {
            setsid();
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string ExecutableFileName(const std::string& name) {
    return name;
}

int RunInPlace(const std::string& program, const std::vector<std::string>& arguments,
               std::string& problem) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    problem = std::strerror(errno);
    return -1;
}

}  // namespace mx
