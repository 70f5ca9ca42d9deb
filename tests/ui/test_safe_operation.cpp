// What the technician sees when the link fails or he is quick, through the real widgets of the
// window against an mx33sim of the test's own with faults injected by `mx33sim ctl`, and what
// the simulator's memory dump proves was written and was not. One test per fault.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <chrono>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "screen/Calibration.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/ui/RealWindow.h"
#include "tests/ui/WindowOnSim.h"

using namespace mx;
using namespace mx::test;

namespace {

using SafeOperation = WindowOnSim;

}  // namespace

// 1 and 2. A read that fails half-way ends with one box; what it did not read shows as unknown;
// the summary says so; Program is refused and writes nothing.
TEST_F(SafeOperation, AReadCutHalfWayShowsUnknownValuesAndWritesAreRefused) {
    const int maxCurrent = word(dump().internal, address::kMaxCurrent);
    unplugAfter(60);
    const auto start = std::chrono::steady_clock::now();
    tool.click("Lire");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(tool.boxes(), std::vector<std::string>{kAbsent});
    EXPECT_LT(took, std::chrono::seconds(5));    // one failed exchange, not one per byte
    EXPECT_EQ(label("NumeroSerie"), "330127");   // read before the actuator went
    EXPECT_EQ(label("DateModification"), "--");  // never a date of 1970
    EXPECT_EQ(box("ValeurCourantMax"), "");      // never a current of 0
    EXPECT_EQ(box("ctn_text", 9), "--");
    EXPECT_TRUE(contains(tool.widget<QPlainTextEdit>("LeResume")->toPlainText().toStdString(),
                         "did not complete"));

    plug();
    tool.fakes.dialogs.boxes.clear();
    const size_t sent = tool.device.frames.size();
    showTab(2);
    typeInto("ValeurCourantMax", -1, "300");
    tool.click("Programmer");
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], "were not all read"));
    EXPECT_EQ(tool.device.frames.size(), sent);  // nothing at all was sent
    EXPECT_EQ(word(dump().internal, address::kMaxCurrent), maxCurrent);

    // A full read that succeeds lifts the refusal.
    showTab(0);
    tool.click("Lire");
    EXPECT_TRUE(tool.main.screen().image.fullReadDone);
}

// 3. A language change keeps the values; a range whose two ends are equal is refused.
TEST_F(SafeOperation, ALanguageChangeKeepsTheValuesAndAnEqualRangeIsRefused) {
    const std::string version = label("Version");
    const std::string high = box("ValeurEtalonnageHaut", 0);
    ASSERT_EQ(high, "13.79");
    emit tool.widget<QComboBox>("ListeLangues")->activated(1);
    EXPECT_EQ(label("Version"), version);
    EXPECT_EQ(box("ValeurEtalonnageHaut", 0), high);
    EXPECT_EQ(box("ValeurEtalonnageBas", 1), "20.0");
    EXPECT_EQ(tool.widget<QComboBox>("ListeUnites")->currentText(), "PSI-bar");

    const sim::StoredDevice before = dump();
    enterCalibration();
    typeInto("ValeurEtalonnageHaut", 1, "50");
    typeInto("ValeurEtalonnageBas", 1, "50");
    tool.click("SetRange");
    EXPECT_EQ(tool.boxes(), std::vector<std::string>{
                                "La valeur à 4 mA est égale à la valeur à 20 mA : une telle plage "
                                "ne peut pas être enregistrée."});
    EXPECT_TRUE(tool.main.screen().calibration->ModeEtalonnage);  // still calibrating
    const sim::StoredDevice after = dump();
    for (int address = address::kCalibrationDate; address <= address::kRangeLayoutMark; ++address) {
        EXPECT_EQ(after.internal.at(address), before.internal.at(address)) << address;
    }
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.click("ExitEtalonnage");
}

// 4. Write Set Range with the actuator gone: one box names the step and what to do; never
// "done"; Cancel Calibration stays; nothing of the range reached the actuator.
TEST_F(SafeOperation, WriteSetRangeOnAnActuatorThatWentSaysWhatFailedAndNeverDone) {
    const sim::StoredDevice before = dump();
    tool.main.form()("ValeurEtalonnageTopBas").setText("1");
    tool.main.form()("ValeurEtalonnageTopHaut").setText("5");
    enterCalibration();
    typeInto("ValeurEtalonnageHaut", 1, "150");
    unplug();
    tool.click("SetRange");
    ASSERT_EQ(tool.boxes().size(), 1u) << ::testing::PrintToString(tool.boxes());
    EXPECT_TRUE(contains(tool.boxes()[0], kAbsent));
    EXPECT_TRUE(contains(tool.boxes()[0], "Writing the set range did not finish."));
    EXPECT_TRUE(contains(tool.boxes()[0], "may now hold part of the change"));
    EXPECT_FALSE(tool.widget<QWidget>("ExitEtalonnage")->isHidden());
    plug();
    const sim::StoredDevice after = dump();
    EXPECT_EQ(word(after.internal, address::kHighValueLeft),
              word(before.internal, address::kHighValueLeft));
    EXPECT_EQ(after.external.at(address::kLastCalibration - address::kExternalBase),
              before.external.at(address::kLastCalibration - address::kExternalBase));
    // Writing is refused until the actuator has been read again.
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.click("ExitEtalonnage");
    EXPECT_FALSE(tool.main.screen().calibration->ModeEtalonnage);
}

// 6. A turns box marked red is left as typed: 12.5 stays 12.5 until the focus leaves it.
TEST_F(SafeOperation, AMarkedTurnsBoxIsNotRewrittenWhileTyping) {
    tool.main.form()("ModeCalibration").setSelected(0);
    enterCalibration();
    typeInto("ValeurEtalonnageTopHaut", -1, "200");
    QTest::keyClick(tool.widget<QLineEdit>("ValeurEtalonnageTopHaut"), Qt::Key_Return);
    auto* turns = tool.widget<QLineEdit>("ValeurEtalonnageTopHaut");
    turns->selectAll();
    QTest::keyClicks(turns, "12.5");
    EXPECT_EQ(turns->text(), "12.5");
    QTest::mouseClick(tool.widget<QLineEdit>("ValeurEtalonnageTopBas"), Qt::LeftButton);
    EXPECT_EQ(turns->text(), "12.50");
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.click("ExitEtalonnage");
}

// 7. After Quick Set the window shows what the actuator holds.
TEST_F(SafeOperation, QuickSetEndsShowingWhatTheActuatorNowHolds) {
    showTab(3);
    ASSERT_EQ(box("BandeMorte"), "120");
    tool.click("QSNQuickSet");
    ASSERT_EQ(tool.boxes().size(), 2u);
    EXPECT_EQ(tool.boxes()[1], "MXA/MXB Quick Set");
    EXPECT_EQ(word(dump().internal, address::kDeadBand), 1);
    EXPECT_EQ(box("BandeMorte"), "1");
    EXPECT_EQ(label("LabelDeadBand"), "1");
}

// 8. Closing the window during a calibration asks; "Cancel" keeps it open, "OK" leaves
// calibration mode (the leave command and the exit date) and closes.
TEST_F(SafeOperation, ClosingDuringACalibrationAsksThenLeavesCalibrationMode) {
    enterCalibration();
    tool.fakes.dialogs.answers = {BoxAnswer::Cancel};
    tool.view.close();
    EXPECT_TRUE(tool.view.isVisible());
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], "calibration mode"));

    const size_t sent = tool.device.frames.size();
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.view.close();
    EXPECT_FALSE(tool.view.isVisible());
    EXPECT_FALSE(tool.main.screen().calibration->ModeEtalonnage);
    const auto leave = tool.device.framesOf(CmdModeEtalonnage, sent);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0][1], 0);
}

// Also expected: the status line names the actuator and the link; destructive buttons ask.
TEST_F(SafeOperation, TheStatusLineFollowsTheLinkAndClearingAsksFirst) {
    EXPECT_EQ(label("LabelStatus"), "Actuator 33001, serial number 330127\nlink up");
    unplug();
    tool.click("Lire");
    EXPECT_EQ(label("LabelStatus"), "Actuator 33001, serial number --\nno answer (Time Out)");
    plug();
    tool.click("Lire");
    showTab(3);
    tool.fakes.dialogs.boxes.clear();
    tool.fakes.dialogs.answers = {BoxAnswer::Cancel};
    const size_t sent = tool.device.frames.size();
    tool.click("RazCtn");
    EXPECT_EQ(tool.device.frames.size(), sent);  // not confirmed: nothing written
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], "Their present values will be lost"));
}
