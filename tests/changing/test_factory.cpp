// Serial number, self-test, power management and Quick Set against the simulated actuator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/changing/ChangingFixture.h"

using namespace mx;

namespace {

using test::Memories;

const std::string kQuickSetQuestion =
    "Quick Set replaces the range (20 PSI at 4 mA, 200 PSI at 20 mA), the travel (one turn to "
    "each point), the on-time and off-time (0) and the dead band (1) of the actuator with these "
    "default values. What it holds now will be lost. Go on?";
const std::string kAbsent = "MXA/MXB Absent (Time Out)";
const std::string kPartial =
    "\r\nThe actuator may now hold part of the change. Read it again with \"Read From e-Torq\" "
    "and check its values before going on.";

struct FactoryTest : test::ChangingFixture {
    // Runs the quick set and checks what it leaves in the actuator and on screen.
    void expectQuickSet() {
        // The maximum current is written back as the read before it showed it.
        actuator().internal.setS16(address::kMaxCurrent, 100);
        const Memories before = memories();
        const int32_t from = nowStamp();
        const long long slept = fakes.clock.sleptMs;
        forgetBoxes();

        click("QSNQuickSet");

        EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuickSetQuestion, "MXA/MXB Quick Set"}));
        // The window shows what the actuator now holds.
        EXPECT_EQ(form("BandeMorte").text(), "1");
        EXPECT_EQ(form("ValeurAction").text(), "0");
        EXPECT_FALSE(calibration().QuickSetStep);
        EXPECT_FALSE(calibration().ModeEtalonnage);
        EXPECT_FALSE(actuator().ram.calibrating);
        EXPECT_GE(fakes.clock.sleptMs - slept, 3000);
        const auto course = framesOf(CmdCourse);
        ASSERT_EQ(course.size(), 1u);
        EXPECT_EQ(head(course[0], 7), (ByteArray{0x05, 0x01, 0xC7, 0x01, 0xC7, 4, 20}));
        Memories changed = changedSince(before);
        takeDate(changed, address::kCalibrationDate, from, nowStamp());
        Memories expected;
        putWord(expected, address::kHighValueRight, 1379);  // 200 PSI = 13.79 bar
        putWord(expected, address::kHighValueLeft, 2000);
        putWord(expected, address::kLowValueRight, 138);  // 20 PSI = 1.38 bar
        putWord(expected, address::kLowValueLeft, 200);
        expected[address::kUnitIndex] = 1;
        expected[address::kRangeLayoutMark] = 214;
        putWord(expected, address::kActionTime, 0);
        putWord(expected, address::kRestTime, 0);
        putWord(expected, address::kDeadBand, 1);
        // No calibration or configuration record: only the date of the calibration.
        EXPECT_EQ(changed, newValues(before, expected));
        EXPECT_EQ(form("ModeCalibration").selected(), 0);
        EXPECT_EQ(form("ListeUnites").selected(), 1);
    }
};

TEST_F(FactoryTest, SerialNumbers) {
    const struct {
        std::string typed;
        std::optional<ByteArray> stored;  // nothing: refused with the box
        std::string box;
    } cases[] = {
        {"2147483647", ByteArray{0xFF, 0xFF, 0xFF, 0x7F}, ""},
        {"-1", ByteArray{0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"257", ByteArray{0x01, 0x01, 0x00, 0x00}, ""},
        {"-2147483648", ByteArray{0x00, 0x00, 0x00, 0x80}, ""},
        {"2147483648", std::nullopt,
         "The serial number is too large (> 32 bits)\r\nThe entry must be between -2147483648 and "
         "2147483647"},
        {"12a", std::nullopt, "The serial number is not valid"},
        {"", std::nullopt, "The serial number is not valid"},
        {"-2147483649", std::nullopt,
         "The serial number is not valid\r\nThe entry must be between -2147483648 and "
         "2147483647"},
    };
    fakes.locale.separator = ',';
    for (const auto& c : cases) {
        form("ValeurNumeroSerie").setText(c.typed);
        const Memories before = memories();
        fakes.dialogs.boxes.clear();
        click("ProgNumeroSerie");
        Memories expected;
        if (c.stored) {
            for (int i = 0; i < 4; ++i) {
                expected[address::kSerialNumber + i] = (*c.stored)[i];
            }
            // Asked first, then read back and told.
            ASSERT_EQ(boxTexts().size(), 2u) << c.typed;
            EXPECT_EQ(boxTexts()[0].rfind("Program a new serial number?", 0), 0u);
            EXPECT_EQ(boxTexts()[1], "Serial number programmed: " + c.typed);
            EXPECT_EQ(form("NumeroSerie").text(), c.typed);
        } else {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box}) << c.typed;
        }
        EXPECT_EQ(changedSince(before), newValues(before, expected)) << c.typed;
    }
}

TEST_F(FactoryTest, AutotestSendsTheSelfTestCommandOnly) {
    const size_t start = framesSent();
    click("cmdAutotest");
    ASSERT_EQ(framesSent(), start + 1);
    EXPECT_EQ(access.frames[start][0], CmdAutotest);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(FactoryTest, PowerManagementThresholds) {
    const std::string volts = "\r\nThe entry must be between 0 and 36";
    const std::string seconds = "\r\nThe entry must be between 0 and 32767";
    const struct {
        std::string high, low, delay;
        std::string box;
        int highWord, lowWord, delayWord;
        std::string highRead;
    } cases[] = {
        {"24.5", "9", "10", "Voltage Configuration done", 22295, 8190, 10, "24.5"},
        {"12", "9", "0", "Voltage Configuration done", 10920, 8190, 0, "12.0"},
        // The largest values the signed words give back as they were written.
        {"36", "0", "32767", "Voltage Configuration done", 32760, 0, 32767, "36.0"},
        {"x", "9", "1", "Invalid High Value" + volts, 0, 0, 0, ""},
        {"12", "", "1", "Invalid Low Value" + volts, 0, 0, 0, ""},
        {"12", "12", "1", "Low Value must be < to high value", 0, 0, 0, ""},
        {"12", "13", "1", "Low Value must be < to high value", 0, 0, 0, ""},
        {"12", "9", "x", "Invalid Tempo Value" + seconds, 0, 0, 0, ""},
        // Beyond what a signed 16-bit word gives back: 40 V would read back as -32.018 V, 40000 s
        // as -25536 s.
        {"40", "9", "1", "Invalid High Value" + volts, 0, 0, 0, ""},
        {"36.1", "9", "1", "Invalid High Value" + volts, 0, 0, 0, ""},
        {"80", "9", "1", "Invalid High Value" + volts, 0, 0, 0, ""},
        {"12", "-1", "1", "Invalid Low Value" + volts, 0, 0, 0, ""},
        {"12", "9", "40000", "Invalid Tempo Value" + seconds, 0, 0, 0, ""},
        {"12", "9", "70000", "Invalid Tempo Value" + seconds, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        form("ValeurTensionhaute").setText(c.high);
        form("ValeurTensionBasse").setText(c.low);
        form("ValeurTempoTension").setText(c.delay);
        const Memories before = memories();
        const size_t sent = framesSent();
        fakes.dialogs.boxes.clear();
        click("CommandPrgVoltage");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        Memories expected;
        if (c.box == "Voltage Configuration done") {
            putWord(expected, address::kHighVoltage, c.highWord);
            putWord(expected, address::kLowVoltage, c.lowWord);
            putWord(expected, address::kHighVoltageDelay, c.delayWord);
            // The full read showed the stored value.
            EXPECT_EQ(form("ValeurTensionhaute").text(), c.highRead);
        } else {
            EXPECT_EQ(framesSent(), sent) << c.box;  // refused before anything is sent
        }
        EXPECT_EQ(changedSince(before), newValues(before, expected)) << c.box;
    }
}

TEST_F(FactoryTest, QuickSetCalibratesAndConfiguresWithoutQuestions) {
    select("ListeUnites", 3);
    select("ModeCalibration", 1);
    expectQuickSet();
}

TEST_F(FactoryTest, QuickSetDoesNotDependOnTheRangeOnScreen) {
    // PSI-bar is already selected, with a 4 mA value above the 200 PSI the quick set puts at
    // 20 mA.
    select("ListeUnites", 1);
    type("ValeurEtalonnageHaut", 1, "400");
    type("ValeurEtalonnageBas", 1, "300");
    ASSERT_EQ(form("ValeurEtalonnageBas", 1).backColor(), form::colors::kWhite);
    expectQuickSet();
}

TEST_F(FactoryTest, AQuickSetWhoseTravelDidNotGoEndsWithoutItsMessage) {
    access.deafTo = [](const ByteArray& frame) { return frame[0] == CmdCourse; };
    const int deadBand = internal(address::kDeadBand);
    ASSERT_NE(deadBand, 1);
    click("QSNQuickSet");
    EXPECT_FALSE(calibration().QuickSetStep);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    // One box for the travel that did not go, and no success.
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{
                  kQuickSetQuestion,
                  kAbsent + "\r\n\r\nWriting the set range did not finish." + kPartial}));
    // The exit wrote back the dead band on screen; the quick set's configuration did not follow.
    EXPECT_EQ(internal(address::kDeadBand), deadBand);
}

TEST_F(FactoryTest, AQuickSetThatCannotReachTheActuatorStopsAndLeavesTheWindowUsable) {
    select("Tabulations", 3);
    unplug();
    click("QSNQuickSet");
    EXPECT_FALSE(calibration().QuickSetStep);
    // The version read, and no success.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuickSetQuestion, kAbsent}));
    EXPECT_TRUE(framesOf(CmdCourse).empty());
    // Not left calibrating: the idle buttons, and the other tabs can be reached.
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(visible("Etalonnage"));
    EXPECT_FALSE(visible("SetRange"));
    forgetBoxes();
    select("Tabulations", 0);
    EXPECT_EQ(form("Tabulations").selected(), 0);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());

    // Refused at the exit: the quick set stops there too.
    select("Tabulations", 3);
    plug();
    bench.refuseExits(kActuator, 1);
    forgetBoxes();
    const size_t firstFrame = framesSent();
    click("QSNQuickSet");
    EXPECT_FALSE(calibration().QuickSetStep);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuickSetQuestion,
                                                    "Error quitting calibration, please retry"}));
    // The configuration was not programmed.
    for (const ByteArray& frame : framesOf(CmdEcritEEprom, firstFrame)) {
        EXPECT_NE(frame[1], address::kMaxCurrent);
        EXPECT_NE(frame[1], address::kDeadBand);
    }
}

TEST_F(FactoryTest, AQuickSetWhoseVersionReadFailsSendsNothingAndLeavesTheWindowIdle) {
    select("Tabulations", 3);
    const size_t firstFrame = framesSent();
    access.deafTo = [](const ByteArray& frame) { return frame[0] == CmdLitEEprom; };
    click("QSNQuickSet");
    // The entry never reached the actuator, so neither does a way out of it.
    EXPECT_TRUE(framesOf(CmdModeEtalonnage, firstFrame).empty());
    EXPECT_TRUE(framesOf(CmdEcritEEprom, firstFrame).empty());
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(visible("Etalonnage"));
    EXPECT_FALSE(visible("SetRange"));
    EXPECT_TRUE(framesOf(CmdCourse, firstFrame).empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kQuickSetQuestion, kAbsent}));
    select("Tabulations", 0);
    EXPECT_EQ(form("Tabulations").selected(), 0);
}

}  // namespace
