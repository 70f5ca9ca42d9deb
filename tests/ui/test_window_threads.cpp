// The window as the program runs it: every handler on the link thread, the window's thread free.
// Through the real widgets, against an mx33sim of the test's own, with the real clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "history/History.h"
#include "link/KrvintfcLibrary.h"
#include "link/LinkThread.h"
#include "platform/PdfLibrary.h"
#include "platform/QtServices.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "screen/Calibration.h"
#include "screen/TrendRecorder.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "store/ConfigStore.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/RealWindow.h"
#include "tests/ui/ThreadedWindow.h"
#include "ui/MainScreen.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"

using namespace mx;
using namespace mx::test;

namespace {

// The one actuator SetUp leaves plugged in, and so the one that dump and position read.
constexpr int32_t kActuator = sim::kCurrentMx33Id;

// Runs the tool's window against a simulator process. sim is declared before tool, so it is built
// first and destroyed last, and the tool does not outlive the device it talks to. Each test starts
// from a finished full read with no box recorded.
class WindowThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start(false)) << sim.log();
        for (const int32_t other : {sim::kLegacyMx33Id, sim::kOtherProductId}) {
            ASSERT_EQ(sim.ctl({"unplug", std::to_string(other)}).status, 0);
        }
        tool.start();
        ASSERT_TRUE(tool.main.screen().image.fullReadDone);
        tool.fakes.dialogs.boxes.clear();
    }
    void ctl(const std::vector<std::string>& args) {
        const sim::test::ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Asks the simulator itself for the actuator's memory, apart from the tool's link. A dump that
    // cannot be parsed gives an empty device after the status check, since ASSERT_EQ cannot be
    // used in a function that returns a value.
    sim::StoredDevice dump() {
        const sim::test::ProgramRun run = sim.ctl({"dump", std::to_string(kActuator)});
        EXPECT_EQ(run.status, 0) << run.err;
        return sim::ParseDump(run.out).value_or(sim::StoredDevice{});
    }
    int32_t position() { return dump().internal.s32(address::kPresentPosition); }

    sim::test::SimProcess sim;
    ThreadedTool tool;
};

}  // namespace

TEST_F(WindowThreads,
       AReadDisablesWhatWouldStartAnotherOperationLeavesCancelLiveAndStopsWhenAsked) {
    // The read has to be still running after the full second measured below, when Cancel is
    // clicked; the delay set in the simulator is there to make it last.
    ctl({"delay", "10"});
    tool.click("Lire");
    // At once, before the link thread has sent anything: nothing else can be started.
    EXPECT_FALSE(tool.widget<QPushButton>("Lire")->isEnabled());
    EXPECT_FALSE(tool.widget<QCheckBox>("LectureContinu")->isEnabled());
    EXPECT_FALSE(tool.widget<QLineEdit>("ValeurSetPoint")->isEnabled());
    EXPECT_FALSE(tool.widget<QTabWidget>("Tabulations")->tabBar()->isEnabled());
    EXPECT_TRUE(tool.view.action("mnuConnect") && !tool.view.action("mnuConnect")->isEnabled());
    EXPECT_EQ(tool.widget<QLabel>("LabelStatus")->text().toStdString(),
              "Running: Read From e-Torq");
    // The window's thread stays free while the read runs.
    TimerLateness lateness;
    lateness.runFor(1000);
    // In 1000 ms the timer must have fired more than 50 times, its worst lateness staying under
    // 50: a handler run on the window's thread would hold up the event loop and fail both.
    EXPECT_GT(lateness.count(), 50u);
    EXPECT_LT(lateness.maximum(), 50);
    ASSERT_TRUE(tool.widget<QPushButton>("CancelRead")->isVisible());
    EXPECT_TRUE(tool.widget<QPushButton>("CancelRead")->isEnabled());
    tool.click("CancelRead");
    // The click only asks for the stop; the read ends on the link thread, so what it leaves may be
    // looked at only once idle.
    tool.waitIdle();
    // SetUp left this true: the read has cleared it, and being stopped did not set it again.
    EXPECT_FALSE(tool.main.screen().image.fullReadDone);
    EXPECT_TRUE(tool.main.state().link.Cancelled);
    EXPECT_TRUE(tool.fakes.dialogs.boxes.empty());
    EXPECT_EQ(tool.widget<QLabel>("NbCommandesMoteur")->text().toStdString(), "--");
    EXPECT_TRUE(tool.widget<QPushButton>("Lire")->isEnabled());
    EXPECT_TRUE(tool.widget<QLineEdit>("ValeurSetPoint")->isEnabled());
    EXPECT_FALSE(tool.widget<QPushButton>("CancelRead")->isVisible());
    EXPECT_EQ(tool.widget<QLabel>("LabelStatus")->text().toStdString(),
              "Actuator 33001, serial number 330127\nread stopped before its end");
    // The history tells the read was cancelled, with what it had read.
    const std::vector<history::Event> events = tool.main.screen().history->list({}).events;
    // The newest comes first: events[0] is the read stopped here, events[1] the one finished in
    // SetUp.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].operation, history::Operation::FullRead);
    EXPECT_EQ(events[0].outcome, history::Outcome::Cancelled);
    EXPECT_EQ(events[0].step, "read");
    EXPECT_EQ(events[0].serialNumber, 330127);
    EXPECT_EQ(events[1].outcome, history::Outcome::Done);
}

TEST_F(WindowThreads, WhatIsTypedDuringContinuousReadingArrivesWholeAndTicksGoOn) {
    tool.click("LectureContinu");
    tool.waitIdle();
    ASSERT_TRUE(tool.widget<QCheckBox>("LectureContinu")->isChecked());
    auto* box = tool.widget<QLineEdit>("ValeurSetPoint");
    const std::vector<QString> values = {"12.75", "33.5", "7", "88.25", "100", "0.5"};
    // A sample is pushed at each tick, so the count of samples stands for the count of ticks.
    const int ticksBefore = static_cast<int>(tool.main.screen().trend->samples().pushed());
    for (const QString& value : values) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : value) {
            QTest::keyClicks(box, QString(c));
            QTest::qWait(100);  // ten characters a second
        }
        EXPECT_EQ(box->text(), value);
        EXPECT_EQ(tool.main.form()("ValeurSetPoint").text(), value.toStdString());
    }
    // Ticks went on meanwhile, at one a second.
    const int ticks = static_cast<int>(tool.main.screen().trend->samples().pushed()) - ticksBefore;
    // The 21 characters take at least 2.1 s to type, so even with a late tick one must have come
    // meanwhile.
    EXPECT_GE(ticks, 1);
    // The second click unticks the box and ends the reading before the fixture is taken down.
    tool.click("LectureContinu");
    tool.waitIdle();
    EXPECT_TRUE(tool.fakes.dialogs.boxes.empty());
}

TEST_F(WindowThreads, StopMotorStopsTheMotorAtTheNextExchangeOfALiveValuesTick) {
    // Scripted before the tab is changed, since entering calibration asks a question that needs
    // its answer ready.
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(1);
    tool.waitIdle();
    ASSERT_TRUE(tool.main.screen().calibration->ModeEtalonnage);
    tool.main.form()("ModeCalibration").setSelected(1);  // the dynamic buttons
    tool.waitIdle();
    for (int run = 0; run < 3; ++run) {
        tool.click("MoteurMoins");
        // Waits of 400, 700 and 1000 ms put the stop at different moments of the one-second tick,
        // during an exchange or between two.
        QTest::qWait(400 + 300 * run);
        tool.click("ArretMoteur");
        tool.waitIdle();
        // Read once the stop has been handled; a later tick that set the motor going again would
        // change it.
        const int32_t stopped = position();
        QTest::qWait(1200);  // more than a tick
        EXPECT_EQ(position(), stopped) << run;
    }
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.click("ExitEtalonnage");
    tool.waitIdle();
    EXPECT_FALSE(tool.main.screen().calibration->ModeEtalonnage);
}

TEST_F(WindowThreads, ClosingStopsAReadInProgressAtOnce) {
    ctl({"delay", "10"});
    tool.click("Lire");
    // Gives the read time to be under way, so that closing has something to stop.
    QTest::qWait(300);
    QElapsedTimer closing;
    closing.start();
    tool.view.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.view.isVisible(); }, 2000));
    EXPECT_LT(closing.elapsed(), 500);
    tool.waitIdle();
    EXPECT_FALSE(tool.main.screen().image.fullReadDone);
    EXPECT_TRUE(tool.fakes.dialogs.boxes.empty());
}

TEST_F(WindowThreads, ClosingWhileTheMotorRunsStopsItThenLeavesTheCalibration) {
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(1);
    tool.waitIdle();
    ASSERT_TRUE(tool.main.screen().calibration->ModeEtalonnage);
    tool.click("MoteurPlus");
    tool.waitIdle();
    // Marks where the frames sent by closing begin; those before it belong to the start, the
    // calibration and the motor command.
    const size_t sent = tool.device.frames.size();
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};  // "...Leave calibration mode ... and quit?"
    tool.view.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.view.isVisible(); }, 3000));
    tool.waitIdle();
    std::vector<uint8_t> codes;
    for (size_t k = sent; k < tool.device.frames.size(); ++k) {
        codes.push_back(tool.device.frames[k][0]);
    }
    // Stop Motor first, then the exit: its date, the leave command; no read after it.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), CmdMoteur);
    // The byte after the command code tells the motor what to do, and 0 stops it.
    EXPECT_EQ(tool.device.frames[sent][1], 0);
    EXPECT_EQ(codes.back(), CmdModeEtalonnage);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CmdLitEEprom), 0);
    const int32_t stopped = position();
    QTest::qWait(1100);
    EXPECT_EQ(position(), stopped);
}

TEST_F(WindowThreads, ThePdfReportAskedFromTheLinkThreadIsWrittenOnTheWindowsThread) {
    if (std::string(ETORQ_PDF_LIBRARY_PATH).empty()) {
        GTEST_SKIP() << "built without the PDF writer";
    }
    ::setenv("ETORQ_PDF_LIBRARY", ETORQ_PDF_LIBRARY_PATH, 1);
    PdfLibrary pdf;
    // Stands between the report's handler, on the link thread, and the PDF library, and carries
    // the writing over to the window's thread.
    DocumentsOnWindowThread documents(pdf, tool.link);
    tool.main.screen().documents = &documents;
    const std::string path = tool.folder.file("commissioning.pdf");
    tool.fakes.dialogs.chosenFiles = {path};
    // Set before the report is asked for: the dialog opens in the middle of the handler, and this
    // fills it in and presses its button once it shows.
    WhenShown("frmProduction", [](ui::FormView& dialog) {
        QTest::keyClicks(dialog.widget("Commande"), "PO-4711");
        QTest::mouseClick(dialog.widget("PrintPdfReport"), Qt::LeftButton);
    });
    tool.view.action("MnuRapport")->trigger();
    tool.waitIdle();
    ASSERT_FALSE(tool.fakes.dialogs.boxes.empty());
    EXPECT_EQ(tool.fakes.dialogs.boxes[0].text, "The report was written to: " + path);
    // The text is read back out of the finished file by another program, "-" sending it to the
    // standard output, so the check covers the file and not just the message.
    const sim::test::ProgramRun text =
        sim::test::RunProgram("/usr/bin/pdftotext", {"-layout", path, "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Order No.  "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("PO-4711"), std::string::npos) << text.out;
}
