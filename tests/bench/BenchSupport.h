#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

// What the benches share: timing on the monotonic clock and the way results are printed.
namespace mx::bench {

inline double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds one run of `work` takes.
inline double TimeMs(const std::function<void()>& work) {
    const double start = NowMs();
    work();
    return NowMs() - start;
}

// The median of `runs` runs of `work`, in milliseconds.
inline double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(TimeMs(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The median of `values`.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One result line: the measure, then whether it meets its target. scripts/bench fails when a
// line says MISSED.
inline void Result(const std::string& what, double ratio, double target, bool atMost = true) {
    const bool met = atMost ? ratio <= target : ratio >= target;
    std::printf("  %-58s %8.3f  (target %s %.2f: %s)\n", what.c_str(), ratio,
                atMost ? "<=" : ">=", target, met ? "met" : "MISSED");
}

// A program started without waiting, its standard output on a pipe the caller reads (when
// `out` is given) or in `outPath`, its standard error in `errPath`; -1 when it did not start.
inline pid_t Start(const std::string& program, const std::vector<std::string>& args,
                   const std::string& errPath, int* out = nullptr,
                   const std::string& outPath = "/dev/null") {
    int pipeEnds[2] = {-1, -1};
    mx::test::Redirect output{outPath};
    if (out != nullptr && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
        output.fd = pipeEnds[1];
    }
    const pid_t pid = mx::test::Spawn(program, args, output, {errPath});
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
        *out = pipeEnds[0];
    }
    return pid;
}

// Waits for `pid`; its exit status, -1 when a signal ended it. `usage` receives its CPU time.
inline int Finish(pid_t pid, rusage* usage = nullptr) {
    int status = 0;
    rusage spent{};
    while (::wait4(pid, &status, 0, &spent) < 0 && errno == EINTR) {
    }
    if (usage != nullptr) {
        *usage = spent;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double CpuMs(const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// User and system time of a running process so far, from /proc.
inline double ProcessCpuMs(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) {
        return 0;
    }
    char text[1024] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // Fields 14 and 15, counted after the command name in parentheses.
    const char* at = std::strrchr(text, ')');
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (at == nullptr || length == 0 ||
        std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2) {
        return 0;
    }
    return static_cast<double>(user + system) * 1000.0 /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace mx::bench
