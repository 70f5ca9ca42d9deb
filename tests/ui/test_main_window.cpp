/*
 * Drives the main window through its real Qt widgets and checks what comes out at both ends:
 * widget texts and form model on one side, message boxes and actuator memory or frames on the
 * other. Some tests put the form over an in-process bench, where memory bytes and sent frames can
 * be inspected; the others start the whole tool against a simulator process. Message box answers
 * and chosen files are scripted in the fakes before the action that asks for them. In the same
 * way, a handler for a dialog is registered with WhenShown before the call that opens it, and its
 * results are checked once that call has returned.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "link/KrvintfcLibrary.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "screen/Calibration.h"
#include "screen/Programming.h"
#include "store/ConfigStore.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/RealWindow.h"
#include "ui/MainScreen.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"

using namespace mx;
using namespace mx::test;
using mx::ui::FormView;

namespace {

// The main window model on the in-process bench, activated, shown through the real widgets.
struct ShownScreen {
    // Declared before the view, which is built on its form; members are destroyed in reverse
    // order, so the view goes first.
    ScreenFixture f;
    FormView view{f.form, ETORQ_DATA_DIR};

    // Boxes put up during activation are dropped, so a test counts only its own. The window is
    // made the active one because a Qt widget reports keyboard focus only inside the active
    // window, and the tests check hasFocus().
    ShownScreen() {
        f.activate();
        f.forgetBoxes();
        view.setEscapeCloses(false);
        view.show();
        QApplication::setActiveWindow(&view);
    }
    // The actuator's dead band, low byte first.
    int deadBand() {
        // For a dead band of 1000 the low byte is 232 and the high byte 3, as 232 + 256 * 3 =
        // 1000; 200 fits in the low byte alone.
        return f.internal(address::kDeadBand) + 256 * f.internal(address::kDeadBand + 1);
    }
    void showTab(int tab) {
        // Changing the index emits Qt's tab change signal, so the form's own tab rules run just as
        // for a user's click.
        qobject_cast<QTabWidget*>(view.widget("Tabulations"))->setCurrentIndex(tab);
    }
    // Clicks into the box, replaces its text by typing, then clicks the button.
    void typeThenClick(const std::string& box, const QString& text, const std::string& button) {
        // The final click is what takes the user out of the box, so a range check made on leaving
        // runs before the button's own action. Real mouse and key events are needed for that;
        // setting the text directly would skip the focus changes. A failed ASSERT here returns
        // from this helper only, not from the calling test.
        auto* edit = qobject_cast<QLineEdit*>(view.widget(box));
        ASSERT_NE(edit, nullptr) << box;
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::mouseClick(view.widget(button), Qt::LeftButton);
    }
};

// The tool started against a simulator of the test's own, its current actuator picked in the
// device list (the legacy one unplugged, which would leave only its warning line).
struct OnTheActuator : ::testing::Test {
    // Comes before the tool so that it is destroyed after it: the tool still has its simulator
    // while it shuts down.
    sim::test::SimProcess sim;
    // Optional because the tool must not be built before SetUp has the simulator running and the
    // legacy actuator unplugged.
    std::optional<Tool> tool;

    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        ASSERT_EQ(sim.ctl({"unplug", std::to_string(sim::kLegacyMx33Id)}).status, 0);
        tool.emplace();
        WhenShown("frmConnect", [](FormView& dialog) { ClickLine(dialog, 0); });
        tool->start();
    }
};

}  // namespace

TEST(MainWindow, BuildsEveryControlAsANamedWidgetAtItsPlace) {
    ScreenFixture f;
    FormView view(f.form, ETORQ_DATA_DIR);
    // Walks the model's own list of controls, so a control added to the form without a widget
    // makes the test fail by name.
    for (const auto& control : f.form.controls()) {
        EXPECT_NE(view.objectFor(*control), nullptr) << control->name();
    }
    EXPECT_EQ(view.windowTitle(), "KORVEL e-Torq Version MXA & MXB");
    QWidget* read = view.widget("Lire");
    EXPECT_EQ(read->geometry(), QRect(192, 44, 137, 17));
    EXPECT_EQ(qobject_cast<QPushButton*>(read)->text(), "Read From e-Torq");
    // Some names are shared by several controls; the second argument picks one by its index, which
    // the widget also carries as a property.
    EXPECT_EQ(view.widget("ValeurEtalonnageBas", 1)->property("index").toInt(), 1);
    EXPECT_EQ(view.widget("Message")->parentWidget(), view.widget("FrameMessage"));
    auto* tabs = qobject_cast<QTabWidget*>(view.widget("Tabulations"));
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(1), "Set Range");
    EXPECT_EQ(view.widget("BandeMorte")->parentWidget(), view.widget("FramePWM"));
    QStringList menus;
    for (QAction* action : view.findChild<QMenuBar*>()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&Settings", "&Connect", "?"}));  // Alt and the letter
    // The whole window fits the size it was drawn for.
    EXPECT_LE(view.findChild<QWidget*>("client")->width(), 15270 / 15 + 8);
}

TEST(MainWindow, AgainstTheSimulatorPicksTheActuatorReadsItAndQuits) {
    sim::test::SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.log();
    ASSERT_EQ(sim.ctl({"unplug", std::to_string(sim::kLegacyMx33Id)}).status, 0);
    Tool tool;
    // Starts at 0 so that the later check for 1 also proves that the dialog was shown and its
    // handler ran.
    int lines = 0;
    WhenShown("frmConnect", [&](FormView& dialog) {
        lines = qobject_cast<QListWidget*>(dialog.widget("Listetorq"))->count();
        ClickLine(dialog, 0);
    });
    tool.start();
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(tool.main.state().UsbId, sim::kCurrentMx33Id);
    EXPECT_EQ(tool.widget<QLabel>("NumeroSerie")->text(), "330127");
    EXPECT_EQ(tool.widget<QLabel>("Version")->text(), "(23) 2.70");
    EXPECT_EQ(tool.widget<QComboBox>("ListeUnites")->currentText(), "PSI-bar");
    EXPECT_TRUE(tool.boxes().empty());

    // The tab rules through the widgets: Configuration stops continuous reading.
    auto* reading = tool.widget<QCheckBox>("LectureContinu");
    tool.click("LectureContinu");
    EXPECT_TRUE(tool.main.form()("LectureContinu").checked());
    // Both the widget and the model are checked after the switch: the model clears the box, and
    // the view has to follow.
    tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(2);
    EXPECT_FALSE(reading->isChecked());
    EXPECT_FALSE(tool.main.form()("LectureContinu").checked());

    // The language list re-translates the widgets.
    auto* languages = tool.widget<QComboBox>("ListeLangues");
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is emitted by hand to stand for picking the second language.
    emit languages->activated(1);
    EXPECT_EQ(tool.widget<QPushButton>("Lire")->text(), "Lire l'e-Torq");
    EXPECT_EQ(tool.widget<QTabWidget>("Tabulations")->tabText(0), "Affichage");

    // The help mode from its menu: a check mark, and the help texts as tooltips.
    QAction* help = tool.view.action("MnuModeAide");
    help->trigger();
    EXPECT_TRUE(help->isChecked());
    EXPECT_EQ(tool.widget<QWidget>("Lire")->toolTip(),
              "Lit tous les réglages, compteurs et dates de l'actionneur.");

    tool.click("Sortir");
    EXPECT_FALSE(tool.view.isVisible());
    // A handle of 0 shows that quitting left no reading handle open on the actuator.
    EXPECT_EQ(tool.main.transaction().readingHandle(), 0);
    EXPECT_TRUE(tool.boxes().empty());
}

TEST_F(OnTheActuator, ThePageOfTheCalibrationCannotBeLeftWhileTheActuatorIsInCalibrationMode) {
    // The local name hides the fixture's member, even within its own initialiser, so this-> is
    // needed to reach the optional.
    Tool& tool = *this->tool;
    auto* tabs = tool.widget<QTabWidget>("Tabulations");
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};  // the calibration mode is confirmed
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->currentIndex(), 1);
    ASSERT_EQ(tool.boxes().size(), 1u);

    // Each refused change puts the tab back to 1 and adds one box, so the two attempts bring the
    // count from one to three.
    for (int other : {0, 2}) {
        tabs->setCurrentIndex(other);
        EXPECT_EQ(tabs->currentIndex(), 1);
    }
    // The first text is compared with itself: only the two refusals are pinned here, not the
    // wording of the calibration question.
    EXPECT_EQ(tool.boxes(), (std::vector<std::string>{
                                tool.boxes()[0], "You must complete or cancel the calibration",
                                "You must complete or cancel the calibration"}));
    EXPECT_FALSE(tool.widget<QWidget>("ExitEtalonnage")->isHidden());

    tool.fakes.dialogs.answers = {BoxAnswer::Ok};  // "Are you sure ?"
    tool.click("ExitEtalonnage");
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Three boxes so far plus the confirmation of the exit. Leaving the tab afterwards adds none,
    // since the calibration mode has ended.
    EXPECT_EQ(tool.boxes().size(), 4u);
    tool.click("Sortir");
}

TEST(MainWindow, TheSimulatorsDefaultBenchListsOnlyTheLegacyWarningEvenWithViewAll) {
    sim::test::SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.log();
    Tool tool;
    QStringList lines;
    WhenShown("frmConnect", [&](FormView& dialog) {
        auto* list = qobject_cast<QListWidget*>(dialog.widget("Listetorq"));
        // Clicked before the lines are collected, so the list is the one shown with the wider
        // choice in force.
        QTest::mouseClick(dialog.widget("ViewAll"), Qt::LeftButton);
        for (int line = 0; line < list->count(); ++line) {
            lines << list->item(line)->text();
        }
        // The warning line offers the update; declined, the dialog stays and Cancel leaves it.
        tool.fakes.dialogs.answers = {BoxAnswer::Cancel};
        ClickLine(dialog, 0);
        // Still visible after the declined update, which is why Cancel has to be clicked to let
        // start() finish.
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.widget("ExitEtalonnage", 0), Qt::LeftButton);
    });
    tool.start();
    EXPECT_EQ(lines, (QStringList{"Warning : you must Upgrade to Firmware V2.70 or higher "
                                  "MXA-MXB : (23) 2.65"}));
    EXPECT_EQ(tool.main.state().UsbId, 1);
    ASSERT_EQ(tool.boxes().size(), 1u);
    EXPECT_EQ(tool.fakes.dialogs.boxes[0].title, "eTorqMX33 - Updating the firmware");
}

TEST(MainWindow, WithoutSimulatorEachReadShowsOneFailureBoxAndTheWindowGoesOn) {
    sim::test::SimProcess sim;  // not started: nothing answers on its socket
    Tool tool;
    // Starts at -1, because 0 is the expected count here and must come from the handler, not from
    // the initial value.
    int lines = -1;
    WhenShown("frmConnect", [&](FormView& dialog) {
        lines = qobject_cast<QListWidget*>(dialog.widget("Listetorq"))->count();
        QTest::mouseClick(dialog.widget("ExitEtalonnage", 0), Qt::LeftButton);
    });
    tool.start();
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(tool.view.isVisible());
    EXPECT_TRUE(tool.boxes().empty());  // the choice was cancelled: nothing is read

    tool.click("Lire");
    EXPECT_EQ(tool.boxes(), (std::vector<std::string>{"MXA/MXB Absent (Time Out)"}));
    EXPECT_EQ(tool.widget<QLabel>("NumeroSerie")->text(), "--");

    // The first reading of the continuous mode fails at once: it adds the second box and the check
    // mark is taken back, so failures do not pile up.
    tool.click("LectureContinu");
    EXPECT_EQ(tool.boxes().size(), 2u);
    EXPECT_FALSE(tool.widget<QCheckBox>("LectureContinu")->isChecked());

    emit tool.widget<QComboBox>("ListeLangues")->activated(1);
    EXPECT_EQ(tool.widget<QPushButton>("Lire")->text(), "Lire l'e-Torq");
    // Closes the window itself instead of using the exit button; this way out must release the
    // reading handle too.
    tool.view.close();
    EXPECT_EQ(tool.main.transaction().readingHandle(), 0);
}

TEST(MainWindow, AButtonClickedWhileTheDeadBandIsOutOfRangeDoesNothing) {
    ShownScreen shown;
    ScreenFixture& f = shown.f;
    shown.showTab(2);
    const int deadBand = shown.deadBand();
    // The starting value must differ from both typed values. Otherwise "unchanged after 1000" and
    // "changed to 200" would prove nothing.
    ASSERT_NE(deadBand, 1000);
    ASSERT_NE(deadBand, 200);

    // 1000 is refused when the box is left, so focus returns to it in the model and in the widget,
    // and the click on the button programs nothing. No box explains it to the user.
    shown.typeThenClick("BandeMorte", "1000", "Programmer");
    EXPECT_EQ(shown.deadBand(), deadBand);
    EXPECT_EQ(f.form.focused(), &f.form("BandeMorte"));
    EXPECT_TRUE(shown.view.widget("BandeMorte")->hasFocus());
    EXPECT_TRUE(f.boxTexts().empty());

    // The same steps with 200 do program the actuator, which shows that the refusal above came
    // from the value and leaves the button usable.
    shown.typeThenClick("BandeMorte", "200", "Programmer");
    EXPECT_EQ(shown.deadBand(), 200);
    EXPECT_EQ(f.boxTexts(), std::vector<std::string>{"Configuration done"});
}

TEST(MainWindow, SetRangeClickedWhileATurnCountIsOutOfRangeSendsNothing) {
    ShownScreen shown;
    ScreenFixture& f = shown.f;
    // Queued before the tab is shown, because showing tab 1 asks the question and enters the
    // calibration mode on Ok.
    f.fakes.dialogs.answers = {BoxAnswer::Ok};  // the calibration mode is confirmed
    f.form("ModeCalibration").setSelected(0);
    f.form("ValeurEtalonnageTopBas").setText("1");
    shown.showTab(1);
    ASSERT_TRUE(f.screen.calibration->ModeEtalonnage);
    f.forgetBoxes();

    // The refused turn count must leave the calibration mode on, so that the user can correct the
    // value and click again.
    shown.typeThenClick("ValeurEtalonnageTopHaut", "144.0321", "SetRange");
    EXPECT_TRUE(f.screen.calibration->ModeEtalonnage);
    EXPECT_EQ(f.form.focused(), &f.form("ValeurEtalonnageTopHaut"));
    // Looks through every frame recorded so far, including those sent while entering the mode, and
    // not only those after the click.
    for (const ByteArray& frame : f.access.frames) {
        EXPECT_NE(frame[0], CmdCourse);
    }
    EXPECT_TRUE(f.boxTexts().empty());

    // Remembers how many frames there were, so that the search below sees only what the second
    // click sent.
    const size_t sent = f.access.frames.size();
    shown.typeThenClick("ValeurEtalonnageTopHaut", "2", "SetRange");
    EXPECT_FALSE(f.screen.calibration->ModeEtalonnage);
    EXPECT_TRUE(std::any_of(f.access.frames.begin() + static_cast<long>(sent),
                            f.access.frames.end(),
                            [](const ByteArray& frame) { return frame[0] == CmdCourse; }));
    EXPECT_EQ(f.boxTexts(), std::vector<std::string>{"Calibration done"});
}

TEST_F(OnTheActuator, CompareWithActuatorShowsATableWithTheDifferingSettingsMarked) {
    Tool& tool = *this->tool;
    const std::string file = tool.folder.file("pump4.mx33");
    tool.fakes.dialogs.chosenFiles = {file};
    // The shortcut is typed into an ordinary button, so it must be handled by the window whichever
    // control has the focus.
    QTest::keyClick(tool.widget<QWidget>("Lire"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(tool.boxes(),
              (std::vector<std::string>{"The configuration of the actuator was saved in " + file}));
    // The maximum current is programmed anew.
    tool.main.form()("ValeurCourantMax").setText("300");
    tool.main.screen().programming->Programmer_Click();

    tool.fakes.dialogs.chosenFiles = {file};
    QStringList titles;
    QStringList rows;
    QStringList marked;
    WhenShown("frmConfiguration", [&](FormView& view) {
        auto* table = qobject_cast<QTableWidget*>(view.widget("TableConfiguration"));
        ASSERT_NE(table, nullptr);
        for (int column = 0; column < table->columnCount(); ++column) {
            titles << table->horizontalHeaderItem(column)->text();
        }
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column) {
                // The cells of a row are joined with a bar, so one string comparison covers the
                // name, both values and the unit.
                cells << table->item(row, column)->text();
            }
            rows << cells.join('|');
            // A differing setting is recognised by the bold font of its first cell.
            if (table->item(row, 0)->font().bold()) {
                marked << cells[0];
            }
        }
        QTest::mouseClick(view.widget("CommandCloseConfiguration"), Qt::LeftButton);
    });
    tool.view.action("mnuCompareConfiguration")->trigger();
    EXPECT_EQ(titles, (QStringList{"Value", "File", "Actuator", "Unit"}));
    // Stops the test when the table was empty or never shown, before rows[0] is read.
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0], "Maximum current|200|300|mA");
    EXPECT_EQ(marked, QStringList{"Maximum current"});
    tool.click("Sortir");
}
