// The calibration procedure against the simulated actuator, through the real link layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/changing/ChangingFixture.h"

using namespace mx;

namespace {

using test::Memories;

struct CalibrationTest : test::ChangingFixture {
    // Static mode, unit PSI-bar, values typed in the left column (PSI).
    void prepareStatic(const std::string& at20, const std::string& at4, const std::string& low,
                       const std::string& high) {
        select("ModeCalibration", 0);
        type("ValeurEtalonnageHaut", 1, at20);
        type("ValeurEtalonnageBas", 1, at4);
        form("ValeurEtalonnageTopBas").setText(low);
        form("ValeurEtalonnageTopHaut").setText(high);
    }
    void enter() {
        click("Etalonnage");
        ASSERT_TRUE(calibration().ModeEtalonnage);
        ASSERT_TRUE(actuator().ram.calibrating);
    }
    // The times and dead band that every acknowledged exit writes.
    void setConfiguration() {
        form("ValeurAction").setText("30");
        form("ValeurRepos").setText("600");
        form("BandeMorte").setText("200");
    }
    static void expectConfiguration(Memories& expected) {
        putWord(expected, address::kActionTime, 30);
        putWord(expected, address::kRestTime, 600);
        putWord(expected, address::kDeadBand, 200);
    }
};

TEST_F(CalibrationTest, StaticCalibrationSendsTheTravelAndStoresTheRangeTheDateAndTheRecord) {
    setConfiguration();
    prepareStatic("100", "10", "1.5", "20");
    ASSERT_EQ(form("ValeurEtalonnageHaut", 0).text(), "6.89");
    ASSERT_EQ(form("ValeurEtalonnageBas", 0).text(), "0.69");
    enter();
    EXPECT_FALSE(visible("Etalonnage"));
    EXPECT_TRUE(visible("ExitEtalonnage"));
    EXPECT_TRUE(visible("SetRange"));
    EXPECT_TRUE(visible("ShapeSetRange"));
    EXPECT_TRUE(visible("ShapeLabelEtalonnagePointBas"));
    const Memories before = memories();
    const int32_t from = nowStamp();
    const size_t firstFrame = framesSent();

    click("SetRange");

    const auto course = framesOf(CmdCourse, firstFrame);
    ASSERT_EQ(course.size(), 1u);
    EXPECT_EQ(head(course[0], 7), (ByteArray{0x05, 0x02, 0xAA, 0x23, 0x8C, 4, 20}));
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "You are going to put the e-Torq in calibration mode (Led Blink "
                              "Red/green)",
                              "Calibration done"}));
    Memories changed = changedSince(before);
    takeDate(changed, address::kCalibrationDate, from, nowStamp());
    takeRecord(changed, address::kLastCalibration, from, nowStamp());
    Memories expected;
    putWord(expected, address::kHighValueRight, 689);  // 6.89 bar x 100
    putWord(expected, address::kHighValueLeft, 1000);  // 100 PSI x 10
    putWord(expected, address::kLowValueRight, 69);
    putWord(expected, address::kLowValueLeft, 100);
    expected[address::kUnitIndex] = 1;
    expected[address::kRangeLayoutMark] = 214;
    expectConfiguration(expected);
    EXPECT_EQ(changed, newValues(before, expected));
    EXPECT_EQ(store.LitParametre("Rapport"), "455");
    // The high point now lies 20 turns away, as the actuator took the travel.
    EXPECT_EQ(actuator().internal.s32(address::kHighPoint), 9100 * 12);
    EXPECT_TRUE(visible("Etalonnage"));
    EXPECT_FALSE(visible("ExitEtalonnage"));
    EXPECT_FALSE(visible("SetRange"));
    EXPECT_FALSE(visible("ShapeSetRange"));
}

TEST_F(CalibrationTest, DynamicCalibrationRunsTheMotorAndRecordsBothPoints) {
    setConfiguration();
    select("ModeCalibration", 1);
    // Right column (bar): 4 mA at 2, 20 mA at 10, the process reaches 8.
    type("ValeurEtalonnageHaut", 0, "10");
    type("ValeurEtalonnageBas", 0, "2");
    type("ValeurEtalonnageHautReel", 0, "8");
    enter();
    EXPECT_FALSE(visible("ShapeLabelEtalonnagePointBas"));
    const Memories before = memories();
    const int32_t from = nowStamp();
    const size_t firstFrame = framesSent();

    click("MoteurMoins");
    EXPECT_TRUE(visible("ArretMoteur"));
    EXPECT_EQ(form("ArretMoteur").rect().left, form("MoteurMoins").rect().left);
    EXPECT_FALSE(form("EtalonnagePointBas").enabled());
    EXPECT_FALSE(form("EtalonnagepointHaut").enabled());
    fakes.clock.sleepMs(1000);
    click("ArretMoteur");
    EXPECT_FALSE(visible("ArretMoteur"));
    EXPECT_TRUE(form("EtalonnagePointBas").enabled());
    click("EtalonnagePointBas");
    EXPECT_TRUE(state.PointBas);
    EXPECT_TRUE(visible("ShapeLabelEtalonnagePointBas"));
    EXPECT_FALSE(visible("ShapeLabelEtalonnagePointHaut"));

    click("MoteurPlus");
    const form::Rect plus = form("MoteurPlus").rect();
    EXPECT_EQ(form("ArretMoteur").rect().left, plus.left);
    EXPECT_EQ(form("ArretMoteur").rect().top, plus.top);
    EXPECT_EQ(form("ArretMoteur").rect().width, plus.width);
    fakes.clock.sleepMs(3000);
    click("ArretMoteur");
    const int32_t reached = actuator().internal.s32(address::kPresentPosition);
    click("EtalonnagepointHaut");
    EXPECT_TRUE(state.PointHaut);
    EXPECT_TRUE(visible("ShapeLabelEtalonnagePointHaut"));

    std::vector<ByteArray> sent;
    for (size_t k = firstFrame; k < framesSent(); ++k) {
        const uint8_t code = access.frames[k][0];
        if (code >= CmdPointHaut && code <= CmdMoteur) {
            sent.push_back(head(access.frames[k], 2));
        }
    }
    EXPECT_EQ(sent, (std::vector<ByteArray>{
                        {0x04, 2}, {0x04, 0}, {0x03, 4}, {0x04, 1}, {0x04, 0}, {0x02, 16}}));
    // The actuator took 8 bar (16 mA) for the present position: 20 mA lies a third further.
    EXPECT_EQ(actuator().internal.s32(address::kHighPoint), reached * 16 / 12);

    click("SetRange");
    EXPECT_TRUE(framesOf(CmdCourse, firstFrame).empty());
    EXPECT_FALSE(actuator().ram.calibrating);
    Memories changed = changedSince(before);
    takeDate(changed, address::kCalibrationDate, from, nowStamp());
    takeRecord(changed, address::kLastCalibration, from, nowStamp());
    Memories expected;
    putWord(expected, address::kHighValueRight, 1000);  // 10 bar
    putWord(expected, address::kHighValueLeft, 1450);   // 145.0 PSI
    putWord(expected, address::kLowValueRight, 200);    // 2 bar
    putWord(expected, address::kLowValueLeft, 290);     // 29.0 PSI
    expected[address::kUnitIndex] = 1;
    expected[address::kRangeLayoutMark] = 214;
    expectConfiguration(expected);
    EXPECT_EQ(changed, newValues(before, expected));
    EXPECT_EQ(boxTexts().back(), "Calibration done");
}

// The numbers of the step captions shown on the Set Range tab, from top to bottom.
std::vector<int> StepNumbers(form::Form& form) {
    std::vector<std::pair<int, int>> steps;  // top, number
    for (const auto& control : form.controls()) {
        const std::string& text = control->text();
        if (control->kind() == form::Kind::Label && control->parent() == "TabSetRange" &&
            control->visible() && !text.empty() &&
            std::isdigit(static_cast<unsigned char>(text[0]))) {
            steps.emplace_back(control->rect().top, std::stoi(text));
        }
    }
    std::sort(steps.begin(), steps.end());
    std::vector<int> numbers;
    for (const auto& step : steps) {
        numbers.push_back(step.second);
    }
    return numbers;
}

TEST_F(CalibrationTest, StepCaptionsRunInOrderInBothModesAndLanguages) {
    for (const int language : {0, 1}) {
        select("ListeLangues", language);
        select("ModeCalibration", 0);
        EXPECT_EQ(StepNumbers(form), (std::vector<int>{1, 2, 3, 4, 5, 6})) << language;
        select("ModeCalibration", 1);
        EXPECT_EQ(StepNumbers(form), (std::vector<int>{1, 2, 3, 4, 5, 6, 7})) << language;
    }
}

TEST_F(CalibrationTest, ModeLayout) {
    select("ModeCalibration", 1);
    for (const char* shown : {"EtalonnagePointBas", "EtalonnagepointHaut", "LabelValue20Reel"}) {
        EXPECT_TRUE(visible(shown)) << shown;
    }
    EXPECT_TRUE(form("ValeurEtalonnageHautReel", 0).visible());
    EXPECT_TRUE(form("ValeurEtalonnageHautReel", 1).visible());
    for (const char* hidden : {"ValeurEtalonnageTopBas", "ValeurEtalonnageTopHaut",
                               "ShapeLabelEtalonnagePointBas", "ShapeLabelEtalonnagePointHaut"}) {
        EXPECT_FALSE(visible(hidden)) << hidden;
    }
    EXPECT_EQ(form("LabelEtalonnagePointBas").text(), "4 - Adjust valve to 4 mA pressure");
    EXPECT_EQ(form("LabelEtalonnagePointHaut").text(), "6 - Adjust valve to 20 mA pressure");

    select("ModeCalibration", 0);
    for (const char* shown : {"ValeurEtalonnageTopBas", "ValeurEtalonnageTopHaut",
                              "ShapeLabelEtalonnagePointBas", "ShapeLabelEtalonnagePointHaut"}) {
        EXPECT_TRUE(visible(shown)) << shown;
    }
    for (const char* hidden : {"EtalonnagePointBas", "EtalonnagepointHaut", "LabelValue20Reel"}) {
        EXPECT_FALSE(visible(hidden)) << hidden;
    }
    EXPECT_FALSE(form("ValeurEtalonnageHautReel", 0).visible());
    EXPECT_EQ(form("LabelEtalonnagePointBas").text(), "4 - Turns to Low Point");
    EXPECT_EQ(form("LabelEtalonnagePointHaut").text(), "6 - Turns to High Point");
}

TEST_F(CalibrationTest, CancelCalibrationWritesOnlyTheDateAndSendsTheLeaveCommand) {
    setConfiguration();
    prepareStatic("100", "10", "1.5", "20");
    enter();
    const Memories before = memories();
    const int32_t from = nowStamp();
    const size_t firstFrame = framesSent();

    click("ExitEtalonnage");

    ASSERT_EQ(fakes.dialogs.boxes.size(), 2u);
    EXPECT_EQ(fakes.dialogs.boxes[1].text, "Are you sure?");
    EXPECT_EQ(fakes.dialogs.boxes[1].title, "eTorqMX33 - Cancel Calibration");
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_FALSE(calibration().AnnuleEtalonnage);
    Memories changed = changedSince(before);
    takeDate(changed, address::kCalibrationDate, from, nowStamp());
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(framesOf(CmdCourse, firstFrame).empty());
    std::vector<int> written;
    for (const ByteArray& frame : framesOf(CmdEcritEEprom, firstFrame)) {
        written.push_back(frame[1]);
    }
    EXPECT_EQ(written, (std::vector<int>{68, 69, 70, 71}));
    for (const ByteArray& frame : framesOf(CmdEEpromEXT, firstFrame)) {
        EXPECT_EQ(frame[1], 0) << "no external write";
    }
    const auto leave = framesOf(CmdModeEtalonnage, firstFrame);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0][1], 0);
    EXPECT_TRUE(visible("Etalonnage"));
}

TEST_F(CalibrationTest, AnsweringNoToAConfirmationSendsNothing) {
    const size_t start = framesSent();
    fakes.dialogs.answers = {BoxAnswer::Cancel};
    click("Etalonnage");
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_EQ(framesSent(), start);
    EXPECT_TRUE(visible("Etalonnage"));

    enter();
    const size_t firstFrame = framesSent();
    fakes.dialogs.answers = {BoxAnswer::Cancel};
    click("ExitEtalonnage");
    EXPECT_TRUE(calibration().ModeEtalonnage);
    EXPECT_FALSE(calibration().AnnuleEtalonnage);
    EXPECT_EQ(framesSent(), firstFrame);
}

TEST_F(CalibrationTest, AnExitRefusedByTheActuatorShowsTheControlsAgainAndCancelLeadsOut) {
    // Dynamic mode hides the turns boxes; the stop button is hidden until the motor runs.
    select("ModeCalibration", 1);
    type("ValeurEtalonnageHaut", 1, "100");
    enter();
    bench.refuseExits(kActuator, 1);
    const Memories before = memories();
    const int32_t from = nowStamp();

    click("SetRange");

    EXPECT_EQ(boxTexts().back(), "Error quitting calibration, please retry");
    EXPECT_EQ(fakes.dialogs.boxes.back().icon, BoxIcon::Error);
    EXPECT_TRUE(actuator().ram.calibrating);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    for (const char* name :
         {"Etalonnage", "ExitEtalonnage", "MoteurPlus", "MoteurMoins", "ArretMoteur",
          "EtalonnagepointHaut", "EtalonnagePointBas", "ValeurEtalonnageTopHaut",
          "ValeurEtalonnageTopBas", "LabelEtalonnagePointHaut", "LabelEtalonnagePointBas"}) {
        EXPECT_TRUE(visible(name)) << name;
    }
    // The range was not stored, only the date; the calibration record, which would say it was,
    // is left as it was.
    Memories changed = changedSince(before);
    takeDate(changed, address::kCalibrationDate, from, nowStamp());
    EXPECT_TRUE(changed.empty());

    click("ExitEtalonnage");
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_NE(boxTexts().back(), "Error quitting calibration, please retry");
}

TEST_F(CalibrationTest, RefusedEntriesAndPointOrders) {
    // A right-column value that is not a number: nothing at all is sent.
    type("ValeurEtalonnageBas", 0, "abc");
    const size_t start = framesSent();
    click("Etalonnage");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The low point is not valid"});
    EXPECT_EQ(framesSent(), start);
    EXPECT_FALSE(calibration().ModeEtalonnage);

    // 4 mA above 20 mA: the static travel and both dynamic points are refused.
    type("ValeurEtalonnageHaut", 0, "5");
    type("ValeurEtalonnageBas", 0, "8");
    enter();
    select("ModeCalibration", 1);
    const size_t firstFrame = framesSent();
    fakes.dialogs.boxes.clear();
    click("EtalonnagePointBas");
    click("EtalonnagepointHaut");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The low point is above the high point",
                                                    "The high point is below the low point"}));
    EXPECT_EQ(framesSent(), firstFrame);
    EXPECT_FALSE(state.PointBas);
    EXPECT_FALSE(state.PointHaut);

    select("ModeCalibration", 0);
    form("ValeurEtalonnageTopBas").setText("1");
    form("ValeurEtalonnageTopHaut").setText("2");
    fakes.dialogs.boxes.clear();
    click("SetRange");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The high point is below the low point",
                                                    "Calibration done"}));
    EXPECT_TRUE(framesOf(CmdCourse, firstFrame).empty());
    EXPECT_FALSE(actuator().ram.calibrating);
}

TEST_F(CalibrationTest, TurnsThatCannotBeSentAreRefusedAndTheExitGoesOn) {
    const struct {
        std::string low, high, box;
    } cases[] = {
        {"abc", "2", "Number of turns not numeric"},
        {"1", "", "Number of turns not numeric"},
        {"150", "2", "Turns to Low Points > 144.0"},
        {"1", "144.04", "Turns to high Points > 144.0"},
        {"1", "144.0321", "Turns to high Points > 144.0"},  // reaches the limit once rounded
        {"-1", "2", "Turns to Low Points < 0.0"},
    };
    for (const auto& c : cases) {
        prepareStatic("100", "10", "1", "2");
        enter();
        form("ValeurEtalonnageTopBas").setText(c.low);
        form("ValeurEtalonnageTopHaut").setText(c.high);
        const size_t firstFrame = framesSent();
        fakes.dialogs.boxes.clear();
        click("SetRange");
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{c.box, "Calibration done"})) << c.box;
        EXPECT_EQ(fakes.dialogs.boxes.front().icon, BoxIcon::Error);
        EXPECT_TRUE(framesOf(CmdCourse, firstFrame).empty()) << c.box;
        EXPECT_FALSE(actuator().ram.calibrating) << c.box;
    }
}

TEST_F(CalibrationTest, ARangeThatDoesNotFitTheActuatorKeepsTheCalibrationOpen) {
    // 400 bar is 40000 hundredths: more than a signed 16-bit value holds.
    select("ModeCalibration", 0);
    type("ValeurEtalonnageHaut", 0, "400");
    enter();
    const size_t firstFrame = framesSent();
    click("SetRange");
    EXPECT_EQ(boxTexts().back(),
              "The high point is not valid\r\nThe entry must be between -327.68 and 327.67");
    EXPECT_TRUE(calibration().ModeEtalonnage);
    EXPECT_TRUE(actuator().ram.calibrating);
    EXPECT_TRUE(visible("SetRange"));
    EXPECT_TRUE(framesOf(CmdModeEtalonnage, firstFrame).empty());

    // 200 bar and its 2900.8 PSI fit.
    type("ValeurEtalonnageHaut", 0, "200");
    click("SetRange");
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_EQ(internal(address::kHighValueRight) + 256 * internal(address::kHighValueRight + 1),
              20000);
    EXPECT_EQ(internal(address::kHighValueLeft) + 256 * internal(address::kHighValueLeft + 1),
              29008);
}

TEST_F(CalibrationTest, AnUnpluggedActuatorLeavesAWayOut) {
    prepareStatic("100", "10", "1", "2");
    enter();
    unplug();
    fakes.dialogs.boxes.clear();

    click("SetRange");

    // The travel could not go: one box says so and what to do; nothing more was tried.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "MXA/MXB Absent (Time Out)\r\n\r\nWriting the set range did not "
                              "finish.\r\nThe actuator may now hold part of the change. Read it "
                              "again with \"Read From e-Torq\" and check its values before going "
                              "on."}));
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(visible("ExitEtalonnage"));
    EXPECT_TRUE(visible("Etalonnage"));

    // Back on the bench, the actuator is still in calibration mode.
    plug();
    actuator().ram.calibrating = true;
    const size_t firstFrame = framesSent();
    fakes.dialogs.boxes.clear();
    click("ExitEtalonnage");
    const auto leave = framesOf(CmdModeEtalonnage, firstFrame);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0][1], 0);
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Are you sure?"});
}

TEST_F(CalibrationTest, AnEntryThatCannotReachTheActuatorCanBeCancelledOnceItIsBack) {
    unplug();
    click("Etalonnage");
    // The version could not be read: nothing was sent, Cancel Calibration leads out.
    EXPECT_TRUE(calibration().ModeEtalonnage);
    EXPECT_TRUE(framesOf(CmdModeEtalonnage).empty());
    EXPECT_TRUE(visible("ExitEtalonnage"));
    EXPECT_FALSE(visible("Etalonnage"));

    plug();
    click("ExitEtalonnage");
    const auto leave = framesOf(CmdModeEtalonnage);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0][1], 0);
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(visible("Etalonnage"));
}

TEST_F(CalibrationTest, AFailedEntryCommandGoesBackToTheIdleButtons) {
    // The version is read (four frames), then the actuator goes.
    answerOnly(4);
    click("Etalonnage");
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(visible("Etalonnage"));
    EXPECT_TRUE(visible("ExitEtalonnage"));
    EXPECT_FALSE(visible("SetRange"));
    EXPECT_FALSE(visible("ShapeSetRange"));
}

TEST_F(CalibrationTest, TheSetRangeTabRunsTheProcedureAndCannotBeLeftDuringIt) {
    form::Control& tabs = form("Tabulations");
    tabs.setSelected(2);
    tabs.setSelected(1);
    EXPECT_EQ(tabs.selected(), 1);
    EXPECT_TRUE(calibration().ModeEtalonnage);
    EXPECT_TRUE(actuator().ram.calibrating);

    forgetBoxes();
    tabs.setSelected(0);
    EXPECT_EQ(tabs.selected(), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"You must complete or cancel the calibration"});
    EXPECT_TRUE(visible("ExitEtalonnage"));

    click("ExitEtalonnage");
    EXPECT_FALSE(actuator().ram.calibrating);
    tabs.setSelected(0);
    EXPECT_EQ(tabs.selected(), 0);
}

}  // namespace

TEST_F(CalibrationTest, ADialogClosedDuringACalibrationKeepsItAndItsValues) {
    prepareStatic("100", "10", "1", "2");
    enter();
    const std::string typed = form("ValeurEtalonnageHaut", 0).text();
    const size_t sent = framesSent();
    form("mnuApropos", 1).userClick();  // the about box opens and closes: activation again
    EXPECT_TRUE(calibration().ModeEtalonnage);
    EXPECT_TRUE(actuator().ram.calibrating);
    EXPECT_EQ(form("ValeurEtalonnageHaut", 0).text(), typed);
    EXPECT_EQ(framesSent(), sent);  // nothing read over the values being calibrated
    click("SetRange");
    EXPECT_FALSE(actuator().ram.calibrating);
}
