// The configuration program as the technician starts it: eTorqMX33 launched under a private
// Xvfb against a private mx33sim, timed from the launch until the device list is mapped on the
// screen. Its floor is the waits alone that listing the bench imposes: 10 ms before each legacy
// probe and the handle's read time-out for every probe that gets no answer. The same launch with
// no device attached (the list shows at once) is the program's own start-up, printed as a figure
// of its own. A failed exchange is timed in the frame trace of the program (ETORQ_TRACE): the
// three attempts of an identity exchange whose replies are all dropped, against three handle
// time-outs and the two 10 ms waits of each attempt.
//
// Usage: bench_startup [BIN]   (BIN: a folder holding eTorqMX33, mx33sim and libKRVINTFC.so;
//                                by default the one built beside this program)

#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/FactoryBench.h"
#include "tests/bench/BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using mx::bench::NowMs;

constexpr int kRuns = 5;
constexpr double kWaitMs = 10;  // before each write and each read of an exchange
constexpr double kListTimeoutMs = 10000;

// A private X server for the launches.
class PrivateDisplay {
  public:
    explicit PrivateDisplay(const std::string& folder) {
        int out = -1;
        pid_ = mx::bench::Start(
            "/usr/bin/Xvfb",
            {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
            folder + "/xvfb.log", &out);
        char text[16] = {};
        pollfd entry{out, POLLIN, 0};
        if (pid_ > 0 && ::poll(&entry, 1, 10000) > 0 && ::read(out, text, sizeof text - 1) > 0) {
            name_ = ":" + std::string(text, std::strcspn(text, "\n"));
        }
        ::close(out);
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            mx::bench::Finish(pid_);
        }
    }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Watches the screen for a window of a title to be mapped.
class MapWatcher {
  public:
    explicit MapWatcher(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

    // The moment (NowMs) a window titled `title` was mapped; nothing after `timeoutMs`.
    std::optional<double> waitFor(const std::string& title, double timeoutMs) {
        const double deadline = NowMs() + timeoutMs;
        const int fd = xcb_get_file_descriptor(connection_);
        while (NowMs() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const double at = NowMs();
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped && titleOf(window) == title) {
                    return at;
                }
            }
            pollfd entry{fd, POLLIN, 0};
            ::poll(&entry, 1, 50);
        }
        return std::nullopt;
    }

  private:
    std::string titleOf(xcb_window_t window) {
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::string title;
        if (reply != nullptr) {
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return title;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// One frame line of the trace: its time of day in ms, whether it was written (">") or read,
// and how many bytes.
struct TraceLine {
    double ms = 0;
    bool written = false;
    int bytes = 0;
};

std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string trace, date, time, device, id, direction;
        if (!(words >> trace >> date >> time >> device >> id >> direction) || trace != "trace") {
            continue;
        }
        int hours = 0, minutes = 0;
        double seconds = 0;
        std::sscanf(time.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds);
        TraceLine line{((hours * 60 + minutes) * 60 + seconds) * 1000, direction == ">", 0};
        for (std::string byte; words >> byte && byte != "-";) {
            ++line.bytes;
        }
        lines.push_back(line);
    }
    return lines;
}

struct Launch {
    double ms = -1;  // to the device list on the screen; -1 when it did not appear
    std::vector<TraceLine> trace;
    std::string errors;  // what it wrote on standard error
};

class Bench {
  public:
    Bench(const std::string& bin, const std::string& display)
        : sim_("bench.txt", bin + "/mx33sim"), display_(display) {
        fs::copy(bin, program_.path() / "bin", fs::copy_options::recursive);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("ETORQ_TRACE", "1", 1);
        ::unsetenv("KRVINTFC_LIBRARY");  // the library of the folder under test
    }
    bool start() {
        if (!sim_.start(false)) {
            return false;
        }
        ::unsetenv("KRVINTFC_LIBRARY");
        return true;
    }
    void ctl(const std::vector<std::string>& words) { sim_.ctl(words); }

    // eTorqMX33 from launch to its device list, then closed.
    Launch launch() {
        MapWatcher watcher(display_);
        Launch result;
        if (!watcher.ok()) {
            result.errors = "cannot watch the display " + display_;
            return result;
        }
        const std::string errPath = program_.file("tool.err");
        const double start = NowMs();
        const pid_t pid = mx::bench::Start(program_.file("bin/eTorqMX33"), {}, errPath);
        const std::optional<double> shown =
            watcher.waitFor("eTorqMX33 - Device selection (e-Span)", kListTimeoutMs);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            mx::bench::Finish(pid);
        }
        result.ms = shown ? *shown - start : -1;
        result.trace = ReadTrace(errPath);
        std::ifstream err(errPath);
        result.errors.assign(std::istreambuf_iterator<char>(err), {});
        return result;
    }

  private:
    mx::test::TempFolder program_;
    mx::sim::test::SimProcess sim_;
    std::string display_;
};

int HandleTimeoutMs() {
    const char* chosen = std::getenv("MX33SIM_TIMEOUT_MS");
    return chosen != nullptr ? std::atoi(chosen) : 200;
}

int Count(const std::vector<TraceLine>& trace, bool written, int bytes) {
    int count = 0;
    for (const TraceLine& line : trace) {
        count += line.written == written && line.bytes == bytes ? 1 : 0;
    }
    return count;
}

// Median of the launches; false (with the reason printed) when one went wrong.
bool MedianLaunch(Bench& bench, const std::string& what, double& ms, Launch& last) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        last = bench.launch();
        if (last.ms < 0) {
            std::printf("  %s: the device list did not appear; the program said:\n%s\n",
                        what.c_str(), last.errors.c_str());
            return false;
        }
        times.push_back(last.ms);
    }
    ms = mx::bench::Median(times);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string bin = argc > 1 ? argv[1] : BIN_DIR;
    mx::test::TempFolder folder;
    PrivateDisplay display(folder.path().string());
    if (display.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Bench bench(bin, display.name());
    if (!bench.start()) {
        std::fprintf(stderr, "mx33sim did not start\n");
        return 1;
    }
    const double timeoutMs = HandleTimeoutMs();
    std::printf("Start-up of eTorqMX33 (%s) to the device list, under Xvfb against mx33sim\n",
                bin.c_str());

    // The default bench: the current MX33 and the other product give no answer to the legacy
    // probe; the legacy MX33 answers it, and then only its line is listed.
    double startMs = 0;
    Launch launch;
    if (!MedianLaunch(bench, "default bench", startMs, launch)) {
        return 1;
    }
    const int probes = Count(launch.trace, true, 12);
    const int silent = Count(launch.trace, false, 0);
    if (probes != 3 || silent != 2 || Count(launch.trace, true, 16) != 0) {
        std::printf("  the device list made %d legacy probes, %d without answer (expected 3, 2)\n",
                    probes, silent);
        return 1;
    }
    for (const int32_t uid :
         {mx::sim::kCurrentMx33Id, mx::sim::kLegacyMx33Id, mx::sim::kOtherProductId}) {
        bench.ctl({"unplug", std::to_string(uid)});
    }
    double emptyMs = 0;
    if (!MedianLaunch(bench, "empty bench", emptyMs, launch)) {
        return 1;
    }
    const double waitsMs = probes * kWaitMs + silent * timeoutMs;
    std::printf(
        "  default bench %.0f ms; the waits alone %.0f ms (%d probes, %d time-outs of %.0f ms)\n",
        startMs, waitsMs, probes, silent, timeoutMs);
    std::printf("  no device (the program's own start-up, no wait): %.0f ms\n", emptyMs);
    mx::bench::Result("start-up to the device list over the waits alone", startMs / waitsMs, 1.15);

    // One current MX33 whose identity replies are all dropped: one exchange of three attempts.
    bench.ctl({"plug", std::to_string(mx::sim::kCurrentMx33Id)});
    std::vector<double> failures;
    for (int run = 0; run < kRuns; ++run) {
        bench.ctl({"drop", "3"});
        launch = bench.launch();
        std::vector<TraceLine> attempts;
        for (const TraceLine& line : launch.trace) {
            if ((line.written && line.bytes == 16) || (!attempts.empty() && !line.written)) {
                attempts.push_back(line);
            }
        }
        if (launch.ms < 0 || attempts.size() != 6 || attempts.back().bytes != 0) {
            std::printf("  the failed exchange did not show as three attempts in the trace\n");
            return 1;
        }
        // From the wait before the first write to the end of the third read.
        failures.push_back(attempts.back().ms - attempts.front().ms + kWaitMs);
    }
    const double failedMs = mx::bench::Median(failures);
    const double failedFloorMs = 3 * (timeoutMs + 2 * kWaitMs);
    std::printf("  failed exchange %.0f ms, floor %.0f ms (3 x (%.0f ms time-out + 2 x %.0f ms))\n",
                failedMs, failedFloorMs, timeoutMs, kWaitMs);
    mx::bench::Result("failed exchange over three time-outs and its waits",
                      failedMs / failedFloorMs, 1.1);
    return 0;
}
