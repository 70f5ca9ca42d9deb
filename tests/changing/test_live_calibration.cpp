// The live values of the Set Range tab while the actuator is in calibration mode, on the
// simulated actuator inside the test process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Live.h"
#include "platform/Numbers.h"
#include "tests/changing/ChangingFixture.h"

using namespace mx;

namespace {

struct LiveCalibrationTest : test::ChangingFixture {
    form::Control& timer() { return form("TimerLiveCalibration"); }
    // One second passes, then the timer ticks (it does nothing while stopped).
    void tick() {
        fakes.clock.sleepMs(1000);
        timer().timerTick();
    }
    std::string text(const char* name) { return form(name).text(); }
    int32_t stored(int address) {
        return static_cast<int32_t>(internal(address) | internal(address + 1) << 8 |
                                    internal(address + 2) << 16 | internal(address + 3) << 24);
    }
    std::vector<uint8_t> codesSince(size_t from) {
        std::vector<uint8_t> codes;
        for (size_t k = from; k < access.frames.size(); ++k) {
            codes.push_back(access.frames[k][0]);
        }
        return codes;
    }
    std::vector<std::string> values() {
        return {text("LiveCounts"), text("LivePercent"), text("LiveCurrent")};
    }
    const std::vector<std::string> unknown{"--", "--", "--"};
};

}  // namespace

TEST_F(LiveCalibrationTest, InCalibrationModeEachTickShowsWhereTheMotorIsAndItsCurrent) {
    EXPECT_FALSE(timer().running());
    click("Etalonnage");
    ASSERT_TRUE(calibration().ModeEtalonnage);
    forgetBoxes();  // the entry's confirmation
    EXPECT_TRUE(timer().running());
    EXPECT_EQ(values(), unknown);  // nothing read yet

    const size_t sent = framesSent();
    tick();
    // The exchanges of a monitoring tick: position and high point byte by byte, the measures.
    EXPECT_EQ(codesSince(sent), (std::vector<uint8_t>{CmdLitEEprom, CmdLitEEprom, CmdLitEEprom,
                                                      CmdLitEEprom, CmdLitEEprom, CmdLitEEprom,
                                                      CmdLitEEprom, CmdLitEEprom, CmdMesures}));
    const int32_t present = stored(address::kPresentPosition);
    EXPECT_EQ(text("LiveCounts"), std::to_string(present));
    EXPECT_EQ(text("LivePercent"),
              FormatNumber(ShownOpening(present, stored(address::kHighPoint)), "0.00", '.'));
    EXPECT_EQ(text("LiveCurrent"), "6");  // the idle motor

    click("MoteurPlus");
    EXPECT_TRUE(timer().running());
    tick();
    tick();
    EXPECT_GT(std::stol(text("LiveCounts")), present);
    EXPECT_GT(std::stoi(text("LiveCurrent")), 100);
    click("ArretMoteur");
    EXPECT_TRUE(boxTexts().empty());

    // Leaving the calibration stops it.
    click("SetRange");
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_FALSE(timer().running());
    EXPECT_EQ(values(), unknown);
}

TEST_F(LiveCalibrationTest, NoTickReadsWhileABoxOfAStepOrOfAnotherOperationIsOpen) {
    size_t sentWhileShown = 0;
    int boxesSeen = 0;
    fakes.dialogs.whileShown = [&] {
        ++boxesSeen;
        const size_t sent = framesSent();
        timer().timerTick();
        sentWhileShown += framesSent() - sent;
    };
    click("Etalonnage");  // its confirmation comes with the calibration flag already set
    ASSERT_TRUE(calibration().ModeEtalonnage);
    tick();
    select("Tabulations", 2);  // refused: "You must complete or cancel the calibration"
    fakes.dialogs.answers = {BoxAnswer::Ok};
    click("ExitEtalonnage");  // "Are you sure ?", then the exit and a full read
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_EQ(boxesSeen, 3);
    EXPECT_EQ(sentWhileShown, 0u);
    EXPECT_FALSE(timer().running());
}

TEST_F(LiveCalibrationTest, AFailedTickStopsAfterItsOneBoxUntilAStepGoesThrough) {
    click("Etalonnage");
    forgetBoxes();
    tick();
    ASSERT_NE(text("LiveCounts"), "--");
    unplug();
    for (int k = 0; k < 3; ++k) {
        tick();
    }
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"MXA/MXB Absent (Time Out)"});
    EXPECT_FALSE(timer().running());
    EXPECT_EQ(values(), unknown);

    plug();
    click("MoteurMoins");
    click("ArretMoteur");
    EXPECT_TRUE(timer().running());
    tick();
    EXPECT_NE(text("LiveCounts"), "--");
    EXPECT_EQ(boxTexts().size(), 1u);
}
