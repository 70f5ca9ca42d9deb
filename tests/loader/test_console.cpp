/*
 * Checks the loader's console mode: boxes and progress printed as text lines, arguments joined
 * into one string, and the clock that shortens waits. The output goes into a string stream, so the
 * tests compare the exact text. The clock tests put a FakeClock underneath, which adds up the
 * milliseconds it was asked to sleep, and compare that sum with the wait requested. Two tests
 * change state of the whole process: one raises SIGINT, the other sets FWLOADER_CLOCK_SPEED.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "LoaderFakes.h"
#include "loader/ConsoleUi.h"
#include "loader/LoaderJob.h"

using namespace mx;
using namespace mx::test;

TEST(Console, BoxesAreOneLineWithTitleAndIcon) {
    std::ostringstream out;
    ConsoleDialogs dialogs(out);
    // CR LF, a lone CR and a lone LF each become one " | " and the tab becomes a blank, so the box
    // stays on one line.
    dialogs.showMessage("Device refused\r\nCurrent version is 2.71\rProduct code 23\nEnd\tok",
                        "fwloader", BoxButtons::Ok, BoxIcon::Error);
    dialogs.showMessage("Programming complete.", "fwloader", BoxButtons::Ok, BoxIcon::Information);
    EXPECT_EQ(dialogs.chooseOpenFile("Open HEX File", "INHEX32 Files (*.HEX)|*.HEX", ""), "");
    EXPECT_EQ(out.str(),
              "box: fwloader [error] Device refused | Current version is 2.71 | Product code 23 | "
              "End ok\n"
              "box: fwloader [information] Programming complete.\n"
              "file dialog: Open HEX File (cancelled: nothing is asked on the console)\n");
}

TEST(Console, ProgressIsATextBarPrintedWhenItMoves) {
    std::ostringstream out;
    ConsoleWindow window(out);
    window.setStatus("Erasing FLASH ...");
    window.setProgressRange(0, 2000);
    // One twentieth is 100 of the 2000, so steps of 64 skip none. The loop ends at 1984, still in
    // twentieth 19; the call after it brings the full bar.
    for (int value = 0; value <= 2000; value += 64) {
        window.setProgressValue(value);
    }
    window.setProgressValue(2000);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "status: Erasing FLASH ...");
    int bars = 0;
    std::string last;
    while (std::getline(lines, line)) {
        ++bars;
        last = line;
    }
    EXPECT_EQ(bars, 21);  // 0 to 20 twentieths, each once
    EXPECT_EQ(last, "progress: [####################] 100%");
    EXPECT_FALSE(window.windowClosed());
    // By default SIGINT would end the test process, so this line relies on the window having a
    // handler in place.
    std::raise(SIGINT);
    EXPECT_TRUE(window.windowClosed());
}

TEST(Console, ArgumentsAreJoinedWithSingleBlanks) {
    char program[] = "fwloader";
    char console[] = "--console";
    char first[] = "LANGUE=English";
    char second[] = ";device=e-TorqMX33;try_both;USBID=1234;prg=/fw/E-MX33_V2.70.hex;firmware=270";
    char* argv[] = {program, console, first, second};
    EXPECT_EQ(JoinArguments(4, argv, 2),
              "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=/fw/E-MX33_V2.70.hex;"
              "firmware=270");
    EXPECT_EQ(JoinArguments(2, argv, 2), "");
}

TEST(Console, AcceleratedClockKeepsTheWaitsLengthInItsTime) {
    FakeClock real;
    real.current = {2024, 5, 17, 23, 59, 58};
    AcceleratedClock clock(real, 100);
    // The real clock sleeps 2000 / 100 = 20 ms, while this clock's own time moves on by the full
    // two seconds, past midnight into the next day.
    clock.sleepMs(2000);
    EXPECT_EQ(real.sleptMs, 20);
    EXPECT_EQ(clock.now(), (LocalDateTime{2024, 5, 18, 0, 0, 0}));
    // The configuration program's form keeps the real time of day.
    AcceleratedClock realTime(real, 100, AcceleratedTime::Real);
    realTime.sleepMs(2000);
    EXPECT_EQ(real.sleptMs, 40);
    EXPECT_EQ(realTime.now(), real.now());
}

TEST(Console, RunsOnTheRealClockUnlessATestAsksForSpeed) {
    struct Case {
        const char* speed;  // nullptr: not set
        bool accelerated;
    };
    const Case cases[] = {{nullptr, false}, {"fast", false}, {"0", false},
                          {"1001", false},  {"2.5", false},  {"50x", false},
                          {"1", true},      {"50", true},    {"1000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed ? c.speed : "not set");
        if (c.speed != nullptr) {
            setenv("FWLOADER_CLOCK_SPEED", c.speed, 1);
        } else {
            unsetenv("FWLOADER_CLOCK_SPEED");
        }
        FakeClock real;
        std::optional<AcceleratedClock> accelerated;
        // The returned reference points to real or into the optional, so both must outlive it. A
        // speed of 1 still fills the optional, although the wait keeps its length.
        Clock& clock = RunClock(real, accelerated);
        EXPECT_EQ(&clock == &real, !c.accelerated);
        EXPECT_EQ(accelerated.has_value(), c.accelerated);
        clock.sleepMs(1000);
        EXPECT_EQ(real.sleptMs, c.accelerated ? 1000 / std::atoi(c.speed) : 1000);
    }
    unsetenv("FWLOADER_CLOCK_SPEED");
}
