// The windows at any size: the main window scrolls to every control when the screen is small
// (run at 200 % scaling), the device dialog's list takes the room it is given, the keys of the
// menus and buttons, and the main window's place kept between runs. Offscreen, real widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"
#include "ui/qt/WindowPlacement.h"

using namespace mx;
using namespace mx::test;
using mx::ui::FormView;

namespace {

// True when the widget lies wholly inside the scroll area's viewport.
bool InView(QScrollArea& scroll, QWidget& widget) {
    const QRect place(widget.mapTo(scroll.viewport(), QPoint(0, 0)), widget.size());
    return scroll.viewport()->rect().contains(place);
}

}  // namespace

TEST(WindowFit, OnAFullHdScreenAtTwiceTheScaleEveryPartOfTheMainWindowCanBeScrolledIntoView) {
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2");
    ScreenFixture f;
    FormView view(f.form, ETORQ_DATA_DIR);
    view.show();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(room.size(), QSize(960, 540));  // 1920 x 1080 pixels at 200 %
    // The layout (1018 x 623 at 100 %, besides the menus) does not fit: the window does, and
    // scrolls.
    EXPECT_LE(view.height(), room.height());
    EXPECT_LE(view.width(), room.width());
    auto* scroll = view.findChild<QScrollArea*>("scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    for (const char* name : {"Message", "FrameMessage", "LabelStatus", "Lire", "Sortir",
                             "ListeLangues", "Frame6", "Tabulations"}) {
        QWidget* widget = view.widget(name);
        ASSERT_NE(widget, nullptr) << name;
        scroll->ensureWidgetVisible(widget, 0, 0);
        EXPECT_TRUE(InView(*scroll, *widget)) << name;
    }
    // The summary is taller than the view: its top and its bottom can both be brought in.
    QWidget* summary = view.widget("LeResume");
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_GE(summary->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_LE(summary->mapTo(scroll->viewport(), QPoint(0, summary->height())).y(),
              scroll->viewport()->height());
    // Made larger than its layout, the window keeps the layout where it was drawn.
    view.resize(1200, 800);
    EXPECT_EQ(view.widget("Lire")->geometry(), QRect(192, 44, 137, 17));
}

TEST(WindowFit, TheDeviceDialogsListGrowsWithTheDialogAndItsButtonsKeepToTheCorner) {
    ScreenFixture f({.load = false});
    f.main.connect().Form_Load();
    FormView dialog(f.main.connect().form(), ETORQ_DATA_DIR);
    dialog.show();
    QWidget* list = dialog.widget("Listetorq");
    QWidget* cancel = dialog.widget("ExitEtalonnage", 0);
    const QRect listBefore = list->geometry();
    const QRect cancelBefore = cancel->geometry();
    const QRect refreshBefore = dialog.widget("RefreshList")->geometry();
    const QRect helpBefore = dialog.widget("LabelConnectHelp")->geometry();
    const QSize before = dialog.size();
    dialog.resize(900, 480);
    const QSize grown = dialog.size() - before;
    ASSERT_EQ(grown, QSize(900, 480) - before);
    EXPECT_EQ(list->geometry(), listBefore.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(cancel->geometry(), cancelBefore.translated(grown.width(), grown.height()));
    EXPECT_EQ(dialog.widget("RefreshList")->geometry(),
              refreshBefore.translated(grown.width(), grown.height()));
    EXPECT_EQ(dialog.widget("LabelConnectHelp")->geometry(),
              helpBefore.adjusted(0, 0, grown.width(), 0));
    // The list's right edge keeps its margin to the dialog's.
    EXPECT_EQ(dialog.width() - list->geometry().right(), before.width() - listBefore.right());
    EXPECT_EQ(dialog.windowTitle(), "eTorqMX33 - Device selection (e-Span)");
    // The list's line fits its width.
    auto* lines = qobject_cast<QListWidget*>(list);
    ASSERT_EQ(lines->count(), 1);
    EXPECT_LE(lines->fontMetrics().horizontalAdvance(lines->item(0)->text()),
              lines->viewport()->width());
}

TEST(WindowFit, ShortcutsAndMenuLettersReachTheirActions) {
    ScreenFixture f;
    f.activate();
    FormView view(f.form, ETORQ_DATA_DIR);
    view.show();
    QApplication::setActiveWindow(&view);
    EXPECT_EQ(view.action("MnuRapport")->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(view.action("MnuModeAide")->shortcut(), QKeySequence("F1"));
    // F5 reads the actuator: the exchanges of a click on Read, again.
    const size_t before = f.access.frames.size();
    f.form("Lire").userClick();
    const size_t read = f.access.frames.size() - before;
    ASSERT_GT(read, 100u);
    QTest::keyClick(&view, Qt::Key_F5);
    EXPECT_EQ(f.access.frames.size() - before, 2 * read);
    // F1 toggles the help mode.
    QTest::keyClick(&view, Qt::Key_F1);
    EXPECT_TRUE(f.form("MnuModeAide").checked());
    // Every item of a menu has a letter of its own.
    QStringList letters;
    for (QAction* item : view.findChild<QMenu*>("nmuparametres")->actions()) {
        const qsizetype mark = item->text().indexOf('&');
        ASSERT_GE(mark, 0) << item->text().toStdString();
        letters << item->text().mid(mark + 1, 1).toLower();
    }
    letters.removeDuplicates();
    EXPECT_EQ(letters.size(), view.findChild<QMenu*>("nmuparametres")->actions().size());
    // The summary and the notes are read-only, and Tab leaves the summary.
    auto* summary = qobject_cast<QPlainTextEdit*>(view.widget("LeResume"));
    EXPECT_TRUE(summary->isReadOnly());
    EXPECT_TRUE(summary->tabChangesFocus());
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(
            qobject_cast<QPlainTextEdit*>(view.widget("ConfigurationNotes", k))->isReadOnly());
    }
}

TEST(WindowFit, TheWindowsPlaceIsKeptAndBroughtBackOntoTheScreen) {
    QWidget window;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        std::string setting;
        QRect expected;
    };
    const Case cases[] = {
        {"20 30 300 200", QRect(20, 30, 300, 200)},
        {"5000 5000 300 200", QRect(room.right() - 299, room.bottom() - 199, 300, 200)},
        {"-400 10 300 200", QRect(room.left(), 10, 300, 200)},
        {"0 0 99999 99999", QRect(room.topLeft(), room.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ui::RestorePlacement(window, c.setting);
        EXPECT_EQ(window.geometry(), c.expected);
        ui::RestorePlacement(window, ui::PlacementText(window));
        EXPECT_EQ(window.geometry(), c.expected);
    }
    for (const char* garbage : {"", "1 2 3", "1 2 3 4 5", "a b c d", "1 2 0 5"}) {
        ui::RestorePlacement(window, garbage);
        EXPECT_EQ(window.geometry(), cases[3].expected) << garbage;
    }
}
