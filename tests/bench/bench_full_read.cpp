// The full read of the main window ("Read From e-Torq") through the real libKRVINTFC.so against a
// real mx33sim on a private socket, with the program's own clock, over its floor: the number of
// exchanges times the two fixed 10 ms waits of each.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/KrvintfcLibrary.h"
#include "platform/QtServices.h"
#include "screen/FullRead.h"
#include "sim/FactoryBench.h"
#include "tests/bench/BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/ScreenFixture.h"

namespace {

constexpr int kRuns = 3;
constexpr double kWaitsPerExchangeMs = 2 * 10;

// The program's clock, with the time its waits really took.
class TimedClock : public mx::Clock {
  public:
    mx::LocalDateTime now() override { return real_.now(); }
    void sleepMs(int milliseconds) override {
        waitedMs += mx::bench::TimeMs([&] { real_.sleepMs(milliseconds); });
    }
    double waitedMs = 0;

  private:
    mx::app::QtClock real_;
};

// The device access of the library, with the frames written and the time spent in its calls.
class TimedAccess : public mx::DeviceAccess {
  public:
    explicit TimedAccess(mx::DeviceAccess& inner) : inner_(inner) {}
    int32_t deviceCount() override { return inner_.deviceCount(); }
    int32_t uniqueId(int32_t number) override { return inner_.uniqueId(number); }
    intptr_t open(int32_t uid) override {
        intptr_t handle = -1;
        spentMs += mx::bench::TimeMs([&] { handle = inner_.open(uid); });
        return handle;
    }
    bool write(intptr_t handle, const uint8_t* data, size_t length) override {
        bool written = false;
        spentMs += mx::bench::TimeMs([&] { written = inner_.write(handle, data, length); });
        frames += length == 16 ? 1 : 0;
        return written;
    }
    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override {
        size_t count = 0;
        spentMs += mx::bench::TimeMs([&] { count = inner_.read(handle, buffer, length); });
        return count;
    }
    void cancel(intptr_t handle) override { inner_.cancel(handle); }
    void close(intptr_t handle) override {
        spentMs += mx::bench::TimeMs([&] { inner_.close(handle); });
    }
    size_t frames = 0;
    double spentMs = 0;

  private:
    mx::DeviceAccess& inner_;
};

}  // namespace

int main() {
    mx::sim::test::SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "mx33sim did not start:\n%s\n", sim.log().c_str());
        return 1;
    }
    mx::test::TempFolder folder;
    mx::test::WriteBytes(folder.file("config.xml"),
                         mx::test::ReadBytes(std::string(ETORQ_DATA_DIR) + "/config.xml"));
    mx::test::FakeDialogs dialogs;
    TimedClock clock;
    mx::test::FakeLocale locale;
    mx::test::FakeNames names;
    mx::Services services{dialogs, clock, locale, names};
    mx::KrvintfcLibrary library(dialogs);
    TimedAccess access(library);
    mx::ConfigStore store(folder.path().string());
    mx::test::FakeWindows windows;
    mx::test::FakeStarter starter;
    mx::ui::MainScreen main(mx::ui::Platform{access, store, services, windows, starter,
                                             folder.path().string(), folder.path().string()});
    main.Form_Load();  // the device list is closed without a choice; the actuator is set below
    main.state().UsbId = mx::sim::kCurrentMx33Id;
    main.state().link = {};
    mx::FullRead& read = *main.screen().fullRead;
    read.Lire_Click();  // config.xml gets the texts it misses once
    dialogs.boxes.clear();

    std::vector<double> ratios;
    size_t exchanges = 0;
    double readMs = 0;
    for (int run = 0; run < kRuns; ++run) {
        access.frames = 0;
        access.spentMs = 0;
        clock.waitedMs = 0;
        readMs = mx::bench::TimeMs([&] { read.Lire_Click(); });
        exchanges = access.frames;
        ratios.push_back(readMs / (static_cast<double>(exchanges) * kWaitsPerExchangeMs));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("Full read (Lire_Click) through libKRVINTFC.so and mx33sim\n");
    std::printf("  %zu exchanges, %.0f ms a read, floor %.0f ms\n", exchanges, readMs,
                static_cast<double>(exchanges) * kWaitsPerExchangeMs);
    std::printf("  of the last read: waits %.1f ms, library calls %.1f ms, the rest %.1f ms\n",
                clock.waitedMs, access.spentMs, readMs - clock.waitedMs - access.spentMs);
    if (!dialogs.boxes.empty()) {
        std::printf("  a box was shown during the reads: %s\n", dialogs.boxes[0].text.c_str());
        return 1;
    }
    mx::bench::Result("full read over its floor (median of " + std::to_string(kRuns) + ")",
                      ratios[ratios.size() / 2], 1.05);
    return 0;
}
