#pragma once

// The main window through its real widgets against an mx33sim of the test's own, the actuator
// picked and read at start, with faults injected by `mx33sim ctl` and the simulator's memory dump
// to prove what was written and what was not.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <string>
#include <vector>

#include "screen/Calibration.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/ui/RealWindow.h"

namespace mx::test {

inline constexpr int32_t kActuator = sim::kCurrentMx33Id;
inline const std::string kAbsent = "MXA/MXB Absent (Time Out)";

class WindowOnSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        for (const int32_t other : {sim::kLegacyMx33Id, sim::kOtherProductId}) {
            ASSERT_EQ(sim.ctl({"unplug", std::to_string(other)}).status, 0);
        }
        WhenShown("frmConnect", [](FormView& dialog) { ClickLine(dialog, 0); });
        tool.start();
        ASSERT_EQ(tool.main.state().UsbId, kActuator);
        ASSERT_TRUE(tool.main.screen().image.fullReadDone);
        tool.fakes.dialogs.boxes.clear();
    }

    void ctl(const std::vector<std::string>& args) {
        const sim::test::ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    void unplug() { ctl({"unplug", std::to_string(kActuator)}); }
    void plug() { ctl({"plug", std::to_string(kActuator)}); }
    // The actuator goes once `frames` more frames have been written to it.
    void unplugAfter(size_t frames) {
        const size_t at = tool.device.frames.size() + frames;
        tool.device.beforeWrite = [this, at](size_t written) {
            if (written == at) {
                unplug();
            }
        };
    }
    sim::StoredDevice dump() {
        const sim::test::ProgramRun run = sim.ctl({"dump", std::to_string(kActuator)});
        EXPECT_EQ(run.status, 0) << run.err;
        return sim::ParseDump(run.out).value_or(sim::StoredDevice{});
    }
    static int word(const sim::Eeprom& memory, int address) {
        return memory.at(address) | memory.at(address + 1) << 8;
    }
    std::string label(const std::string& name, int index = -1) {
        return tool.widget<QLabel>(name, index)->text().toStdString();
    }
    std::string box(const std::string& name, int index = -1) {
        return tool.widget<QLineEdit>(name, index)->text().toStdString();
    }
    // Replaces a box's text by typing into it, as the user does.
    void typeInto(const std::string& name, int index, const QString& text) {
        auto* edit = tool.widget<QLineEdit>(name, index);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void showTab(int tab) { tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(tab); }
    // Enters calibration mode from the Set Range tab, the entry confirmed.
    void enterCalibration() {
        tool.fakes.dialogs.answers = {BoxAnswer::Ok};
        showTab(1);
        ASSERT_TRUE(tool.main.screen().calibration->ModeEtalonnage);
        tool.fakes.dialogs.boxes.clear();
    }
    bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    sim::test::SimProcess sim;
    Tool tool{true};
};

}  // namespace mx::test
