#include "tests/sim/SimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "sim/Client.h"
#include "sim/Wire.h"
#include "tests/support/Spawn.h"

namespace mx::sim::test {

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `program`; its stdout and stderr go to the given files (appended).
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& outPath, const std::string& errPath) {
    constexpr int kAppend = O_WRONLY | O_CREAT | O_APPEND;
    return mx::test::Spawn(program, args, {outPath, kAppend}, {errPath, kAppend});
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NewFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mx33sim-test-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

bool IsWindowsProgram(const std::string& program) {
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The port the simulator's log names ("... and 127.0.0.1:PORT, ..."); 0 when it names none.
int LoggedPort(const std::string& log) {
    const std::string mark = " and 127.0.0.1:";
    const size_t at = log.find(mark);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + mark.size());
}

}  // namespace

bool TestsWindowsPrograms() {
    return !Environment("ETORQ_WINDOWS_BIN").empty();
}

std::string CopyProgramUnderTest(const ProgramFiles& files, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path program(files.linuxProgram);
    const bool windows = TestsWindowsPrograms();
    const fs::path bin = Environment("ETORQ_WINDOWS_BIN");
    std::vector<fs::path> copies;
    for (const std::string& library : windows ? files.windowsLibraries : files.linuxLibraries) {
        copies.push_back(windows ? bin / library : fs::path(library));
    }
    copies.push_back(windows ? bin / (program.filename().string() + ".exe") : program);
    for (const fs::path& file : copies) {
        fs::copy_file(file, fs::path(folder) / file.filename());
    }
    return (fs::path(folder) / copies.back().filename()).string();
}

std::vector<std::string> CommandOf(const std::string& program,
                                   const std::vector<std::string>& args) {
    std::vector<std::string> command;
    if (IsWindowsProgram(program)) {
        command = {"/usr/bin/env",      "-u",
                   "KRVINTFC_LIBRARY",  "-u",
                   "PICBOOT_M_LIBRARY", Environment("ETORQ_WINE_RUN")};
    }
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::string ProgramPath(const std::string& path) {
    if (!TestsWindowsPrograms()) {
        return path;
    }
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string ProgramPath(const std::string& folder, const std::string& name) {
    return ProgramPath(folder) + (TestsWindowsPrograms() ? "\\" : "/") + name;
}

std::string WithLinuxLineEnds(std::string text) {
    std::erase(text, '\r');
    return text;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    const std::string folder = NewFolder();
    const std::string outPath = folder + "/out";
    const std::string errPath = folder + "/err";
    ProgramRun run;
    const std::vector<std::string> command = CommandOf(program, args);
    const pid_t pid =
        Spawn(command.front(), {command.begin() + 1, command.end()}, outPath, errPath);
    if (pid > 0) {
        run.status = Wait(pid);
    }
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    if (IsWindowsProgram(program)) {
        run.out = WithLinuxLineEnds(run.out);
        run.err = WithLinuxLineEnds(run.err);
    }
    std::filesystem::remove_all(folder);
    return run;
}

SimProcess::SimProcess(const std::string& stateName, std::string program)
    : program_(program.empty() ? MX33SIM_PATH : std::move(program)),
      folder_(NewFolder()),
      socketPath_(folder_ + "/sim.sock"),
      statePath_(folder_ + "/" + stateName),
      logPath_(folder_ + "/sim.log") {
    ::setenv("MX33SIM_SOCKET", socketPath_.c_str(), 1);
    ::setenv("KRVINTFC_LIBRARY", KRVINTFC_PATH, 1);
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        stop();
    }
    ::unsetenv("MX33SIM_SOCKET");
    ::unsetenv("MX33SIM_PORT");
    ::unsetenv("KRVINTFC_LIBRARY");
    std::filesystem::remove_all(folder_);
}

bool SimProcess::start(bool verbose, bool tcp) {
    std::vector<std::string> args = {"serve", "--state", statePath_, "--socket", socketPath_};
    if (verbose) {
        args.push_back("--verbose");
    }
    tcp = tcp || TestsWindowsPrograms();
    if (tcp) {
        args.insert(args.end(), {"--tcp", "0"});
    }
    pid_ = Spawn(program_, args, folder_ + "/sim.out", logPath_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        const Greeting greeting =
            Greet(socketPath_, EncodeHello({HelloKind::List, {}, 0, {}}), 200);
        if (greeting.fd >= 0) {
            ::close(greeting.fd);
            // Windows programs reach the simulator on the port it chose.
            if (tcp) {
                tcpPort_ = LoggedPort(log());
                ::setenv("MX33SIM_PORT", std::to_string(tcpPort_).c_str(), 1);
            }
            return true;
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // it gave up; the log says why
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int SimProcess::stop(int signal) {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, signal);
    const int status = Wait(pid_);
    pid_ = -1;
    return status;
}

ProgramRun SimProcess::ctl(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"ctl", "--socket", socketPath_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(program_, all);
}

std::string SimProcess::log() const {
    return ReadFile(logPath_);
}

}  // namespace mx::sim::test
