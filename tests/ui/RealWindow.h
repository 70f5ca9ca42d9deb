#pragma once

// The program's main window through its real widgets, on the production device access (our
// libKRVINTFC.so reaching the test's mx33sim); only the boxes are answered by the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "link/KrvintfcLibrary.h"
#include "sim/FactoryBench.h"
#include "store/ConfigStore.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/RecordingAccess.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TempFolder.h"
#include "ui/MainScreen.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"

namespace mx::test {

using mx::ui::FormView;

// A copy of the shipped config.xml in `folder`, the splash off and, when asked, maintenance on;
// the folder, for the store.
inline std::string CopyShippedConfig(const TempFolder& folder, bool maintenance = false) {
    std::string text = ReadBytes(std::string(ETORQ_DATA_DIR) + "/config.xml");
    const auto set = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    set("<Splash>True</Splash>", "<Splash>False</Splash>");
    if (maintenance) {
        set("<Maintenance>False</Maintenance>", "<Maintenance>True</Maintenance>");
    }
    WriteBytes(folder.file("config.xml"), text);
    return folder.path().string();
}

// The widget of a control of `view`, of the class expected.
template <class W>
W* WidgetOf(FormView& view, const std::string& name, int index = -1) {
    auto* found = qobject_cast<W*>(view.widget(name, index));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
// A click of the mouse on a control's widget.
inline void ClickOn(FormView& view, const std::string& name) {
    QTest::mouseClick(WidgetOf<QWidget>(view, name), Qt::LeftButton);
}

// The program as main() assembles it, with the production device access (our libKRVINTFC.so,
// reaching the simulator of the test) and real windows; only the boxes are answered by the test.
struct Tool {
    explicit Tool(bool maintenance = false) : maintenance_(maintenance) {
        view.setEscapeCloses(false);
        windows.setOwner(&view);
    }

    bool maintenance_;
    TempFolder folder;
    FakeServices fakes;
    KrvintfcLibrary library{fakes.dialogs};
    RecordingAccess device{library};
    ConfigStore store{copyConfig()};
    ui::QtWindows windows{ETORQ_DATA_DIR};
    FakeStarter starter;
    ui::MainScreen main{
        ui::Platform{device, store, fakes.services, windows, starter, folder.path().string(), ""}};
    FormView view{main.form(), ETORQ_DATA_DIR};

    std::string copyConfig() { return CopyShippedConfig(folder, maintenance_); }

    template <class W>
    W* widget(const std::string& name, int index = -1) {
        return WidgetOf<W>(view, name, index);
    }
    void click(const std::string& name) { ClickOn(view, name); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const ShownBox& box : fakes.dialogs.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }
    // Start-up as main() runs it.
    void start() {
        main.Form_Load();
        view.show();
        // The window becomes the active one once the event loop has run, as in the program.
        QApplication::processEvents();
        main.Form_Activate();
    }
};

// Runs `action` on the window named `name` as soon as it is on screen (inside its modal run).
inline void WhenShown(const QString& name, std::function<void(FormView&)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* view = qobject_cast<FormView*>(window);
            if (view && view->objectName() == name && view->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(*view);
                return;
            }
        }
    });
    timer->start();
}

inline void ClickLine(FormView& dialog, int line) {
    auto* list = qobject_cast<QListWidget*>(dialog.widget("Listetorq"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), line);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(line)).center());
}

// The tool started against an mx33sim of the test's own, the current actuator alone on its bench
// and picked in the device list, read; and the ways to take it away.
class ToolOnTheActuator : public ::testing::Test {
  protected:
    static constexpr int32_t kActuator = sim::kCurrentMx33Id;

    explicit ToolOnTheActuator(bool maintenance) : tool(maintenance) {}

    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        for (const int32_t other : {sim::kLegacyMx33Id, sim::kOtherProductId}) {
            ASSERT_EQ(sim.ctl({"unplug", std::to_string(other)}).status, 0);
        }
        beforeStart();
        WhenShown("frmConnect", [](FormView& dialog) { ClickLine(dialog, 0); });
        tool.start();
        ASSERT_EQ(tool.main.state().UsbId, kActuator);
        ASSERT_TRUE(tool.main.screen().image.fullReadDone);
        tool.fakes.dialogs.boxes.clear();
    }
    // Runs once the simulator is up, before the tool starts.
    virtual void beforeStart() {}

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

    sim::test::SimProcess sim;
    Tool tool;
};

}  // namespace mx::test
