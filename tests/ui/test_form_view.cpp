#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "form/Form.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"

using namespace mx::form;
using mx::ui::FormView;

namespace {

// A small window with one control of every kind.
struct ViewTest : ::testing::Test {
    Form form{"frmTest", "Test window", {0, 0, 6000, 6000}};
    std::vector<std::string> events;

    ViewTest() {
        form.add(Kind::Label, "Caption", {150, 150, 1500, 255}, "Hello");
        form.add(Kind::TextBox, "Entry", {150, 600, 1500, 285}, "0");
        form.add(Kind::TextArea, "Notes", {150, 1000, 3000, 900});
        form.add(Kind::Button, "Go", {1800, 150, 1200, 300}, "Go");
        form.add(Kind::CheckBox, "Tick", {1800, 600, 1500, 255}, "Tick me");
        form.add(Kind::ComboBox, "Choice", {3300, 150, 1500, 0});
        form.add(Kind::ListBox, "Lines", {3300, 600, 2400, 900});
        form.add(Kind::Frame, "Box", {150, 2100, 3000, 1500}, "Frame");
        form.add(Kind::Shape, "Mark", {150, 300, 1200, 500}, "", -1, "Box")
            .setBackColor(colors::kOrange);
        form.add(Kind::TextBox, "Value", {300, 450, 900, 285}, "right", 0, "Box");
        form.add(Kind::TextBox, "Value", {300, 900, 900, 285}, "left", 1, "Box");
        form.add(Kind::ProgressBar, "Bar", {3300, 1800, 300, 1500});
        form.add(Kind::Picture, "Image1", {3900, 1800, 600, 600});
        Control& tabs = form.add(Kind::Tabs, "Pages", {150, 3700, 5000, 2000});
        form.add(Kind::TabPage, "PageOne", {}, "First", -1, "Pages");
        form.add(Kind::TabPage, "PageTwo", {}, "Second", -1, "Pages");
        tabs.addItem("First");
        tabs.addItem("Second");
        tabs.setSelected(0);
        form.add(Kind::Button, "OnSecond", {150, 150, 1200, 300}, "Second page", -1, "PageTwo");
        form.add(Kind::Menu, "nmuparametres", {}, "Settings");
        form.add(Kind::MenuItem, "MnuModeAide", {}, "Help mode", -1, "nmuparametres");
        form.add(Kind::MenuItem, "mnuConnect", {}, "Connect");
        form.add(Kind::Menu, "MnuAide", {}, "?", 0);
        form.add(Kind::MenuItem, "mnuApropos", {}, "About", 1, "MnuAide");
        form.add(Kind::Timer, "Ticker", {}).setInterval(5);
        form.add(Kind::Line, "Line1", {150, 5800, 3000, 15});
    }

    template <class W>
    W* get(FormView& view, const std::string& name, int index = -1) {
        auto* widget = qobject_cast<W*>(view.widget(name, index));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

}  // namespace

TEST_F(ViewTest, BuildsOneNamedWidgetPerControlAtItsPlace) {
    FormView view(form, ".");
    EXPECT_EQ(view.windowTitle(), "Test window");
    EXPECT_NE(get<QLabel>(view, "Caption"), nullptr);
    EXPECT_NE(get<QLineEdit>(view, "Entry"), nullptr);
    EXPECT_NE(get<QPlainTextEdit>(view, "Notes"), nullptr);
    EXPECT_NE(get<QPushButton>(view, "Go"), nullptr);
    EXPECT_NE(get<QCheckBox>(view, "Tick"), nullptr);
    auto* combo = get<QComboBox>(view, "Choice");
    EXPECT_FALSE(combo->isEditable());
    EXPECT_NE(get<QListWidget>(view, "Lines"), nullptr);
    auto* frame = get<QGroupBox>(view, "Box");
    EXPECT_EQ(frame->title(), "Frame");

    auto* right = get<QLineEdit>(view, "Value", 0);
    auto* left = get<QLineEdit>(view, "Value", 1);
    EXPECT_EQ(right->objectName(), "Value");
    EXPECT_EQ(right->property("index").toInt(), 0);
    EXPECT_EQ(left->property("index").toInt(), 1);
    EXPECT_FALSE(get<QLineEdit>(view, "Entry")->property("index").isValid());
    EXPECT_EQ(left->parentWidget(), frame);
    EXPECT_EQ(left->geometry(), QRect(20, 60, 60, 19));
    EXPECT_EQ(get<QPushButton>(view, "Go")->geometry(), QRect(120, 10, 80, 20));

    // The shape lies behind the controls of its frame.
    QWidget* shape = view.widget("Mark");
    EXPECT_EQ(frame->children().indexOf(shape), 0);
    EXPECT_EQ(shape->palette().color(QPalette::Window), QColor(255, 128, 0));

    EXPECT_EQ(get<QProgressBar>(view, "Bar")->orientation(), Qt::Vertical);
    auto* tabs = get<QTabWidget>(view, "Pages");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Second");
    EXPECT_EQ(view.widget("OnSecond")->parentWidget(), tabs->widget(1));

    ASSERT_NE(view.action("MnuModeAide"), nullptr);
    EXPECT_EQ(view.action("mnuApropos", 1)->property("index").toInt(), 1);
    auto* bar = view.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* action : bar->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"&Settings", "&Connect", "?"}));  // Alt and the letter
    EXPECT_NE(view.timer("Ticker"), nullptr);
}

TEST_F(ViewTest, ModelChangesReachTheWidgetsWithoutRunningHandlersTwice) {
    int choiceClicks = 0;
    form("Choice").onClick = [&] { ++choiceClicks; };
    int tabClicks = 0;
    form("Pages").onClick = [&] { ++tabClicks; };
    FormView view(form, ".");

    form("Caption").setText("Bonjour");
    EXPECT_EQ(get<QLabel>(view, "Caption")->text(), "Bonjour");
    form("Notes").setText("one\r\ntwo\r\n");
    EXPECT_EQ(get<QPlainTextEdit>(view, "Notes")->toPlainText(), "one\ntwo\n");
    form("Entry").setBackColor(colors::kError);
    EXPECT_EQ(get<QLineEdit>(view, "Entry")->palette().color(QPalette::Base),
              QColor(250, 100, 100));
    form("Entry").setToolTip("help");
    EXPECT_EQ(view.widget("Entry")->toolTip(), "help");
    form("Go").setVisible(false);
    form("Tick").setEnabled(false);
    EXPECT_TRUE(view.widget("Go")->isHidden());
    EXPECT_FALSE(view.widget("Tick")->isEnabled());
    form("Tick").setChecked(true);
    EXPECT_TRUE(get<QCheckBox>(view, "Tick")->isChecked());
    form("Entry").setReadOnly(true);
    EXPECT_TRUE(get<QLineEdit>(view, "Entry")->isReadOnly());

    form("Choice").addItem("GPM-L/s");
    form("Choice").addItem("PSI-bar");
    form("Choice").setSelected(1);
    EXPECT_EQ(get<QComboBox>(view, "Choice")->currentText(), "PSI-bar");
    EXPECT_EQ(choiceClicks, 1);

    form("Lines").addItem("first", 7);
    form("Lines").addItem("second", 9);
    form("Lines").setSelected(1);
    EXPECT_EQ(get<QListWidget>(view, "Lines")->currentRow(), 1);
    form("Lines").clearItems();
    EXPECT_EQ(get<QListWidget>(view, "Lines")->count(), 0);

    Control& bar = form("Bar");
    bar.setRange(0.0001, 1000);
    bar.setValue(500);
    EXPECT_NEAR(get<QProgressBar>(view, "Bar")->value(), 5000, 1);
    bar.setValue(2000);  // beyond the range: full, not wrapped
    EXPECT_EQ(get<QProgressBar>(view, "Bar")->value(), 10000);

    form("PageTwo").setText("Zweite");
    form("PageTwo").setVisible(false);
    auto* tabs = get<QTabWidget>(view, "Pages");
    EXPECT_EQ(tabs->tabText(1), "Zweite");
    EXPECT_FALSE(tabs->isTabVisible(1));
    form("PageTwo").setVisible(true);
    form("Pages").setSelected(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabClicks, 1);

    form("Ticker").setRunning(true);
    EXPECT_TRUE(view.timer("Ticker")->isActive());
    EXPECT_EQ(view.timer("Ticker")->interval(), 5);
    form("Ticker").setRunning(false);
    EXPECT_FALSE(view.timer("Ticker")->isActive());

    form("MnuModeAide").setChecked(true);
    EXPECT_TRUE(view.action("MnuModeAide")->isChecked());
    form("mnuConnect").setVisible(false);
    EXPECT_FALSE(view.action("mnuConnect")->isVisible());
}

TEST_F(ViewTest, UserActionsGoBackToTheModel) {
    FormView view(form, ".");
    view.show();
    Control& entry = form("Entry");
    entry.onChange = [&] { events.push_back("change:" + entry.text()); };
    entry.onKeyPress = [&](int key) { events.push_back("key:" + std::to_string(key)); };
    auto* edit = get<QLineEdit>(view, "Entry");
    edit->clear();
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(entry.text(), "12");
    // As in the original toolkit, a key is announced before the text it types changes.
    EXPECT_EQ(events,
              (std::vector<std::string>{"key:49", "change:1", "key:50", "change:12", "key:13"}));
    events.clear();

    form("Go").onClick = [&] { events.push_back("go"); };
    QTest::mouseClick(view.widget("Go"), Qt::LeftButton);
    form("Tick").onClick = [&] { events.push_back(form("Tick").checked() ? "on" : "off"); };
    QTest::mouseClick(view.widget("Tick"), Qt::LeftButton);
    EXPECT_TRUE(form("Tick").checked());
    form("Image1").onClick = [&] { events.push_back("picture"); };
    QTest::mouseClick(view.widget("Image1"), Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"go", "on", "picture"}));
    events.clear();

    // A click on a line picks it; a second click on the same line picks it again.
    Control& lines = form("Lines");
    lines.addItem("first", 7);
    lines.addItem("second", 9);
    lines.onClick = [&] { events.push_back("line:" + std::to_string(lines.selected())); };
    auto* list = get<QListWidget>(view, "Lines");
    for (int click = 0; click < 2; ++click) {
        const QRect place = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"line:1", "line:1"}));
    events.clear();

    Control& choice = form("Choice");
    choice.addItem("a");
    choice.addItem("b");
    auto* combo = get<QComboBox>(view, "Choice");
    emit combo->activated(1);
    EXPECT_EQ(choice.selected(), 1);

    Control& help = form("MnuModeAide");
    help.onClick = [&] { help.setChecked(!help.checked()); };
    view.action("MnuModeAide")->trigger();
    EXPECT_TRUE(help.checked());
    EXPECT_TRUE(view.action("MnuModeAide")->isChecked());
}

TEST_F(ViewTest, ATabChangeRefusedByTheModelPutsThePreviousTabBack) {
    Control& tabs = form("Pages");
    tabs.onClick = [&] {
        events.push_back("tab:" + std::to_string(tabs.selected()));
        if (tabs.selected() == 1) {
            tabs.setSelected(tabs.previousSelected());
        }
    };
    FormView view(form, ".");
    auto* widget = get<QTabWidget>(view, "Pages");
    widget->setCurrentIndex(1);
    EXPECT_EQ(widget->currentIndex(), 0);
    EXPECT_EQ(tabs.selected(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"tab:1", "tab:0"}));
}

TEST_F(ViewTest, FocusFollowsTheUserAndALostFocusHandlerCanKeepIt) {
    Control& entry = form("Entry");
    Control& right = form("Value", 0);
    entry.onGotFocus = [&] { events.push_back("got entry"); };
    entry.onLostFocus = [&] {
        events.push_back("lost entry");
        entry.setFocus();
    };
    FormView view(form, ".");
    view.show();
    QApplication::setActiveWindow(&view);
    view.widget("Entry")->setFocus();
    EXPECT_EQ(form.focused(), &entry);
    view.widget("Value", 0)->setFocus();
    EXPECT_EQ(form.focused(), &entry);
    EXPECT_TRUE(view.widget("Entry")->hasFocus());
    EXPECT_EQ(events, (std::vector<std::string>{"got entry", "lost entry", "got entry"}));
    entry.onLostFocus = nullptr;
    right.setFocus();
    EXPECT_TRUE(view.widget("Value", 0)->hasFocus());
}

TEST_F(ViewTest, TimerTicksReachTheModelButNeverDuringAnotherHandling) {
    FormView view(form, ".");
    Control& ticker = form("Ticker");
    int ticks = 0;
    ticker.onTimer = [&] { ++ticks; };
    int ticksDuringClick = -1;
    form("Go").onClick = [&] {
        const int before = ticks;
        QTest::qWait(60);  // as a box that the handling shows: the timer is due meanwhile
        ticksDuringClick = ticks - before;
    };
    ticker.setRunning(true);
    QTest::qWait(40);
    EXPECT_GE(ticks, 2);
    QTest::mouseClick(view.widget("Go"), Qt::LeftButton);
    ticker.setRunning(false);
    EXPECT_EQ(ticksDuringClick, 0);
}

TEST_F(ViewTest, BusyShowsTheBusyPointerAndHideEndsAModalRun) {
    FormView view(form, ".");
    {
        BusyPointer busy(form);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    QTimer::singleShot(0, &view, [&] { form.hide(); });
    view.exec();
    EXPECT_FALSE(view.isVisible());
}

TEST_F(ViewTest, ClosingRunsTheCloseHandlingAndTheMainWindowIgnoresEscape) {
    FormView view(form, ".");
    int closes = 0;
    form.onUserClose = [&] { ++closes; };
    view.setEscapeCloses(false);
    view.show();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(closes, 0);
    view.close();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(ViewTest, ForgetsTheModelWhenDestroyed) {
    {
        FormView view(form, ".");
        EXPECT_NE(form.observer(), nullptr);
    }
    EXPECT_EQ(form.observer(), nullptr);
    form("Caption").setText("still works");
}

TEST_F(ViewTest, WindowsShowAFormUntilItHidesItself) {
    mx::ui::QtWindows windows(".");
    QTimer::singleShot(0, [&] {
        EXPECT_NE(form.observer(), nullptr);
        form.hide();
    });
    windows.showModal(form);
    EXPECT_EQ(form.observer(), nullptr);

    windows.show(form);
    ASSERT_NE(form.observer(), nullptr);
    form.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.observer(), nullptr);
}

TEST(TableView, ShowsTitlesRowsAndMarksAndFollowsTheModel) {
    Form form{"frmTable", "Table", {0, 0, 6000, 3000}};
    Control& table = form.add(Kind::Table, "Values", {150, 150, 5700, 2500}, "Value\tFile\tUnit");
    table.addItem("Dead band\t120\ttops", 0);
    table.addItem("Maximum current\t200\tmA", 1);
    table.addItem("Power on reset\t42\t", 2);
    FormView view(form, ".");
    auto* widget = qobject_cast<QTableWidget*>(view.widget("Values"));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->columnCount(), 3);
    EXPECT_EQ(widget->horizontalHeaderItem(1)->text(), "File");
    ASSERT_EQ(widget->rowCount(), 3);
    EXPECT_EQ(widget->item(1, 0)->text(), "Maximum current");
    EXPECT_EQ(widget->item(1, 2)->text(), "mA");
    EXPECT_EQ(widget->item(0, 1)->background().style(), Qt::NoBrush);
    EXPECT_EQ(widget->item(1, 1)->background().color(), QColor(250, 100, 100));
    EXPECT_TRUE(widget->item(1, 1)->font().bold());
    EXPECT_NE(widget->item(2, 1)->background().style(), Qt::NoBrush);
    EXPECT_FALSE(widget->item(2, 1)->font().bold());
    EXPECT_EQ(widget->editTriggers(), QAbstractItemView::NoEditTriggers);

    table.setText("Value\tFile\tActuator\tUnit");
    table.clearItems();
    EXPECT_EQ(table.text(), "Value\tFile\tActuator\tUnit");  // new rows, the same titles
    table.addItem("Off-time\t0\t5\ts", 1);
    EXPECT_EQ(widget->columnCount(), 4);
    ASSERT_EQ(widget->rowCount(), 1);
    EXPECT_EQ(widget->item(0, 2)->text(), "5");
    EXPECT_EQ(widget->item(0, 3)->text(), "s");
}

TEST(MenuKeys, AMenuItemsKeyClicksItWithItsMenuClosed) {
    Form form{"frmKeys", "Keys", {0, 0, 3000, 1500}};
    form.add(Kind::Menu, "mnuFile", {}, "File");
    int saves = 0;
    Control& save = form.add(Kind::MenuItem, "mnuSave", {}, "Save", -1, "mnuFile");
    save.setShortcut("Ctrl+S");
    save.onClick = [&saves] { ++saves; };
    form.add(Kind::Button, "Go", {150, 150, 1200, 300}, "Go");
    FormView view(form, ".");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    EXPECT_EQ(view.action("mnuSave")->shortcut(), QKeySequence("Ctrl+S"));
    QTest::keyClick(view.widget("Go"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}
