/*
 * Checks the Qt-backed services with real Qt objects: file filter translation, time pattern
 * rendering, message boxes, clock and locale formats. The filter and time pattern tests run tables
 * of cases through plain functions. The message box tests must queue their click or close on a
 * zero timer before calling showMessage, because that call returns only once the box is gone; the
 * box's own event loop then runs the queued action. Clock and locale are compared with what Qt
 * reports for the computer running the test, so those checks hold in any time zone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "platform/DateFormat.h"
#include "platform/QtServices.h"
#include "platform/Timestamp.h"

using namespace mx;
using namespace mx::app;

TEST(QtFilter, TurnsLabelPatternPairsIntoQtFiltersMatchingBothCases) {
    // Label and patterns alternate between bars. In "Pictures|*.PNG;*.bmp" the semicolon becomes a
    // space, *.PNG gains *.png, and *.bmp, already lower case, is not repeated. Several pairs are
    // joined by ";;".
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"INHEX32 Files (*.HEX)|*.HEX", "INHEX32 Files (*.HEX) (*.HEX *.hex)"},
        {"Log Files (*.LOG)|*.LOG", "Log Files (*.LOG) (*.LOG *.log)"},
        {"Text|*.txt|All|*.*", "Text (*.txt);;All (*.*)"},
        {"Pictures|*.PNG;*.bmp", "Pictures (*.PNG *.png *.bmp)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtFilter(c.filter).toStdString(), c.expected) << c.filter;
    }
}

TEST(RenderableTimePattern, TheFailureBoxShowsTheTimeAsTheLocaleWritesIt) {
    const LocalDateTime afternoon{2024, 5, 17, 14, 30, 5};
    const struct {
        QLocale locale;
        const char* time;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "2:30:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "14:30:05"},
        {QLocale(QLocale::French, QLocale::France), "14:30:05"},
    };
    for (const auto& c : cases) {
        // Qt's long time format also carries the time zone, which the expected texts do not have.
        // For the United States, hour 14 must come out as 2 with PM after it.
        const QString pattern = c.locale.timeFormat(QLocale::LongFormat);
        EXPECT_EQ(FormatDateTime(afternoon, RenderableTimePattern(pattern.toStdString())), c.time)
            << pattern.toStdString();
    }
}

TEST(QtDialogs, ReturnsTheButtonPressedAndTheNegativeAnswerWhenTheBoxIsClosed) {
    QtDialogs dialogs;
    // The lambda takes the button by value, since it runs only after press has returned.
    auto press = [](QMessageBox::StandardButton which) {
        QTimer::singleShot(0, [which] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(which)->click();
        });
    };
    press(QMessageBox::Cancel);
    EXPECT_EQ(dialogs.showMessage("text", "title", BoxButtons::OkCancel, BoxIcon::Error),
              BoxAnswer::Cancel);
    press(QMessageBox::Yes);
    EXPECT_EQ(dialogs.showMessage("text", "title", BoxButtons::YesNo, BoxIcon::Question),
              BoxAnswer::Yes);
    // A Yes/No box has no Cancel, so closing it counts as No.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dialogs.showMessage("text", "title", BoxButtons::YesNo, BoxIcon::Question),
              BoxAnswer::No);
}

TEST(QtDialogs, YesNoCancelAnswersEachAndABoxIsWideEnoughForItsTitle) {
    QtDialogs dialogs;
    for (const auto& [button, answer] :
         {std::pair{QMessageBox::Yes, BoxAnswer::Yes}, std::pair{QMessageBox::No, BoxAnswer::No},
          std::pair{QMessageBox::Cancel, BoxAnswer::Cancel}}) {
        // The init capture copies the button: a structured binding cannot be captured by name in
        // C++17.
        QTimer::singleShot(0, [which = button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(which)->click();
        });
        EXPECT_EQ(dialogs.showMessage("?", "t", BoxButtons::YesNoCancel, BoxIcon::Question),
                  answer);
    }
    // A short text with a long title: the box is as wide as the title and what a title bar puts
    // beside it (its icon and three buttons).
    const QString title = "eTorqMX33 - Maximum current of the actuator, 17/05/2024 14:30:05";
    int width = 0, titleWidth = 0;
    // The sizes can be measured only while the box is open, so the callback stores them by
    // reference and then closes it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        box->close();
    });
    dialogs.showMessage("ok", title.toStdString(), BoxButtons::Ok, BoxIcon::None);
    // Makes sure the title is long enough for the width check below to mean something: the box
    // must then exceed 320 pixels.
    EXPECT_GT(titleWidth, 200);
    EXPECT_GE(width, titleWidth + 120);
    // Closed without a button: Cancel.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dialogs.showMessage("?", "t", BoxButtons::YesNoCancel, BoxIcon::Question),
              BoxAnswer::Cancel);
}

TEST(QtServices, ReportTheTimeAndTheLocale) {
    QtClock clock;
    const LocalDateTime now = clock.now();
    EXPECT_EQ(now.year, QDate::currentDate().year());
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.second, 59);
    // The moment with its milliseconds and the offset this computer's zone gives it.
    const Timestamp stamp = clock.stamp();
    EXPECT_LE(stamp.millisecond, 999);
    // Qt gives the offset in seconds: 3600 for UTC+1 becomes 60 minutes.
    EXPECT_EQ(stamp.utcOffsetMinutes, QDateTime::currentDateTime().offsetFromUtc() / 60);
    EXPECT_EQ(stamp.utcOffsetMinutes, LocalUtcOffsetMinutes(stamp.local));
    // The two clocks are read at slightly different moments, hence the tolerance of two seconds
    // either way.
    EXPECT_LE(std::llabs(EpochMilliseconds(stamp) - QDateTime::currentMSecsSinceEpoch()), 2000);

    QtLocaleFormats locale;
    const std::string time = locale.longTimePattern();
    EXPECT_NE(time.find("mm"), std::string::npos);
    EXPECT_EQ(time.find_first_of("tz"), std::string::npos) << time;
    // Three or more M in a row would write the month as a name instead of a number.
    EXPECT_EQ(locale.shortDatePattern().find("MMM"), std::string::npos);
    const char point = locale.decimalSeparator();
    EXPECT_TRUE(point == '.' || point == ',') << point;
}
