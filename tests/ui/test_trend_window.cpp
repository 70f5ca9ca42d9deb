// The trend chart and the data log through the real widgets, offscreen: continuous reading on an
// mx33sim of the test's own, and a whole day of monitoring ticks driven on the in-process bench.
#include <gtest/gtest.h>

#include <cmath>

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "screen/TrendRecorder.h"
#include "tests/sim/SimProcess.h"
#include "tests/ui/RealWindow.h"
#include "trend/CsvLog.h"
#include "ui/qt/TrendWindow.h"

using namespace mx;
using namespace mx::test;
using mx::ui::TrendWindow;
using trend::Series;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> CsvFields(const std::string& row) {
    std::vector<std::string> fields;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    if (!row.empty() && row.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

void Click(TrendWindow& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// The resident memory of this process, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

TEST(TrendWindow, ContinuousReadingOnTheSimulatorFillsTheChartAndTheLogOneRowPerTickInOrder) {
    sim::test::SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.log();
    ASSERT_EQ(sim.ctl({"unplug", std::to_string(sim::kLegacyMx33Id)}).status, 0);
    Tool tool;
    TrendWindow trendWindow(tool.main.screen(), *tool.main.screen().trend, &tool.view);
    WhenShown("frmConnect", [](FormView& dialog) { ClickLine(dialog, 0); });
    tool.start();
    ASSERT_TRUE(tool.boxes().empty());

    // The override far from where the valve is, so that the motor runs through the whole run.
    const bool opening = tool.main.state().Position < 50;
    const QString setPoint = opening ? "95" : "5";
    auto* setPointBox = tool.widget<QLineEdit>("ValeurSetPoint");
    QTest::mouseClick(setPointBox, Qt::LeftButton);
    setPointBox->selectAll();
    QTest::keyClicks(setPointBox, setPoint);
    tool.click("CheckOverid");

    tool.view.action("MnuTrend")->trigger();
    ASSERT_TRUE(trendWindow.isVisible());
    EXPECT_EQ(trendWindow.windowTitle(), "eTorqMX33 - Trend chart");
    const std::string csv = tool.folder.file("run.csv");
    tool.fakes.dialogs.chosenFiles = {csv};
    Click(trendWindow, "TrendLog");
    EXPECT_EQ(trendWindow.findChild<QPushButton*>("TrendLog")->text(), "Stop the data log");

    // Continuous reading starts once the log runs: every tick is logged and counted.
    QSignalSpy ticks(tool.view.timer("TimerLecture"), &QTimer::timeout);
    tool.click("LectureContinu");
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 30000);
    tool.click("LectureContinu");
    const int count = static_cast<int>(ticks.count());
    ASSERT_TRUE(tool.boxes().empty());

    const std::vector<std::string> lines = Lines(ReadBytes(csv));
    ASSERT_EQ(lines.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(lines[0] + "\r\n", trend::CsvLog::Header());
    EXPECT_EQ(lines[0],
              "Time (ISO 8601),Actuator id,Serial number,Position (%),Motor current (mA),"
              "Current limit (mA),Supply voltage (V),Override set point (%)");
    QLineSeries* position = trendWindow.series(Series::Position);
    QTRY_COMPARE(position->count(), count);  // drawn once the tick is over
    double previous = opening ? -1 : 101;
    for (int row = 0; row < count; ++row) {
        SCOPED_TRACE(lines[row + 1]);
        const std::vector<std::string> fields = CsvFields(lines[row + 1]);
        ASSERT_EQ(fields.size(), 8u);
        EXPECT_EQ(fields[1], std::to_string(sim::kCurrentMx33Id));
        EXPECT_EQ(fields[2], "330127");
        EXPECT_EQ(fields[7], setPoint.toStdString());
        for (const int column : {4, 5, 6}) {
            EXPECT_FALSE(fields[column].empty()) << column;
        }
        // The chart holds the same values as the log, tick by tick, in the order of the ticks;
        // the valve keeps going one way.
        const double value = ToNumber(fields[3], '.');
        EXPECT_EQ(FormatNumber(position->at(row).y(), "0.00", '.'), fields[3]);
        EXPECT_TRUE(opening ? value >= previous : value <= previous) << previous;
        previous = value;
    }
    EXPECT_NE(CsvFields(lines[1])[3], CsvFields(lines.back())[3]);  // the motor moved
    EXPECT_EQ(trendWindow.series(Series::MotorCurrent)->count(), count);
    tool.click("Sortir");
}

// The set point's line has a gap where the override was off (a point that is not a number, which
// the chart draws no line through), and follows what was sent, not what was typed.
TEST(TrendWindow, TheSetPointLineIsNotDrawnWhereTheOverrideWasOff) {
    ScreenFixture f;
    f.activate();
    FormView view(f.form, ETORQ_DATA_DIR);
    view.show();
    TrendWindow trendWindow(f.screen, *f.screen.trend, &view);
    trendWindow.open();
    f.form("LectureContinu").setChecked(true);
    view.timer("TimerLecture")->stop();
    const auto tick = [&f] {
        f.fakes.clock.sleepMs(1000);
        f.form("TimerLecture").timerTick();
    };
    f.form("ValeurSetPoint").setText("90");
    f.form("CheckOverid").setChecked(true);
    tick();
    f.form("ValeurSetPoint").setText("20");  // typed, not sent
    tick();
    f.form("CheckOverid").setChecked(false);
    tick();
    tick();
    f.form("CheckOverid").setChecked(true);
    tick();
    QLineSeries* line = trendWindow.series(Series::OverrideSetPoint);
    QTRY_COMPARE(line->count(), 5);
    EXPECT_EQ(line->at(0).y(), 90);
    EXPECT_EQ(line->at(1).y(), 90);
    EXPECT_TRUE(std::isnan(line->at(2).y()));
    EXPECT_TRUE(std::isnan(line->at(3).y()));
    EXPECT_EQ(line->at(4).y(), 20);
    EXPECT_EQ(trendWindow.series(Series::Position)->count(), 5);
    EXPECT_TRUE(f.boxTexts().empty());
}

TEST(TrendWindow, ADayOfTicksAtOneASecondKeepsTheChartsMemoryBounded) {
    ScreenFixture f;
    f.activate();
    FormView view(f.form, ETORQ_DATA_DIR);
    view.show();
    TrendWindow trendWindow(f.screen, *f.screen.trend, &view);
    trendWindow.open();
    const std::string csv = f.folder.file("day.csv");
    f.fakes.dialogs.chosenFiles = {csv};
    Click(trendWindow, "TrendLog");
    f.form("LectureContinu").setChecked(true);
    f.forgetBoxes();
    // The test ticks the model itself: the window's own timer stays out of it.
    view.timer("TimerLecture")->stop();

    const trend::SampleRing& samples = f.screen.trend->samples();
    constexpr int kDay = 24 * 3600;
    const size_t bound = samples.capacity() + samples.capacity() / 8;
    qsizetype largest = 0;
    long residentAt[3] = {};  // after 1 h, 12 h and 24 h
    for (int tick = 1; tick <= kDay; ++tick) {
        // The valve goes back and forth, a new set point every ten minutes.
        if (tick % 600 == 1) {
            f.form("ValeurSetPoint").setText((tick / 600) % 2 ? "90" : "10");
            f.form("CheckOverid").setChecked(false);
            f.form("CheckOverid").setChecked(true);
        }
        f.fakes.clock.sleepMs(1000);
        f.form("TimerLecture").timerTick();
        for (size_t k = 0; k < trend::kSeriesCount; ++k) {
            largest =
                std::max<qsizetype>(largest, trendWindow.series(static_cast<Series>(k))->count());
        }
        if (tick % 900 == 0) {
            QCoreApplication::processEvents();  // the chart is drawn now and then
            // The test's own record of every frame would grow for ever; the program keeps none.
            f.access.frames.clear();
            f.access.log.clear();
        }
        if (tick == 3600 || tick == kDay / 2 || tick == kDay) {
            residentAt[tick == 3600 ? 0 : tick == kDay ? 2 : 1] = ResidentKiB();
        }
    }
    std::printf(
        "resident memory: %ld KiB after 1 h, %ld KiB after 12 h, %ld KiB after 24 h; "
        "largest series %lld points, ring %zu of %zu\n",
        residentAt[0], residentAt[1], residentAt[2], static_cast<long long>(largest),
        samples.size(), samples.capacity());
    EXPECT_TRUE(f.boxTexts().empty());
    EXPECT_TRUE(f.form("LectureContinu").checked());
    EXPECT_EQ(samples.pushed(), static_cast<uint64_t>(kDay));
    EXPECT_EQ(samples.size(), samples.capacity());
    EXPECT_LE(static_cast<size_t>(largest), bound);
    EXPECT_GE(static_cast<size_t>(trendWindow.series(Series::Position)->count()),
              samples.capacity());
#ifndef __SANITIZE_ADDRESS__
    // The second half of the day needs no more memory than the first had reached: 24 h x 5
    // series kept would have needed some 60 MiB more. (Under AddressSanitizer the resident size
    // is its allocator's, which keeps freed blocks in quarantine: only the bounds above count.)
    EXPECT_LT(residentAt[2] - residentAt[1], 4 * 1024);
#endif
    // The log has every tick of the day.
    EXPECT_EQ(Lines(ReadBytes(csv)).size(), static_cast<size_t>(kDay) + 1);
}

namespace {

// The main window of the in-process bench on screen, read once, with its trend chart.
struct ChartOnBench {
    ScreenFixture f;
    FormView view{f.form, ETORQ_DATA_DIR};
    TrendWindow chart{f.screen, *f.screen.trend, &view};
    ChartOnBench() {
        f.activate();
        view.show();
        f.forgetBoxes();
    }
    // Two hours of a run at one row a second, the valve going from 0 to 100 %, ending with a row
    // a crash cut short.
    std::string savedLog() {
        const std::string path = f.folder.file("saved.csv");
        trend::CsvLog log;
        EXPECT_EQ(log.start(path), "");
        for (int k = 0; k < 7200; ++k) {
            trend::Sample sample;
            sample.time = {{2024, 3, 9, 8 + k / 3600, k / 60 % 60, k % 60}, 500, 60};
            sample.deviceId = 33001;
            sample[Series::Position] = k / 72.0;
            sample[Series::MotorCurrent] = 200 + k % 7;
            EXPECT_EQ(log.append(sample), "");
        }
        WriteBytes(path, ReadBytes(path) + "2024-03-09T10:00:00.5");
        return path;
    }
};

qint64 Ms(const QDateTime& time) {
    return time.toMSecsSinceEpoch();
}

}  // namespace

TEST(TrendWindow, ASavedLogIsShownReadOnlyWithTheSameAxesAndSpansTheWholeLogFirst) {
    ChartOnBench bench;
    ScreenFixture& f = bench.f;
    const std::string path = bench.savedLog();
    f.fakes.dialogs.chosenFiles = {path};
    f("mnuOpenDataLog").userClick();
    ASSERT_EQ(bench.chart.logWindows().size(), 1u);
    TrendWindow& saved = *bench.chart.logWindows()[0];
    EXPECT_TRUE(saved.isVisible());
    EXPECT_FALSE(bench.chart.isVisible());  // the live chart stays as it was, closed
    EXPECT_EQ(saved.windowTitle().toStdString(), "eTorqMX33 - Data log: " + path);
    EXPECT_EQ(f.fakes.dialogs.fileTitles, std::vector<std::string>{"eTorqMX33 - Open data log"});
    EXPECT_EQ(f.fakes.dialogs.fileStarts, std::vector<std::string>{f.folder.path().string()});
    EXPECT_EQ(f.store.LitParametre("LastDataLogFolder"), f.folder.path().string());
    EXPECT_TRUE(f.boxTexts().empty());

    // Read-only: no log to start; every row in its series, the row cut short left out and said.
    EXPECT_FALSE(saved.findChild<QPushButton*>("TrendLog")->isVisible());
    EXPECT_EQ(saved.series(Series::Position)->count(), 7200);
    EXPECT_EQ(saved.series(Series::MotorCurrent)->count(), 7200);
    EXPECT_EQ(saved.series(Series::SupplyVoltage)->count(), 0);
    EXPECT_EQ(saved.findChild<QLineEdit*>("TrendLogState")->text().toStdString(),
              "7200 rows of " + path + "; lines that are no rows left out: 1");
    // The same axes as the live chart, the moments of the file (08:00:00.500 at UTC+1).
    const auto axes = [](TrendWindow& window) {
        QStringList titles;
        for (QAbstractAxis* axis : window.chart()->axes()) {
            titles << axis->titleText();
        }
        return titles;
    };
    bench.chart.open();
    EXPECT_EQ(axes(saved), axes(bench.chart));
    EXPECT_EQ(axes(saved), (QStringList{"Time", "Opening (%)", "Current (mA)", "Voltage (V)"}));
    auto* time = qobject_cast<QDateTimeAxis*>(saved.chart()->axes(Qt::Horizontal).first());
    const qint64 first = 1709967600500, last = first + 7199 * 1000;
    EXPECT_EQ(saved.series(Series::Position)->at(0).x(), first);
    EXPECT_EQ(Ms(time->min()), first);
    EXPECT_EQ(Ms(time->max()), last);
    // The spans of the live chart, and the whole log.
    auto* span = saved.findChild<QComboBox*>("TrendSpan");
    ASSERT_EQ(span->count(), 4);
    EXPECT_EQ(span->currentText(), "Whole log");
    EXPECT_EQ(bench.chart.findChild<QComboBox*>("TrendSpan")->count(), 3);
    span->setFocus();
    QTest::keyClick(span, Qt::Key_Home);  // "Last minute"
    EXPECT_EQ(Ms(time->min()), last - 60000);
    EXPECT_EQ(Ms(time->max()), last);
    saved.close();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bench.chart.logWindows().empty());

    // A file that is no data log is refused in a box.
    WriteBytes(path, "a,b\r\n1,2\r\n");
    f.fakes.dialogs.chosenFiles = {path};
    f("mnuOpenDataLog").userClick();
    EXPECT_TRUE(bench.chart.logWindows().empty());
    ASSERT_EQ(f.boxTexts().size(), 1u);
    EXPECT_EQ(
        f.boxTexts()[0].rfind("The data log cannot be read: " + path + " is not a data log", 0), 0u)
        << f.boxTexts()[0];
    EXPECT_EQ(f.fakes.dialogs.boxes[0].title, "eTorqMX33 - Data log");
}

TEST(TrendWindow, TheChartsFollowTheLanguageOfTheWindowAndOpenWhollyOnTheScreen) {
    ChartOnBench bench;
    ScreenFixture& f = bench.f;
    bench.chart.open();
    f.fakes.dialogs.chosenFiles = {bench.savedLog()};
    f("mnuOpenDataLog").userClick();
    ASSERT_EQ(bench.chart.logWindows().size(), 1u);
    TrendWindow& saved = *bench.chart.logWindows()[0];
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (TrendWindow* window : {&bench.chart, &saved}) {
        ASSERT_TRUE(window->isVisible());
        // The window's own size (900 x 540) does not fit the offscreen screen (800 x 600).
        EXPECT_TRUE(room.contains(window->frameGeometry()));
        EXPECT_EQ(window->chart()->series().first()->name(), "Position (%)");
    }
    EXPECT_EQ(bench.chart.windowTitle(), "eTorqMX33 - Trend chart");

    // Français picked in the window's list, as the user does.
    auto* languages = qobject_cast<QComboBox*>(bench.view.widget("ListeLangues"));
    languages->setFocus();
    QTest::keyClick(languages, Qt::Key_Down);
    ASSERT_EQ(f("ListeLangues").text(), "Français");
    QCoreApplication::processEvents();
    EXPECT_EQ(bench.chart.windowTitle(), "eTorqMX33 - Courbes de tendance");
    EXPECT_TRUE(saved.windowTitle().startsWith("eTorqMX33 - Enregistrement des mesures: "))
        << saved.windowTitle().toStdString();
    for (TrendWindow* window : {&bench.chart, &saved}) {
        auto* time = window->chart()->axes(Qt::Horizontal).first();
        EXPECT_EQ(time->titleText(), "Heure");
        EXPECT_EQ(window->findChild<QComboBox*>("TrendSpan")->itemText(0), "Dernière minute");
    }
    EXPECT_EQ(bench.chart.findChild<QPushButton*>("TrendLog")->text(),
              "Enregistrer dans un fichier CSV...");
    EXPECT_TRUE(saved.findChild<QLineEdit*>("TrendLogState")->text().startsWith("7200 lignes de "));
    // Opened again, it stays French.
    bench.chart.hide();
    bench.chart.open();
    EXPECT_EQ(bench.chart.windowTitle(), "eTorqMX33 - Courbes de tendance");
}
