#include "platform/ProcessStarter.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace mx {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(100);

// The program's path and arguments as execv takes them. Everything the new process needs is
// built before forking: between fork and exec only async-signal-safe calls are made.
class Arguments {
  public:
    Arguments(const std::string& program, const std::vector<std::string>& arguments) {
        texts_.reserve(arguments.size() + 1);
        texts_.push_back(program);
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        for (std::string& text : texts_) {
            argv_.push_back(text.data());
        }
        argv_.push_back(nullptr);
    }
    char* const* argv() const { return argv_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> argv_;
};

// Looks at the child until it has ended, then tells its status.
class ChildWatch : public ProcessWatch {
  public:
    ChildWatch(pid_t child, std::function<void(int)> ended)
        : child_(child), ended_(std::move(ended)), thread_([this] { watch(); }) {}
    ~ChildWatch() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

  private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            int status = 0;
            const pid_t done = waitpid(child_, &status, WNOHANG);
            if (done == child_ || (done < 0 && errno != EINTR)) {
                lock.unlock();
                ended_(done == child_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                return;
            }
            wake_.wait_for(lock, kLookEvery, [this] { return stopping_; });
        }
    }

    pid_t child_;
    std::function<void(int)> ended_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

std::unique_ptr<ProcessWatch> DetachedProcessStarter::startWatched(
    const std::string& program, const std::vector<std::string>& arguments,
    std::function<void(int status)> ended) {
    const Arguments argv(program, arguments);
    const pid_t child = fork();
    if (child < 0) {
        return nullptr;
    }
    if (child == 0) {
        setsid();
        execv(program.c_str(), argv.argv());
        _exit(127);
    }
    return std::make_unique<ChildWatch>(child, std::move(ended));
}

void DetachedProcessStarter::start(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    const Arguments argv(program, arguments);
    const pid_t middle = fork();
    if (middle < 0) {
        return;
    }
    if (middle == 0) {
        // The middle process starts the program and ends at once: the program is adopted by the
        // system, which reaps it, and this program only waits for the middle one.
        if (fork() == 0) {
            setsid();
            execv(program.c_str(), argv.argv());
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
