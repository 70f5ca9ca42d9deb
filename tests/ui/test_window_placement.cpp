// The main window's place kept between runs at different scales, through the real widgets
// (offscreen): a run at 200 % keeps its place, and the next run at 100 % on a 1366 x 768 screen
// opens with everything in sight, its frames stretching when it is made larger. The run at 200 %
// is a second run of this program (the scale is fixed when a program starts).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <string>
#include <vector>

#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"
#include "ui/qt/WindowPlacement.h"

using namespace mx;
using namespace mx::test;
using mx::ui::FormView;

namespace {

// Set for the run at 200 %: where it writes the place it keeps.
constexpr const char* kKeptPlace = "ETORQ_KEPT_PLACE";

bool InView(QScrollArea& scroll, QWidget& widget) {
    const QRect place(widget.mapTo(scroll.viewport(), QPoint(0, 0)), widget.size());
    return scroll.viewport()->rect().contains(place);
}

// The captions of the main window that do not fit their labels (a word wrapped out of sight).
std::vector<std::string> CutCaptions(FormView& view) {
    std::vector<std::string> cut;
    for (const auto& control : view.form().controls()) {
        auto* label = qobject_cast<QLabel*>(view.objectFor(*control));
        if (!label || control->kind() != form::Kind::Label || label->text().isEmpty() ||
            label->text().contains('\n') || label->isHidden()) {
            continue;
        }
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) {
            cut.push_back(control->name() + ": " + label->text().toStdString());
        }
    }
    return cut;
}

// The window as the program opens it: the place kept (if any) restored, then shown.
struct OpenedWindow {
    ScreenFixture f;
    FormView view{f.form, ETORQ_DATA_DIR};
    explicit OpenedWindow(const std::string& kept = "") {
        f.activate();
        if (!kept.empty()) {
            ui::RestorePlacement(view, kept, view.contentSize());
        }
        view.show();
        ui::KeepOnScreen(view);
        QCoreApplication::processEvents();
    }
};

// What the run at 200 % keeps, on a screen of `screen` (a file of this folder).
std::string KeptAt200Percent(const char* screen) {
    const TempFolder folder;
    const std::string kept = folder.file("kept.txt");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "2");
    environment.insert(
        "QT_QPA_PLATFORM",
        QString("offscreen:configfile=%1/screen-%2.json").arg(ETORQ_SCREENS, screen));
    environment.insert(kKeptPlace, QString::fromStdString(kept));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=WindowPlacement.ARunAt200PercentKeepsItsPlace"});
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    return ReadBytes(kept);
}

}  // namespace

// Run by the test below, at 200 %.
TEST(WindowPlacement, ARunAt200PercentKeepsItsPlace) {
    if (qEnvironmentVariableIsEmpty(kKeptPlace)) {
        GTEST_SKIP() << "run at 200 % by the test below";
    }
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2");
    OpenedWindow opened;
    // The screen's room is the window's: it scrolls to what it holds, every caption whole.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(room.contains(opened.view.frameGeometry()));
    EXPECT_EQ(CutCaptions(opened.view), std::vector<std::string>{});
    opened.f("ListeLangues").setSelected(1);  // and in French
    ASSERT_EQ(opened.f("ListeLangues").text(), "Français");
    EXPECT_EQ(CutCaptions(opened.view), std::vector<std::string>{});
    opened.f("ListeLangues").setSelected(0);
    WriteBytes(qEnvironmentVariable(kKeptPlace).toStdString(), ui::PlacementText(opened.view));
}

TEST(WindowPlacement, AfterARunAt200PercentA1366x768ScreenShowsTheWholeWindowAndItsFramesStretch) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(room.size(), QSize(1366, 768));
    for (const char* screen : {"1920x1080", "1366x768"}) {
        SCOPED_TRACE(screen);
        const std::string kept = KeptAt200Percent(screen);
        ASSERT_FALSE(kept.empty());
        OpenedWindow opened(kept);
        FormView& view = opened.view;
        // At least its content's size, on the screen, nothing to scroll for.
        EXPECT_GE(view.width(), view.contentSize().width()) << kept;
        EXPECT_GE(view.height(), view.contentSize().height()) << kept;
        EXPECT_TRUE(room.contains(view.frameGeometry())) << kept;
        auto* scroll = view.findChild<QScrollArea*>("scroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        for (const char* name : {"Message", "FrameMessage", "LabelStatus", "LeResume", "Frame6",
                                 "Tabulations", "LabelBandeMorte"}) {
            EXPECT_TRUE(InView(*scroll, *view.widget(name))) << name;
        }
        EXPECT_EQ(CutCaptions(view), std::vector<std::string>{});
    }

    // Made larger, the window gives the room to its frames: the tabs and the information frame
    // grow, the message line runs along the bottom, the summary keeps to the right edge.
    OpenedWindow opened;
    FormView& view = opened.view;
    const auto place = [&view](const char* name) { return view.widget(name)->geometry(); };
    const QRect tabs = place("Tabulations"), message = place("FrameMessage"),
                line = place("Message"), summary = place("LeResume"), status = place("LabelStatus"),
                information = place("Frame6"), read = place("Lire");
    const QSize before = view.size();
    view.resize(1340, 740);
    const QSize grown = view.size() - before;
    ASSERT_GT(grown.width(), 0);
    ASSERT_GT(grown.height(), 0);
    EXPECT_EQ(place("Tabulations"), tabs.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(place("FrameMessage"),
              message.adjusted(0, grown.height(), grown.width(), grown.height()));
    EXPECT_EQ(place("Message"), line.adjusted(0, 0, grown.width(), 0));
    EXPECT_EQ(place("LeResume"), summary.adjusted(grown.width(), 0, grown.width(), grown.height()));
    EXPECT_EQ(place("LabelStatus"), status.translated(grown.width(), grown.height()));
    EXPECT_EQ(place("Frame6"), information.adjusted(0, 0, grown.width(), 0));
    EXPECT_EQ(place("Lire"), read);
    // The status line keeps its place under the summary, on the right edge.
    EXPECT_EQ(
        view.findChild<QScrollArea*>("scroll")->viewport()->width() - place("LeResume").right(),
        before.width() - summary.right());
}
