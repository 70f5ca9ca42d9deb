#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// One result line: the measure, then whether it meets its target.
inline void Result(const std::string& what, double ratio, double target, bool atMost = true) {
    const bool met = atMost ? ratio <= target : ratio >= target;
    std::printf("  %-58s %8.3f  (target %s %.2f: %s)\n", what.c_str(), ratio,
                atMost ? "<=" : ">=", target, met ? "met" : "MISSED");
}

}  // namespace mx::bench
