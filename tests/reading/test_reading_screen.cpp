// Reading, watching, the summary and the report in the assembled main window, on the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "protocol/MemoryMap.h"
#include "screen/Monitoring.h"
#include "screen/Report.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Reads a control of the main window; an index of -1 is used for controls outside an indexed
// group.
std::string Text(ScreenFixture& f, const std::string& name, int index = -1) {
    return f(name, index).text();
}

// The next report dialog gets `order` and its button is pressed.
void ReportWith(ScreenFixture& f, const std::string& order) {
    // The action has to be queued before the menu click, because that click opens the dialog which
    // takes it. The lambda keeps its own copy of the order number.
    f.windows.actions.push_back([order](form::Form& dialog) {
        dialog("Commande").setText(order);
        dialog("PrintReport").userClick();
    });
    f("MnuRapport").userClick();
}

void Tick(ScreenFixture& f, int seconds = 1) {
    for (int k = 0; k < seconds; ++k) {
        // Time advances first, so that the tick measures an actuator which has had a full second
        // to move.
        f.fakes.clock.sleepMs(1000);
        f("TimerLecture").timerTick();
    }
}

}  // namespace

TEST(ReadingScreen, ActivationReadsWhatTheActuatorHoldsIntoTheWindow) {
    ScreenFixture f;
    sim::Device& actuator = f.device();
    // The memory is changed before activation, because activation itself starts the read. Whatever
    // is not set here keeps the simulator's initial contents, and some rows of the table below
    // rely on those.
    actuator.internal.setS32(address::kSerialNumber, 4242);
    actuator.internal.set(address::kVersionMinor, 71);
    actuator.internal.setS16(address::kActionTime, 45);
    actuator.internal.setS16(address::kRestTime, 90);
    actuator.internal.setS16(address::kDeadBand, 200);
    // One turn out of eight is 12.5 % of the travel, shown as 12.50.
    actuator.internal.setS32(address::kPresentPosition, 5460);
    actuator.internal.setS32(address::kHighPoint, 8 * 5460);
    actuator.internal.set(address::kUnitIndex, 0);  // GPM-L/s
    // With this unit pair the right-hand values are stored in tenths, so 13 and 126 show as 1.3
    // and 12.6 L/s, while the left-hand values 2 and 20 are whole GPM.
    actuator.internal.setS16(address::kLowValueRight, 13);
    actuator.internal.setS16(address::kHighValueRight, 126);
    actuator.internal.setS16(address::kLowValueLeft, 2);
    actuator.internal.setS16(address::kHighValueLeft, 20);
    actuator.internal.setS32(address::kCalibrationDate,
                             DateVersSecondes(LocalDateTime{2023, 11, 2, 8, 0, 0}));
    actuator.external.setS32(address::CpuCounter(8) - address::kExternalBase, 17);

    f.activate();

    // The motor figures come from the simulator's initial contents: 18276 / 1523 gives the mean
    // duration of 12. One stored dead band, 200, has to reach two controls.
    const std::map<std::pair<std::string, int>, std::string> expected = {
        {{"NumeroSerie", -1}, "4242"},
        {{"Version", -1}, "(23) 2.71"},
        {{"DateModification", -1}, "02/11/2023 08:00:00"},
        {{"NbCommandesMoteur", -1}, "1523"},
        {{"DureeTotaleCommande", -1}, "18276"},
        {{"DureeMoyenne", -1}, "12"},
        {{"LabelDeadBand", -1}, "200"},
        {{"BandeMorte", -1}, "200"},
        {{"ValeurAction", -1}, "45"},
        {{"ValeurRepos", -1}, "90"},
        {{"ValeurCourantMax", -1}, "200"},
        {{"ValeurTensionhaute", -1}, "30.0"},
        {{"ValeurTensionBasse", -1}, "18.0"},
        {{"ValeurTempoTension", -1}, "5"},
        {{"ctn_text", 0}, "42"},
        {{"ctn_text", 8}, "17"},
        {{"FrameCPUCTN", -1}, "CPU counters (Bootloader V204)"},
        {{"Labelvaldatemod", 0}, ".."},
        {{"ValeurPosition", 2}, "12.50"},
        {{"ValeurPointHaut", -1}, "8.0"},
        {{"Text_IMotor", -1}, "6"},
        {{"Text_power", -1}, "24.00"},
        {{"ListeUnites", -1}, "GPM-L/s"},
        {{"ValeurEtalonnageHaut", 0}, "12.6"},
        {{"ValeurEtalonnageBas", 0}, "1.3"},
        {{"ValeurEtalonnageHaut", 1}, "20"},
        {{"ValeurEtalonnageBas", 1}, "2"},
    };
    for (const auto& [control, shown] : expected) {
        EXPECT_EQ(Text(f, control.first, control.second), shown)
            << control.first << "(" << control.second << ")";
    }
    // Only the text after the date is searched for, so the factory date of the simulator is not
    // fixed by this test.
    EXPECT_NE(Text(f, "Labelvaldatemod", 1).find(" KORVEL-LINE3_production"), std::string::npos);
    EXPECT_EQ(f("LeResume").foreColor(), form::colors::kBlue);
    const std::string summary = Text(f, "LeResume");
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // summary begins.
    EXPECT_EQ(summary.rfind("Selected Language-->English\r\n\r\nDisplay\r\n", 0), 0u);
    // The left-hand unit comes first in the summary, then the right-hand one, with the same
    // figures as the range controls.
    EXPECT_NE(summary.find("20 mA Output in GPM-->20\r\n20 mA Output in L/s-->12.6\r\n"),
              std::string::npos);
    EXPECT_TRUE(f.boxTexts().empty());
    EXPECT_FALSE(f("ProgressLecture").visible());
}

TEST(ReadingScreen, AReadOfAnActuatorThatStopsAnsweringAfterItsSerialNumberEnds) {
    ScreenFixture f;
    f.activate();
    int frames = 0;
    // Installed after activation, so the count covers the second read alone. Frames 1 to 4 bring
    // the serial number; from the fifth on the device ignores what it is sent.
    f.access.deafTo = [&frames](const ByteArray&) { return ++frames > 4; };
    f("Lire").userClick();
    EXPECT_EQ(f.boxTexts(), std::vector<std::string>{"MXA/MXB Absent (Time Out)"});
    EXPECT_EQ(Text(f, "NumeroSerie"), "330127");
    EXPECT_FALSE(f.form.busy());
    // The failed read must also close its connection, or the next one would start with a handle
    // still open.
    EXPECT_EQ(f.inProcess.openHandles(), 0u);
}

TEST(ReadingScreen, MonitoringFollowsTheOverrideAndStopsOnceWhenTheActuatorGoes) {
    ScreenFixture f;
    f.activate();
    f("LectureContinu").userClick();
    EXPECT_NE(Text(f, "LeResume").find("Continuous reading-->Yes"), std::string::npos);
    Tick(f);
    // The starting position matters for the bounds below: going from 50 % to 20 % takes three
    // turns, so one turn is 10 % of the travel.
    EXPECT_EQ(Text(f, "ValeurPosition", 2), "50.00");

    ASSERT_TRUE(f.screen.monitoring->EnvoieForcage(1, 20));  // three turns down
    Tick(f);
    EXPECT_EQ(Text(f, "Text_IMotor"), "185");
    // At one turn a second the motor is near 40 % after the first tick, so it has left 50 but not
    // yet reached 20. Four more ticks bring it to the set point.
    EXPECT_LT(f.state.Position, 50);
    EXPECT_GT(f.state.Position, 20);
    Tick(f, 4);
    EXPECT_EQ(Text(f, "ValeurPosition", 2), "20.00");
    EXPECT_EQ(Text(f, "Text_Decrease"), "1");
    EXPECT_TRUE(f.boxTexts().empty());

    f.bench.setPlugged(sim::kCurrentMx33Id, false, f.nowMs());
    // Three ticks follow the unplugging although the first already fails, which shows that the
    // later ones add no further box.
    Tick(f, 3);
    EXPECT_EQ(f.boxTexts(), std::vector<std::string>{"MXA/MXB Absent (Time Out)"});
    EXPECT_FALSE(f("LectureContinu").checked());
    EXPECT_FALSE(f("TimerLecture").running());
}

TEST(ReadingScreen, ReportsGoToTheOrderNumbersFileWithTheSummaryAsRead) {
    ScreenFixture f;
    f.activate();
    // The same order number is used twice to show that a second report is appended to the file and
    // does not replace the first.
    ReportWith(f, "1234");
    ReportWith(f, "1234");
    ReportWith(f, "A.LOG");
    const std::string written = ReadBytes(f.folder.file("1234.log"));
    // Every entry opens with a line holding one blank and a line of 42 dashes, so this text marks
    // where entries begin.
    const std::string start = " \r\n" + std::string(42, '-') + "\r\n";
    // The search starts at 1 to pass over the first entry, which begins at 0; the match is
    // therefore the start of the second entry.
    const size_t second = written.find(start, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(written.find(start, second + 1), std::string::npos);  // two entries, no more
    const std::string entry = written.substr(0, second);
    EXPECT_EQ(entry.rfind(start, 0), 0u);
    EXPECT_NE(entry.find("\r\nOrder No. 1234\r\n \r\nVersion : (23) 2.70\r\n"
                         "Serial No. : 330127\r\nSelected Language-->English\r\n"),
              std::string::npos);
    // These 15 characters are the end of the dead band line, the empty line after the summary, the
    // empty comments and the closing line with its single blank.
    EXPECT_EQ(entry.substr(entry.size() - 15), "-->120\r\n\r\n\r\n \r\n");  // no comments
    EXPECT_NE(entry.find("20 mA Output in bar-->13.79\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(f.folder.file("A.LOG")));
    EXPECT_EQ(f.screen.report->form()("LabelCommentaires").text(), "Comments");
    // Each report says where it went.
    const std::string said = "The report was written to: ";
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{said + f.folder.file("1234.log"),
                                                      said + f.folder.file("1234.log"),
                                                      said + f.folder.file("A.LOG")}));
}

TEST(ReadingScreen, ARefusedOrderNumberWritesNothingAndTheDialogKeepsItsTexts) {
    ScreenFixture f;
    f.activate();
    ReportWith(f, "../1234");
    EXPECT_EQ(f.boxTexts(), std::vector<std::string>{"The order number cannot be used as a file "
                                                     "name (no \\, /, : or ..)"});
    // The refused name would have pointed to the folder above the program's own, so that is where
    // a stray file is looked for.
    EXPECT_FALSE(std::filesystem::exists(f.folder.path().parent_path() / "1234.log"));
    std::string kept;
    // Opens the dialog a second time without pressing its button, just to copy the text it still
    // holds. The local string is filled while the click below runs.
    f.windows.actions.push_back([&kept](form::Form& dialog) { kept = dialog("Commande").text(); });
    f("MnuRapport").userClick();
    EXPECT_EQ(kept, "../1234");
}

TEST(ReadingScreen, ClearingTheCpuCountersStampsTheClearingWithThisComputer) {
    ScreenFixture::Options options;
    options.maintenance = true;
    ScreenFixture f(options);
    f.activate();
    // Boxes shown during activation are dropped, so the count at the end covers the clearing
    // alone.
    f.forgetBoxes();
    f("RazCtn").userClick();
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(Text(f, "ctn_text", j), "0") << j;
    }
    EXPECT_EQ(f.external(address::CpuCounter(0)), 0);
    const std::string caption = Text(f, "Labelvaldatemod", 4);
    // The date with its blank takes the first 11 characters. The time that follows is left
    // unchecked.
    EXPECT_EQ(caption.substr(0, 11), "17/05/2024 ");
    // The last 29 characters are the separating blank and the 28 of the stamp: 9 for "WS12_tech"
    // and 19 blanks of padding.
    EXPECT_EQ(caption.substr(caption.size() - 29), " WS12_tech" + std::string(19, ' '));
    ASSERT_EQ(f.boxTexts().size(), 2u);  // asked first, told after
    EXPECT_EQ(f.boxTexts()[1], "The ten CPU counters have been cleared.");
}

TEST(ReadingScreen, TheSummaryFollowsTheLanguage) {
    ScreenFixture f;
    f.activate();
    f("ListeLangues").setSelected(1);
    // Changing the language rebuilds the summary in its edited form, which is black and includes
    // the calibration mode line, unlike the blue one shown right after a read.
    EXPECT_EQ(f("LeResume").foreColor(), form::colors::kBlack);
    EXPECT_EQ(Text(f, "LeResume").rfind("Langue sélectionnée-->Français\r\n", 0), 0u);
    EXPECT_NE(Text(f, "LeResume").find("Mode de calibration-->"), std::string::npos);
}
