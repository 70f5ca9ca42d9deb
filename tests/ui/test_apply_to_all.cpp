// File > Save as template and File > Apply to all attached through the real widgets, against an
// mx33sim of the test's own holding five current actuators, one unplugged as its writes begin;
// and a saved file's settings edited with no actuator attached.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configfile/Edit.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "sim/StateFile.h"
#include "tests/ui/RealWindow.h"

using namespace mx;
using namespace mx::test;
using Json = nlohmann::ordered_json;

namespace {

using Texts = std::vector<std::string>;
// The list must include kActuator: beforeStart adds to the simulator just the ids that differ from
// it.
const std::vector<int32_t> kFive = {33001, 33002, 33003, 33004, 33005};
// Two actuators come before this one and two after, so the table can show that the run goes on
// past a failure.
constexpr int32_t kUnplugged = 33003;

// Consecutive ids get consecutive serial numbers: 33001 gives 330127, 33003 gives 330129.
int Serial(int32_t id) {
    return id - 33001 + 330127;
}

// Joins two bytes, the low one at the lower address. The shift binds tighter than the OR: bytes
// 0x88 and 0x63 give 0x6388, which is 25480.
int Word(const sim::Eeprom& memory, int address) {
    return memory.at(address) | memory.at(address + 1) << 8;
}

// Fixture with maintenance off and several actuators in one simulator. Tests first save a changed
// template from the attached actuator, then apply it, and judge the result from memory dumps taken
// by the simulator's control program instead of by the window under test.
class ApplyToAll : public ToolOnTheActuator {
  protected:
    ApplyToAll() : ToolOnTheActuator(false) {}
    void beforeStart() override {
        for (const int32_t id : kFive) {
            if (id != kActuator) {
                ctl({"add", std::to_string(id), std::to_string(Serial(id))});
            }
        }
    }
    void trigger(const char* item) { tool.view.action(item)->trigger(); }
    // A failed dump is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The caller then goes on with an empty device.
    sim::StoredDevice dump(int32_t id) {
        const sim::test::ProgramRun run = sim.ctl({"dump", std::to_string(id)});
        EXPECT_EQ(run.status, 0) << run.err;
        return sim::ParseDump(run.out).value_or(sim::StoredDevice{});
    }
    // The template the window saves, with three of its settings changed.
    std::string changedTemplate() {
        const std::string path = tool.folder.file("line7.mx33");
        tool.fakes.dialogs.chosenFiles = {path};
        trigger("mnuSaveTemplate");
        EXPECT_EQ(tool.boxes(),
                  Texts{"The settings of the actuator were saved as a template in " + path});
        // The ordered JSON type keeps the keys in the order of the file, so writing it back
        // changes nothing but the three values.
        Json json = Json::parse(ReadBytes(path));
        EXPECT_EQ(json["kind"], "template");
        json["values"]["maxCurrent"]["value"] = 300;
        json["values"]["deadBand"]["value"] = 150;
        json["values"]["highVoltageThreshold"]["value"] = 28;
        WriteBytes(path, json.dump(2));
        // Forgets the box of the save, so that boxes[0] in the tests is the question asked by
        // Apply to all.
        tool.fakes.dialogs.boxes.clear();
        return path;
    }
};

}  // namespace

// Covers a run with one failure in the middle: the question asked, the row of each actuator, the
// count in the title, the bytes each one holds afterwards, and the actuator the window ends on.
TEST_F(ApplyToAll, EveryActuatorButTheOneUnpluggedTakesTheTemplateAndTheTableSaysHowEachEnded) {
    const std::string file = changedTemplate();
    std::map<int32_t, sim::StoredDevice> before;
    for (const int32_t id : kFive) {
        before[id] = dump(id);
    }
    // Out with the cable of 33003 as its first byte is about to be written.
    bool unplugged = false;
    // Tests the frame last recorded and the actuator the tool is on, so 33001 and 33002 are
    // written undisturbed. The flag limits the unplugging to one time, as the hook is called again
    // for later frames.
    tool.device.beforeWrite = [&](size_t) {
        if (!unplugged && tool.main.state().UsbId == kUnplugged &&
            tool.device.frames.back()[0] == CmdEcritEEprom) {
            unplugged = true;
            ctl({"unplug", std::to_string(kUnplugged)});
        }
    };
    Texts rows;
    std::string title;
    // Must be registered before the menu item is triggered, because the results are checked as
    // soon as the trigger returns. Rows and title are copied out here, while the window still
    // exists; the last click closes it.
    WhenShown("frmConfiguration", [&](FormView& view) {
        auto* table = WidgetOf<QTableWidget>(view, "TableConfiguration");
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column) {
                cells << table->item(row, column)->text();
            }
            rows.push_back(cells.join('|').toStdString());
        }
        title = WidgetOf<QWidget>(view, "LabelConfiguration")
                    ->property("text")
                    .toString()
                    .toStdString();
        // With this environment variable set, a picture of the window is saved under the path it
        // holds. Unset, getenv gives null and the step is skipped.
        if (const char* picture = std::getenv("APPLY_TO_ALL_PICTURE")) {
            EXPECT_TRUE(view.grab().save(picture));
        }
        ClickOn(view, "CommandCloseConfiguration");
    });
    tool.fakes.dialogs.chosenFiles = {file};
    trigger("mnuApplyToAll");
    // If the cable was never pulled, the expectations below describe another run, so the test
    // stops here.
    ASSERT_TRUE(unplugged);

    // Asked once, with the list of the actuators.
    ASSERT_FALSE(tool.fakes.dialogs.boxes.empty());
    // No answer was queued for this question, and the run still went ahead: the fake dialogs let
    // it proceed when their queue is empty. A refusal has to be queued, as in the next test.
    EXPECT_EQ(
        tool.fakes.dialogs.boxes[0].text,
        "Write the settings of the file into each of these actuators, one after the other?\n" +
            file +
            "\n33001: Serial No. 330127, Firmware version 2.70"
            "\n33002: Serial No. 330128, Firmware version 2.70"
            "\n33003: Serial No. 330129, Firmware version 2.70"
            "\n33004: Serial No. 330130, Firmware version 2.70"
            "\n33005: Serial No. 330131, Firmware version 2.70");
    EXPECT_EQ(tool.fakes.dialogs.boxes.size(), 1u) << tool.boxes().back();
    // The link went down at the first byte of the first setting, so the tool cannot tell whether
    // maxCurrent arrived. The row reports it as possibly written, and the two actuators after it
    // still end as done.
    EXPECT_EQ(rows,
              (Texts{"33001|330127|done", "33002|330128|done",
                     "33003|330129|failed at Programmer (maxCurrent): The actuator stopped "
                     "answering during the restore: Time Out; may have been written: maxCurrent",
                     "33004|330130|done", "33005|330131|done"}));
    EXPECT_EQ(title, "Actuators that hold the settings of the file: 4 / 5\nFile: " + file);

    // What the actuators hold: the template's settings, and nothing else changed but the
    // configuration record; the one unplugged as it was.
    ctl({"plug", std::to_string(kUnplugged)});
    // Each dump is reduced to its unexpected differences: the expected bytes are checked, then set
    // back to their earlier values in the copy, and what remains must equal the earlier dump.
    for (const int32_t id : kFive) {
        SCOPED_TRACE(id);
        sim::StoredDevice now = dump(id);
        EXPECT_EQ(now.internal.s32(address::kSerialNumber), Serial(id));
        // Nothing may have reached this one, so both memories are compared whole, with no
        // allowance for the configuration record.
        if (id == kUnplugged) {
            EXPECT_EQ(now.internal, before[id].internal);
            EXPECT_EQ(now.external, before[id].external);
            continue;
        }
        // The current is stored scaled, 53 counts for 100 mA: 300 mA gives 159, as 200 mA gives
        // 106.
        EXPECT_EQ(Word(now.internal, address::kMaxCurrent), 159);  // 300 mA
        EXPECT_EQ(Word(now.internal, address::kDeadBand), 150);
        // The threshold is stored at 910 counts per volt, so 28 V is 25480.
        EXPECT_EQ(Word(now.internal, address::kHighVoltage), 28 * 910);
        for (const int address :
             {address::kMaxCurrent, address::kDeadBand, address::kHighVoltage}) {
            // Each setting takes two bytes, so both are set back.
            for (const int k : {0, 1}) {
                now.internal.bytes[address + k] = before[id].internal.bytes[address + k];
            }
        }
        // The dump of the external memory is indexed from 0, while the record's address counts
        // from kExternalBase.
        const int record = address::kLastConfiguration - address::kExternalBase;
        // Must come before the loop below, which puts the old record back and would hide that a
        // new one was written.
        EXPECT_NE(now.external.bytes[record], before[id].external.bytes[record]);
        for (int k = 0; k < address::kRecordLength; ++k) {
            now.external.bytes[record + k] = before[id].external.bytes[record + k];
        }
        EXPECT_EQ(now.internal, before[id].internal);
        EXPECT_EQ(now.external, before[id].external);
    }
    // The window is back on the actuator it was on, read again.
    EXPECT_EQ(tool.main.state().UsbId, kActuator);
    EXPECT_TRUE(tool.main.screen().image.fullReadDone);
    EXPECT_EQ(tool.main.screen().image.deviceId(), kActuator);
}

// Cancelling must leave no trace: no write frame sent, and the memory of 33004, taken as a sample,
// unchanged.
TEST_F(ApplyToAll, NotConfirmedWritesNothing) {
    const std::string file = changedTemplate();
    const sim::StoredDevice before = dump(33004);
    tool.fakes.dialogs.chosenFiles = {file};
    tool.fakes.dialogs.answers = {BoxAnswer::Cancel};
    // The count so far marks where this run begins, so that frames sent earlier are not searched.
    const size_t frames = tool.device.frames.size();
    trigger("mnuApplyToAll");
    EXPECT_EQ(tool.boxes().size(), 1u);
    EXPECT_TRUE(tool.device.framesOf(CmdEcritEEprom, frames).empty());
    EXPECT_EQ(dump(33004).internal, before.internal);
}

namespace {

// Fixture for the settings editor. A test saves a file from the attached actuator, then edits it
// through File > Open, with all checks on the editor made inside the action given to openForEdit.
class OfflineEdit : public ToolOnTheActuator {
  protected:
    OfflineEdit() : ToolOnTheActuator(false) {}
    QLineEdit* setting(FormView& view, param::Id id) {
        const std::vector<param::Id> ids = configfile::EditableSettings();
        // The boxes share one name and are told apart by index, which is the setting's place in
        // EditableSettings. An id that is not in that list would give an index one past the last
        // box.
        const int index = static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        return WidgetOf<QLineEdit>(view, "TextEditSetting", index);
    }
    static void Type(QLineEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        // With the old text selected, the first key typed replaces it. An empty text sends no key
        // and so leaves the box as it was.
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // Waits for the next box, shown by a click whose handling runs after the click.
    void awaitBox(size_t count) {
        // Waits up to about 5 seconds (500 times 10 ms), letting Qt handle events meanwhile.
        // `count` is the number of boxes already there, so 0 waits for the first. Running out of
        // time is silent; the caller's check then fails.
        for (int k = 0; k < 500 && tool.fakes.dialogs.boxes.size() <= count; ++k) {
            QTest::qWait(10);
        }
    }
    // File > Open of `path`, then Edit settings, with `action` on the editor.
    void openForEdit(const std::string& path, std::function<void(FormView&)> action) {
        // Both actions are registered before the menu item is triggered, as the second window
        // opens out of the first. Callers rely on the editor being finished when this returns.
        WhenShown("frmConfiguration",
                  [](FormView& view) { ClickOn(view, "CommandEditConfiguration"); });
        WhenShown("frmEditConfiguration", std::move(action));
        tool.fakes.dialogs.chosenFiles = {path};
        tool.view.action("mnuOpenConfiguration")->trigger();
    }
};

}  // namespace

TEST_F(OfflineEdit, ASettingBeyondItsLimitIsRefusedAsTypedAndTheFileIsSavedMarkedAndReopened) {
    const std::string path = tool.folder.file("pump4.mx33");
    tool.fakes.dialogs.chosenFiles = {path};
    tool.view.action("mnuSaveConfiguration")->trigger();
    ctl({"unplug", std::to_string(kActuator)});  // no actuator from here on
    tool.fakes.dialogs.boxes.clear();
    // A fixed clock makes the date of the edit predictable in the file and in the title.
    tool.fakes.clock.current = {2024, 6, 1, 8, 15, 0};

    // An ASSERT inside the action leaves just the action, not the test. The flag is set on its
    // last line, so the check after the call stops the test if the action was cut short or never
    // ran.
    bool edited = false;
    openForEdit(path, [&](FormView& editor) {
        auto* save = WidgetOf<QPushButton>(editor, "CommandSaveEdited");
        auto* problem = WidgetOf<QLabel>(editor, "LabelEditProblem");
        EXPECT_EQ(setting(editor, param::Id::DeadBand)->text(), "120");
        EXPECT_FALSE(save->isEnabled());
        // 79 is one below the lower limit of 80.
        Type(setting(editor, param::Id::DeadBand), "79");
        EXPECT_EQ(problem->text().toStdString(), "Dead band: Entry limits: 80 to 455 tops");
        EXPECT_FALSE(save->isEnabled());
        Type(setting(editor, param::Id::MaxCurrent), "3x");
        // Problems are listed in the order of the settings, not of the typing: the current was
        // typed second but comes first.
        EXPECT_EQ(problem->text().toStdString(),
                  "Maximum current: not a number\nDead band: Entry limits: 80 to 455 tops");
        Type(setting(editor, param::Id::MaxCurrent), "300");
        Type(setting(editor, param::Id::DeadBand), "150");
        EXPECT_EQ(problem->text().toStdString(), "");
        ASSERT_TRUE(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        awaitBox(0);
        EXPECT_EQ(tool.boxes(), Texts{"The settings were saved in " + path});
        EXPECT_FALSE(save->isEnabled());  // nothing changed since
        ClickOn(editor, "CommandCloseEdited");
        edited = true;
    });
    ASSERT_TRUE(edited);

    // Written whole, the two settings changed, marked edited by this computer and user.
    const Json json = Json::parse(ReadBytes(path));
    EXPECT_EQ(json["formatVersion"], 2);
    EXPECT_EQ(json["kind"], "configuration");
    EXPECT_EQ(json["edited"]["date"], "2024-06-01 08:15:00");
    EXPECT_EQ(json["values"]["maxCurrent"]["value"], 300);
    EXPECT_EQ(json["values"]["deadBand"]["value"], 150);
    // The identity comes from the read made while the actuator was attached, and editing leaves it
    // alone.
    EXPECT_EQ(json["identity"]["serialNumber"], 330127);

    // Opened again, it shows what was saved and who edited it.
    std::string title;
    openForEdit(path, [&](FormView& editor) {
        EXPECT_EQ(setting(editor, param::Id::DeadBand)->text(), "150");
        EXPECT_EQ(setting(editor, param::Id::MaxCurrent)->text(), "300");
        title = WidgetOf<QLabel>(editor, "LabelEditTitle")->text().toStdString();
        ClickOn(editor, "CommandCloseEdited");
    });
    // The computer's name depends on where the test runs, so it is taken from the file.
    EXPECT_NE(title.find("Edited on 2024-06-01 08:15:00, " +
                         json["edited"]["computer"].get<std::string>()),
              std::string::npos)
        << title;
}

TEST_F(OfflineEdit, AValueTheFileDoesNotHoldStaysEmptyAndDoesNotStopTheSave) {
    const std::string path = tool.folder.file("pump4.mx33");
    tool.fakes.dialogs.chosenFiles = {path};
    tool.view.action("mnuSaveConfiguration")->trigger();
    Json json = Json::parse(ReadBytes(path));
    // Imitates a value that timed out when the actuator was read: it has an outcome but no number.
    json["values"]["highVoltageDelay"] = {
        {"value", nullptr}, {"unit", "s"}, {"outcome", "time-out"}};
    WriteBytes(path, json.dump(2));
    tool.fakes.dialogs.boxes.clear();
    openForEdit(path, [&](FormView& editor) {
        EXPECT_EQ(setting(editor, param::Id::HighVoltageDelay)->text(), "");
        // Another setting is changed so that there is something to save. If the editor never ran,
        // the file would still hold the delivered dead band of 120 and the check after it would
        // fail.
        Type(setting(editor, param::Id::DeadBand), "150");
        auto* save = WidgetOf<QPushButton>(editor, "CommandSaveEdited");
        ASSERT_TRUE(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        awaitBox(0);
        ClickOn(editor, "CommandCloseEdited");
    });
    const Json saved = Json::parse(ReadBytes(path));
    EXPECT_EQ(saved["values"]["deadBand"]["value"], 150);
    // The reason for the missing value must survive the save.
    EXPECT_EQ(saved["values"]["highVoltageDelay"]["outcome"], "time-out");
}

TEST_F(OfflineEdit, ClosingWithChangesAsksAndKeepsThemUntilAnswered) {
    const std::string path = tool.folder.file("pump4.mx33");
    tool.fakes.dialogs.chosenFiles = {path};
    tool.view.action("mnuSaveConfiguration")->trigger();
    const std::string saved = ReadBytes(path);
    tool.fakes.dialogs.boxes.clear();
    // Answers are used in order: Cancel for the first attempt to close, Ok for the second.
    tool.fakes.dialogs.answers = {BoxAnswer::Cancel, BoxAnswer::Ok};
    openForEdit(path, [&](FormView& editor) {
        Type(setting(editor, param::Id::DeadBand), "150");
        ClickOn(editor, "CommandCloseEdited");
        awaitBox(0);
        EXPECT_TRUE(editor.isVisible());  // Cancel: the change is kept
        EXPECT_EQ(setting(editor, param::Id::DeadBand)->text(), "150");
        ClickOn(editor, "CommandCloseEdited");
    });
    EXPECT_EQ(tool.boxes(),
              (Texts{"Close without saving the changes?", "Close without saving the changes?"}));
    // The file is compared byte for byte, so the discarded change left no mark of an edit either.
    EXPECT_EQ(ReadBytes(path), saved);
}
