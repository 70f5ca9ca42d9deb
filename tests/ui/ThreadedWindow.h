#pragma once

// The program's main window as main() wires it, for the tests and the benchmarks: a link thread
// runs every handler and exchange, boxes and dialogs are asked of the window's thread (answered
// by the test), the waits are real, the device access is our libKRVINTFC.so reaching the
// simulator of the caller.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "link/KrvintfcLibrary.h"
#include "link/LinkThread.h"
#include "platform/QtServices.h"
#include "store/ConfigStore.h"
#include "tests/support/FakeServices.h"
#include "tests/support/RecordingAccess.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/RealWindow.h"
#include "ui/MainScreen.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"

namespace mx::test {

// The program as main() wires it: a link thread runs the handlers and every exchange, boxes and
// dialogs are asked of this thread (answered by the test), the waits are real.
struct ThreadedTool {
    TempFolder folder;
    FakeServices fakes;
    app::QtWindowThread windowThread;
    LinkThread link{windowThread};
    DialogsOnWindowThread dialogs{fakes.dialogs, link};
    app::QtClock clock;
    Services services{dialogs, clock, fakes.locale, fakes.names};
    KrvintfcLibrary library{dialogs};
    RecordingAccess device{library};  // read its record only while the link thread is idle
    ConfigStore store{CopyShippedConfig(folder)};
    ui::QtWindows qtWindows{ETORQ_DATA_DIR, &link};
    ui::WindowsOnWindowThread windows{qtWindows, link};
    FakeStarter starter;
    ui::MainScreen main{
        ui::Platform{device, store, services, windows, starter, folder.path().string(), ""}};
    ui::FormView view{main.form(), ETORQ_DATA_DIR};

    ThreadedTool() {
        main.transaction().setGate(&link);
        main.form().setJobs(&link);
        view.setEscapeCloses(false);
        qtWindows.setOwner(&view);
    }
    ~ThreadedTool() {
        waitIdle();
        link.stop();
    }

    // Start-up as main() runs it: the device selection (its first line picked), the window, its
    // activation.
    void start() {
        WhenShown("frmConnect", [](ui::FormView& dialog) { ClickLine(dialog, 0); });
        link.post(&main.form(), JobKind::Operation, [this] {
            main.Form_Load();
            windowThread.post([this] {
                view.show();
                link.post(&main.form(), JobKind::Operation, [this] { main.Form_Activate(); });
            });
        });
        ASSERT_TRUE(QTest::qWaitFor([this] { return view.isVisible(); }, 10000));
        waitIdle();
    }
    // Lets the window's thread run until the link thread has nothing left to do.
    void waitIdle(int ms = 30000) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return link.idle(); }, ms));
        QCoreApplication::processEvents();
    }

    template <class W>
    W* widget(const std::string& name, int index = -1) {
        return WidgetOf<W>(view, name, index);
    }
    void click(const std::string& name) { ClickOn(view, name); }
};

// How late a 10 ms timer of the window's thread fires, each time, while it runs: what the user
// would wait for a repaint, a key or a click to be taken.
class TimerLateness {
  public:
    TimerLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            lateMs_.push_back(static_cast<double>(now - last_) / 1e6 - kPeriodMs);
            last_ = now;
        });
    }
    // Runs the event loop for `ms` milliseconds with the timer on.
    void runFor(int ms) {
        clock_.start();
        last_ = 0;
        timer_.start(kPeriodMs);
        QTest::qWait(ms);
        timer_.stop();
    }
    double percentile(double share) const {
        std::vector<double> sorted = lateMs_;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            return 0;
        }
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()))];
    }
    double maximum() const {
        return lateMs_.empty() ? 0 : *std::max_element(lateMs_.begin(), lateMs_.end());
    }
    size_t count() const { return lateMs_.size(); }

  private:
    static constexpr int kPeriodMs = 10;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> lateMs_;
};

}  // namespace mx::test
