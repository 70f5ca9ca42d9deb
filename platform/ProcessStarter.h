#pragma once

#include <functional>
#include <memory>
#include <ostream>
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
    // once the watch is destroyed. Nothing when no process could be made (on Windows, where
    // the start itself tells, also when the program cannot be started).
    virtual std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       std::function<void(int status)> ended) = 0;
};

// Starts the program as a process of its own, in a session of its own (on Windows without a
// console). One started without a watch is one that nobody waits for and that leaves no zombie;
// no handle to it is kept, and a start that fails is not reported. A watched one is a child of
// this program, waited for until it ends.
class DetachedProcessStarter : public ProcessStarter {
  public:
    void start(const std::string& program, const std::vector<std::string>& arguments) override;
    std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::function<void(int status)> ended) override;
};

// Runs `program` in place of the running program, with `arguments` (its own name first) and the
// same standard input, output and error: on POSIX the process becomes it; on Windows it is
// started and waited for, and its exit status is returned. When it cannot be started, returns -1
// with why in `problem`.
int RunInPlace(const std::string& program, const std::vector<std::string>& arguments,
               std::string& problem);

// The windows of a program that runs without Qt itself: the program `windowProgram` in the
// running program's folder, run in its place with `arguments` (RunInPlace); its exit status.
// When it is not there (a build without windows) or cannot be started, a line beginning with
// `caller` goes to `err` and the status is 2.
int RunWindowProgram(const std::string& caller, const std::string& windowProgram,
                     const std::vector<std::string>& arguments, std::ostream& err);

// The file name of the program `name`: the name itself, or NAME.exe on Windows.
std::string ExecutableFileName(const std::string& name);

// The Windows command line of `program` and `arguments`, each argument quoted where needed so
// that the program's start-up code (CommandLineToArgvW) splits it back into the same texts.
std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments);

}  // namespace mx
