// The full read ("Read From e-Torq", the button Lire) through the real libKRVINTFC.so against a
// real mx33sim on a private socket, with the program's own clock, clicked in the window model
// and in the real widgets, with 2 and with 5 dated modification records. Its floor is what the
// read must take: every exchange the memory map asks for (119, and 28 more per dated record)
// times its two fixed 10 ms waits and the simulator's bare round trip of an exchange (both
// handles opened, the frame written, the reply read, both closed), measured through the same
// library.

#include <QAbstractButton>
#include <QApplication>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/KrvintfcLibrary.h"
#include "platform/QtServices.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"
#include "screen/Controls.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/bench/BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"

namespace {

constexpr int kRuns = 5;
constexpr double kWaitsPerExchangeMs = 2 * 10;
constexpr int kUndatedExchanges = 119;
constexpr int kExchangesPerRecord = 28;  // the stamp's computer and user name, byte by byte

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

// The factory bench with the first `dated` modification records of the current MX33 stamped.
std::vector<mx::sim::StoredDevice> BenchWithRecords(int dated) {
    std::vector<mx::sim::StoredDevice> devices = mx::sim::FactoryBench();
    mx::sim::Eeprom& external = devices[0].external;
    for (int k = 0; k < 5; ++k) {
        const int offset = mx::address::kRecords[k] - mx::address::kExternalBase;
        external.setS32(offset, k < dated ? 1717493400 + k : 0);
        for (int i = 0; i < mx::address::kStampLength; ++i) {
            external.set(offset + 4 + i, static_cast<uint8_t>("BENCH-PC_technician"[i % 19]));
        }
    }
    return devices;
}

// The bare exchange of one byte read, without the two waits, in ms.
double BareExchangeMs(mx::DeviceAccess& access) {
    const mx::ByteArray frame = mx::AssembleFrame(mx::commands::LitEEprom(64)->bytes);
    constexpr int kExchanges = 200;
    bool ok = true;
    const double ms = mx::bench::TimeMs([&] {
        for (int i = 0; i < kExchanges && ok; ++i) {
            const intptr_t writing = access.open(mx::sim::kCurrentMx33Id);
            const intptr_t reading = access.open(mx::sim::kCurrentMx33Id);
            uint8_t reply[4];
            ok = access.write(writing, frame.data(), frame.size()) &&
                 access.read(reading, reply, sizeof reply) == sizeof reply;
            access.cancel(reading);
            access.close(reading);
            access.close(writing);
        }
    });
    return ok ? ms / kExchanges : -1;
}

struct Reads {
    std::vector<double> modelMs;
    std::vector<double> windowMs;
    size_t exchanges = 0;
    double waitedMs = 0;
    double libraryMs = 0;
    double bareMs = 0;
};

// Every run of both clicks against a simulator whose bench has `dated` records.
bool MeasureReads(int dated, Reads& reads) {
    mx::sim::test::SimProcess sim;
    std::ofstream(sim.statePath()) << mx::sim::FormatBench(BenchWithRecords(dated));
    if (!sim.start(false)) {
        std::fprintf(stderr, "mx33sim did not start:\n%s\n", sim.log().c_str());
        return false;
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
    mx::form::Control& button = main.form()(mx::control::Lire);
    button.userClick();  // config.xml gets the texts it misses once
    dialogs.boxes.clear();
    mx::ui::FormView view(main.form(), QString::fromStdString(folder.path().string()));
    view.show();
    auto* widget = qobject_cast<QAbstractButton*>(view.widget(mx::control::Lire));
    if (widget == nullptr) {
        std::printf("  the window has no button %s\n", mx::control::Lire);
        return false;
    }
    for (int run = 0; run < kRuns; ++run) {
        access.frames = 0;
        access.spentMs = 0;
        clock.waitedMs = 0;
        reads.modelMs.push_back(mx::bench::TimeMs([&] { button.userClick(); }));
        reads.exchanges = access.frames;
        reads.waitedMs = clock.waitedMs;
        reads.libraryMs = access.spentMs;
        access.frames = 0;
        reads.windowMs.push_back(mx::bench::TimeMs([&] {
            widget->click();
            QApplication::processEvents();
        }));
        if (access.frames != reads.exchanges) {
            std::printf("  the window's read made %zu exchanges, the model's %zu\n", access.frames,
                        reads.exchanges);
            return false;
        }
    }
    reads.bareMs = BareExchangeMs(access);
    if (!dialogs.boxes.empty() || reads.bareMs < 0) {
        std::printf("  a read failed: %s\n",
                    dialogs.boxes.empty() ? "bare exchange" : dialogs.boxes[0].text.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    std::printf("Full read (button Lire) through libKRVINTFC.so and mx33sim\n");
    int status = 0;
    for (const int dated : {2, 5}) {
        Reads reads;
        if (!MeasureReads(dated, reads)) {
            return 1;
        }
        const size_t expected = kUndatedExchanges + kExchangesPerRecord * dated;
        const double floorMs =
            static_cast<double>(reads.exchanges) * (kWaitsPerExchangeMs + reads.bareMs);
        const double modelMs = mx::bench::Median(reads.modelMs);
        const double windowMs = mx::bench::Median(reads.windowMs);
        std::printf(
            "  %d dated records: %zu exchanges (the memory map asks for %zu); floor %.0f ms"
            " (bare exchange %.3f ms)\n",
            dated, reads.exchanges, expected, floorMs, reads.bareMs);
        std::printf(
            "    model %.0f ms, real window %.0f ms; of the last model read: waits %.1f ms,"
            " library calls %.1f ms, the rest %.1f ms\n",
            modelMs, windowMs, reads.waitedMs, reads.libraryMs,
            modelMs - reads.waitedMs - reads.libraryMs);
        if (reads.exchanges != expected) {
            std::printf("    the exchange count is not the memory map's\n");
            status = 1;
        }
        const std::string runs = " (median of " + std::to_string(kRuns) + ")";
        const std::string label = std::to_string(dated) + " records";
        mx::bench::Result("full read, " + label + ", model, over its floor" + runs,
                          modelMs / floorMs, 1.03);
        mx::bench::Result("full read, " + label + ", real window, over its floor" + runs,
                          windowMs / floorMs, 1.03);
    }
    return status;
}
