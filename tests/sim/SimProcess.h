#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace mx::sim::test {

// What a finished program printed and how it ended.
struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The programs under test are the Linux build's, or, when ETORQ_WINDOWS_BIN names the bin folder
// of the Windows build, its programs (NAME.exe), run under wine by ETORQ_WINE_RUN against the
// simulator's TCP port, with their device libraries beside them.
bool TestsWindowsPrograms();

// Copies the program under test into `folder` with its libraries beside it: `linuxProgram` and
// `linuxLibraries` (paths), or for Windows its NAME.exe and `windowsLibraries` (file names in
// ETORQ_WINDOWS_BIN). The program's path there.
struct ProgramFiles {
    std::string linuxProgram;
    std::vector<std::string> linuxLibraries;
    std::vector<std::string> windowsLibraries;
};
std::string CopyProgramUnderTest(const ProgramFiles& files, const std::string& folder);

// The arguments that start `program` with `args`: a Windows program (NAME.exe) through wine,
// without the Linux libraries named in the environment, so that it takes those beside it.
std::vector<std::string> CommandOf(const std::string& program,
                                   const std::vector<std::string>& args);

// A path of this machine as the program under test writes the same file: for a Windows program
// under wine on drive Z:, with backslashes.
std::string ProgramPath(const std::string& path);
// The file `name` of the folder `folder` as the program under test joins them: its form of the
// folder and its separator, `name` as it is.
std::string ProgramPath(const std::string& folder, const std::string& name);

// Text as a Linux program writes it: the line ends of a Windows program read as "\n".
std::string WithLinuxLineEnds(std::string text);

// Runs `program` with `args` (CommandOf), without a shell, and waits for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// An mx33sim of the test's own, on a socket and a state file in a private temp folder, with
// MX33SIM_SOCKET and KRVINTFC_LIBRARY pointing at it and at our libKRVINTFC.so.
class SimProcess {
  public:
    // `stateName`: the state file's path inside the private folder; `program`: the mx33sim to
    // run; empty for the one built with the tests.
    explicit SimProcess(const std::string& stateName = "bench.txt", std::string program = "");
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator and waits until it answers; false when it did not come up. Verbose,
    // it logs every frame. With `tcp` (and always when Windows programs are tested) it also
    // serves a TCP port of its choice (tcpPort()).
    bool start(bool verbose = true, bool tcp = false);
    // Stops it with `signal` and waits; returns its exit status (-1 when the signal killed it).
    int stop(int signal = SIGTERM);
    pid_t pid() const { return pid_; }

    ProgramRun ctl(const std::vector<std::string>& args) const;

    const std::string& folder() const { return folder_; }
    const std::string& socketPath() const { return socketPath_; }
    const std::string& statePath() const { return statePath_; }
    int tcpPort() const { return tcpPort_; }  // for Windows programs; 0 when none
    std::string log() const;                  // everything it wrote on stderr so far

  private:
    std::string program_;
    std::string folder_;
    std::string socketPath_;
    std::string statePath_;
    std::string logPath_;
    pid_t pid_ = -1;
    int tcpPort_ = 0;
};

}  // namespace mx::sim::test
