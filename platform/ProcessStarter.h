#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mx {

// A program started and watched until it ends; destroying the watch stops watching.
class ProcessWatch {
  public:
    virtual ~ProcessWatch() = default;
};

// Starts another program, without a shell, and does not wait for it.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // `arguments` follow the program's own path; the program runs in the present working folder.
    virtual void start(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // The same, and `ended` runs once the program has ended, with its exit status (-1 when a
    // signal ended it, 127 when it could not be started), on a thread of the watch's own; not
    // once the watch is destroyed. Nothing when no process could be made.
    virtual std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       std::function<void(int status)> ended) = 0;
};

// Starts the program as a process of its own, in a session of its own. One started without a
// watch is one that nobody waits for and that leaves no zombie; no handle to it is kept, and a
// start that fails is not reported. A watched one is a child of this program, looked at a few
// times a second until it ends.
class DetachedProcessStarter : public ProcessStarter {
  public:
    void start(const std::string& program, const std::vector<std::string>& arguments) override;
    std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::function<void(int status)> ended) override;
};

}  // namespace mx
