// What the window shows is what the actuator holds, and what it writes is what it says: through
// the real widgets against an mx33sim of the test's own, faults injected by `mx33sim ctl`, and
// the simulator's memory dump as the proof of what was written and what was not.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/LoaderResult.h"
#include "protocol/MemoryMap.h"
#include "screen/ConfigurationFiles.h"
#include "screen/Controls.h"
#include "screen/FullRead.h"
#include "screen/Monitoring.h"
#include "screen/TrendRecorder.h"
#include "tests/ui/WindowOnSim.h"

using namespace mx;
using namespace mx::test;

namespace {

struct WhatIsShown : WindowOnSim {
    form::Form& model() { return tool.main.form(); }
    void menu(const char* item) { tool.view.action(item)->trigger(); }
    std::string summary() {
        return tool.widget<QPlainTextEdit>("LeResume")->toPlainText().toStdString();
    }
    std::string status() { return label(control::LabelStatus); }
    // The configuration window of the next comparison: its title and the rows marked as settings
    // that differ; closed at once.
    struct Table {
        std::string title;
        std::vector<std::string> marked;
    };
    void watchTable(Table& table) {
        WhenShown("frmConfiguration", [this, &table](FormView& window) {
            form::Form& view = tool.main.screen().files->view();
            table.title = view(control::LabelConfiguration).text();
            const form::Control& rows = view(control::TableConfiguration);
            for (int row = 0; row < rows.itemCount(); ++row) {
                if (rows.itemData(row) == 1) {
                    const std::string cells = rows.items()[static_cast<size_t>(row)];
                    table.marked.push_back(cells.substr(0, cells.find('\t')));
                }
            }
            ClickOn(window, control::CommandCloseConfiguration);
        });
    }
    std::string saveConfiguration() {
        const std::string path = tool.folder.file("pump4.mx33");
        tool.fakes.dialogs.chosenFiles = {path};
        menu(control::mnuSaveConfiguration);
        tool.fakes.dialogs.boxes.clear();
        return path;
    }
    // The 32 bytes of the record at `address` as the dump holds them.
    static std::vector<uint8_t> record(const sim::StoredDevice& device, int address) {
        const auto from = device.external.bytes.begin() + (address - address::kExternalBase);
        return {from, from + address::kRecordLength};
    }
};

}  // namespace

// A calibration changed the travel since the file was saved: Compare counts it and says that
// only a calibration changes it; Restore writes nothing and says the actuator still differs.
TEST_F(WhatIsShown, ATravelChangedByACalibrationIsADifferenceARestoreLeavesAlone) {
    const std::string path = saveConfiguration();
    model()(control::ModeCalibration).setSelected(0);
    model()(control::ValeurEtalonnageTopBas).setText("0");
    model()(control::ValeurEtalonnageTopHaut).setText("5.11");
    enterCalibration();
    tool.click(control::SetRange);
    ASSERT_EQ(tool.boxes(), std::vector<std::string>{"Calibration done"});
    const sim::StoredDevice calibrated = dump();
    EXPECT_EQ(calibrated.internal.s32(address::kHighPoint), 2325 * 12);  // 5.11 turns of tops
    EXPECT_EQ(box(control::ValeurPointHaut), "5.1");

    Table compared;
    watchTable(compared);
    tool.fakes.dialogs.chosenFiles = {path};
    tool.fakes.dialogs.boxes.clear();
    menu(control::mnuCompareConfiguration);
    EXPECT_EQ(compared.title.rfind("Settings that differ: 1 ", 0), 0u) << compared.title;
    EXPECT_EQ(compared.marked, std::vector<std::string>{"Travel (by calibration only)"});

    tool.fakes.dialogs.chosenFiles = {path};
    tool.fakes.dialogs.boxes.clear();
    menu(control::mnuRestoreConfiguration);
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0],
                         "Nothing to write.\nThe actuator still differs from the file in what only "
                         "a calibration changes, which a restore never writes: Travel (by "
                         "calibration only) (File 10, Actuator 5.1099 turns)"))
        << tool.boxes()[0];
    const sim::StoredDevice after = dump();
    EXPECT_EQ(after.internal, calibrated.internal);
    EXPECT_EQ(after.external, calibrated.external);
}

// The status line says what failed with the first exchange that fails, while its box is on
// screen: a read, and a restore that stops half-way, whose written values are then not taken for
// the actuator's (the summary's banner) until it is read again.
TEST_F(WhatIsShown, TheStatusLineChangesWithTheFirstFailureAndAFailedRestoreIsNotTakenAsRead) {
    std::vector<std::string> seen;
    tool.fakes.dialogs.whileShown = [this, &seen] {
        const form::Control& line = model()(control::LabelStatus);
        seen.push_back(line.text() + (line.foreColor() == form::colors::kError ? " [red]" : ""));
    };
    unplug();
    tool.click("Lire");
    ASSERT_EQ(tool.boxes(), std::vector<std::string>{kAbsent});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "no answer (Time Out) [red]")) << seen[0];
    plug();
    tool.click("Lire");
    EXPECT_TRUE(contains(status(), "link up"));

    // The file holds 200 mA and a dead band of 120; the actuator is given 300 mA and 150.
    const std::string path = saveConfiguration();
    showTab(2);
    typeInto(control::ValeurCourantMax, -1, "300");
    typeInto(control::BandeMorte, -1, "150");
    tool.click(control::Programmer);
    ASSERT_EQ(tool.boxes(), std::vector<std::string>{"Configuration done"});
    showTab(0);
    const sim::StoredDevice before = dump();
    tool.fakes.dialogs.boxes.clear();
    seen.clear();
    tool.fakes.dialogs.chosenFiles = {path};
    WhenShown("frmConfiguration",
              [](FormView& window) { ClickOn(window, control::CommandWriteConfiguration); });
    // The restore reads byte 23 and writes the two bytes of the maximum current; the actuator goes
    // as byte 23 is written back.
    tool.device.beforeWrite = [this, gone = false](size_t) mutable {
        const ByteArray& frame = tool.device.frames.back();
        if (!gone && frame[0] == CmdEcritEEprom && frame[1] == address::kActuatorByte23) {
            gone = true;
            unplug();
        }
    };
    menu(control::mnuRestoreConfiguration);
    tool.device.beforeWrite = nullptr;
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], "The actuator stopped answering during the restore"))
        << tool.boxes()[0];
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "no answer (Time Out) [red]")) << seen[0];
    EXPECT_TRUE(contains(summary(), "did not complete")) << summary();
    plug();
    const sim::StoredDevice after = dump();
    EXPECT_EQ(word(after.internal, address::kMaxCurrent), 106);  // the file's 200 mA
    EXPECT_EQ(word(after.internal, address::kDeadBand), word(before.internal, address::kDeadBand));
    EXPECT_EQ(word(after.internal, address::kDeadBand), 150);
    // Writing is refused until the actuator has been read again.
    showTab(2);
    tool.fakes.dialogs.boxes.clear();
    const size_t sent = tool.device.frames.size();
    tool.click(control::Programmer);
    EXPECT_EQ(tool.device.frames.size(), sent);
}

// Monitoring that stops on another exchange's failure greys its values: they are no longer
// current.
TEST_F(WhatIsShown, LiveValuesAreGreyedWhenMonitoringStopsOnAnotherFailure) {
    tool.click(control::LectureContinu);
    QTest::qWait(1300);
    ASSERT_EQ(model()(control::Text_IMotor).foreColor(), form::colors::kLiveText);
    unplug();
    typeInto(control::ValeurSetPoint, -1, "60");
    tool.click(control::CheckOverid);  // its command fails: one box
    QTRY_VERIFY_WITH_TIMEOUT(!model()(control::LectureContinu).checked(), 3000);
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], kAbsent));
    for (const char* live : {control::Text_IMotor, control::Text_Decrease, control::Text_power}) {
        EXPECT_EQ(model()(live).foreColor(), form::colors::kGrey) << live;
    }
    EXPECT_EQ(model()(control::ValeurPosition, 2).foreColor(), form::colors::kGrey);
    plug();
}

// Back from the loader, an actuator that does not answer (it waits in its bootloader, or the
// loader still has it) is said in the window and in the status line; a loader that ends without
// completing its run is said there too, with the step it stopped at.
TEST_F(WhatIsShown, AFirmwareUpdateThatDidNotCompleteIsSaid) {
    WriteBytes(tool.folder.file("fwloader"), "#!/bin/sh\n");
    const std::string hex = tool.folder.file("E-MX33_V2.71.hex");
    WriteBytes(hex, ":00000001FF\n");
    tool.fakes.dialogs.chosenFiles = {hex};
    menu(control::nmuBootLoad);  // both questions answered yes
    ASSERT_EQ(tool.starter.starts.size(), 1u) << ::testing::PrintToString(tool.boxes());
    model().userActivation(false);  // the loader's window takes the focus
    unplug();
    tool.fakes.dialogs.boxes.clear();
    model().userActivation(true);
    EXPECT_TRUE(tool.boxes().empty());
    EXPECT_TRUE(contains(label(control::Message), "the update has not completed"))
        << label(control::Message);
    EXPECT_TRUE(contains(status(), "firmware update not completed: no answer")) << status();
    EXPECT_EQ(model()(control::LabelStatus).foreColor(), form::colors::kError);

    // The loader ends: its run failed at the erase.
    WriteBytes(tool.folder.file(LoaderResultName(kActuator)),
               LoaderResultLine({kLoaderFailed, "Erasing FLASH ...", kNotVerified,
                                 "The erase failed | Update the actuator again", hex}));
    tool.starter.starts[0].ended(1);
    EXPECT_TRUE(tool.boxes().empty());
    EXPECT_EQ(label(control::Message),
              "The firmware update did not complete: Erasing FLASH ... The erase failed | Update "
              "the actuator again If the actuator does not answer, it waits in its bootloader: "
              "update it again.");
    EXPECT_TRUE(contains(status(), "firmware update failed")) << status();
    EXPECT_EQ(model()(control::LabelStatus).foreColor(), form::colors::kError);
    model().userActivation(false);
    model().userActivation(true);  // still silent: the loader's word stays
    EXPECT_TRUE(contains(status(), "firmware update failed")) << status();

    // It answers again (sent back to its application): read, the status line follows the link;
    // what the loader said stays in the message line.
    plug();
    model().userActivation(false);
    model().userActivation(true);
    EXPECT_TRUE(tool.main.screen().image.fullReadDone);
    EXPECT_TRUE(contains(status(), "link up")) << status();
    EXPECT_TRUE(contains(label(control::Message), "did not complete"));
    const sim::StoredDevice after = dump();
    EXPECT_EQ(after.identity.minor, 70);  // its firmware as it was
}

// Cancel in the device list leaves the window as it was: the actuator, its values, the status;
// writing still works.
TEST_F(WhatIsShown, CancelInTheDeviceListLeavesTheWindowAsItWas) {
    const std::string statusBefore = status();
    const std::string summaryBefore = summary();
    const std::string high = box(control::ValeurEtalonnageHaut, 0);
    ASSERT_NE(high, "0.00");
    const sim::StoredDevice before = dump();
    WhenShown("frmConnect", [](FormView& dialog) {
        QTest::mouseClick(WidgetOf<QWidget>(dialog, control::ExitEtalonnage, 0), Qt::LeftButton);
    });
    menu(control::mnuConnect);
    EXPECT_EQ(tool.main.state().UsbId, kActuator);
    EXPECT_EQ(status(), statusBefore);
    EXPECT_EQ(model()(control::LabelStatus).foreColor(), form::colors::kBlack);
    EXPECT_EQ(box(control::ValeurEtalonnageHaut, 0), high);
    EXPECT_EQ(summary(), summaryBefore);
    const sim::StoredDevice afterCancel = dump();
    EXPECT_EQ(afterCancel.internal, before.internal);
    EXPECT_EQ(afterCancel.external, before.external);

    showTab(2);
    tool.fakes.dialogs.boxes.clear();
    typeInto(control::ValeurCourantMax, -1, "300");
    tool.click(control::Programmer);
    EXPECT_EQ(tool.boxes(), std::vector<std::string>{"Configuration done"});
    EXPECT_EQ(word(dump().internal, address::kMaxCurrent), 159);
}

// A set point typed while the override is on is not sent: the chart and the log keep what the
// actuator was sent, and the valve goes on towards it.
TEST_F(WhatIsShown, TheTrendRecordsTheSetPointSentNotOneTypedSince) {
    const int before = dump().internal.s32(address::kPresentPosition);
    typeInto(control::ValeurSetPoint, -1, "90");
    tool.click(control::CheckOverid);
    tool.click(control::LectureContinu);
    typeInto(control::ValeurSetPoint, -1, "20");
    QTest::keyClick(tool.widget<QLineEdit>(control::ValeurSetPoint), Qt::Key_Return);
    QTest::qWait(2300);
    tool.click(control::LectureContinu);
    const trend::SampleRing& samples = tool.main.screen().trend->samples();
    ASSERT_GE(samples.size(), 2u);
    for (size_t k = 0; k < samples.size(); ++k) {
        EXPECT_EQ(samples.at(k)[trend::Series::OverrideSetPoint], 90.0) << k;
    }
    const auto overrides = tool.device.framesOf(CmdForcage);
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides[0][2], 90);
    // The valve opens towards 90 %, away from 20 %.
    EXPECT_GT(dump().internal.s32(address::kPresentPosition), before);
    EXPECT_TRUE(tool.boxes().empty());
}

// The record of the last calibration says that a range was written: not after a range refused
// by the window, nor after an exit the actuator refused; after a range written, it is stamped.
TEST_F(WhatIsShown, TheCalibrationRecordIsStampedOnlyWhenTheRangeWasWritten) {
    const std::vector<uint8_t> first = record(dump(), address::kLastCalibration);
    model()(control::ModeCalibration).setSelected(0);
    model()(control::ValeurEtalonnageTopBas).setText("1");
    model()(control::ValeurEtalonnageTopHaut).setText("5");
    enterCalibration();
    typeInto(control::ValeurEtalonnageHaut, 1, "50");
    typeInto(control::ValeurEtalonnageBas, 1, "50");
    tool.click(control::SetRange);
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(contains(tool.boxes()[0], "equal"));
    EXPECT_EQ(record(dump(), address::kLastCalibration), first);

    // An exit the actuator refuses: the date of the exit is written, the range and its record
    // are not.
    typeInto(control::ValeurEtalonnageBas, 1, "30");
    ctl({"refuse-exit", std::to_string(kActuator), "1"});
    tool.fakes.dialogs.boxes.clear();
    tool.click(control::SetRange);
    EXPECT_EQ(tool.boxes(), std::vector<std::string>{"Error quitting calibration, please retry"});
    const sim::StoredDevice refused = dump();
    EXPECT_EQ(record(refused, address::kLastCalibration), first);
    EXPECT_NE(word(refused.internal, address::kLowValueLeft), 300);

    // Written: stamped by this computer and user.
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    tool.click(control::Etalonnage);
    ASSERT_TRUE(tool.main.screen().calibration->ModeEtalonnage);
    typeInto(control::ValeurEtalonnageHaut, 1, "50");
    typeInto(control::ValeurEtalonnageBas, 1, "30");
    tool.fakes.dialogs.boxes.clear();
    tool.click(control::SetRange);
    EXPECT_EQ(tool.boxes(), std::vector<std::string>{"Calibration done"});
    const sim::StoredDevice written = dump();
    EXPECT_EQ(word(written.internal, address::kLowValueLeft), 300);
    const std::vector<uint8_t> stamped = record(written, address::kLastCalibration);
    EXPECT_EQ(std::string(stamped.begin() + 4, stamped.begin() + 13), "WS12_tech");
}
