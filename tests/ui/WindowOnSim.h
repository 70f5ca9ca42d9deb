#pragma once

// The tool on the actuator of an mx33sim of the test's own (maintenance on), with what the window
// tests look at: the widgets' texts, the user's typing and tabs, and the simulator's memory dump
// that proves what was written and what was not.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "screen/Calibration.h"
#include "sim/StateFile.h"
#include "tests/ui/RealWindow.h"

namespace mx::test {

inline const std::string kAbsent = "MXA/MXB Absent (Time Out)";

class WindowOnSim : public ToolOnTheActuator {
  protected:
    WindowOnSim() : ToolOnTheActuator(true) {}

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
};

}  // namespace mx::test
