// How late the window's thread answers while the link works: a 10 ms timer of the window's
// thread, its lateness at the 99th percentile and at most, during a full read, continuous
// reading and a calibration with its live values, through the real widgets (offscreen) against
// a private mx33sim, with the real waits. The target is what a user feels as immediate: a key or
// a click taken within 50 ms.
#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>

#include <cstdio>
#include <string>

#include "screen/Calibration.h"
#include "sim/FactoryBench.h"
#include "tests/bench/BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/ui/ThreadedWindow.h"

using namespace mx;

namespace {

constexpr double kTargetMs = 50;

void ShowLateness(const std::string& what, const test::TimerLateness& lateness) {
    std::printf("  %s: %zu timer ticks, 99th percentile %.1f ms late, at most %.1f ms\n",
                what.c_str(), lateness.count(), lateness.percentile(0.99), lateness.maximum());
    bench::Result("window thread, " + what + ", latest timer (ms)", lateness.maximum(), kTargetMs);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("Window thread latency while the link works (a 10 ms timer's lateness)\n");
    sim::test::SimProcess sim;
    if (!sim.start(false)) {
        std::fprintf(stderr, "mx33sim did not start\n%s", sim.log().c_str());
        return 1;
    }
    for (const int32_t other : {sim::kLegacyMx33Id, sim::kOtherProductId}) {
        sim.ctl({"unplug", std::to_string(other)});
    }
    test::ThreadedTool tool;
    tool.start();

    {
        test::TimerLateness lateness;
        tool.click("Lire");
        lateness.runFor(3000);  // about the whole read
        tool.waitIdle();
        ShowLateness("full read", lateness);
    }
    {
        tool.click("LectureContinu");
        tool.waitIdle();
        test::TimerLateness lateness;
        lateness.runFor(5000);  // five ticks
        tool.click("LectureContinu");
        tool.waitIdle();
        ShowLateness("continuous reading", lateness);
    }
    {
        tool.fakes.dialogs.answers = {BoxAnswer::Ok};
        tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(1);
        tool.waitIdle();
        if (!tool.main.screen().calibration->ModeEtalonnage) {
            std::fprintf(stderr, "the calibration mode was not entered\n");
            return 1;
        }
        test::TimerLateness lateness;
        lateness.runFor(5000);
        ShowLateness("calibration with live values", lateness);
        tool.fakes.dialogs.answers = {BoxAnswer::Ok};
        tool.click("ExitEtalonnage");
        tool.waitIdle();
    }
    return 0;
}
