#pragma once

#include <string>
#include <vector>

namespace mx {

// Starts another program, without a shell, and does not wait for it.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // `arguments` follow the program's own path; the program runs in the present working folder.
    virtual void start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// Starts the program as a process of its own, in a session of its own, that nobody waits for and
// that leaves no zombie; no handle to it is kept. A start that fails is not reported.
class DetachedProcessStarter : public ProcessStarter {
  public:
    void start(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace mx
