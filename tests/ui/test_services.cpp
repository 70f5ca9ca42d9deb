#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/DateFormat.h"
#include "platform/QtServices.h"

using namespace mx;
using namespace mx::app;

TEST(QtFilter, TurnsLabelPatternPairsIntoQtFiltersMatchingBothCases) {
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
        const QString pattern = c.locale.timeFormat(QLocale::LongFormat);
        EXPECT_EQ(FormatDateTime(afternoon, RenderableTimePattern(pattern.toStdString())), c.time)
            << pattern.toStdString();
    }
}

TEST(QtDialogs, ReturnsTheButtonPressedAndTheNegativeAnswerWhenTheBoxIsClosed) {
    QtDialogs dialogs;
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
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dialogs.showMessage("text", "title", BoxButtons::YesNo, BoxIcon::Question),
              BoxAnswer::No);
}

TEST(QtServices, ReportTheTimeAndTheLocale) {
    QtClock clock;
    const LocalDateTime now = clock.now();
    EXPECT_EQ(now.year, QDate::currentDate().year());
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.second, 59);

    QtLocaleFormats locale;
    const std::string time = locale.longTimePattern();
    EXPECT_NE(time.find("mm"), std::string::npos);
    EXPECT_EQ(time.find_first_of("tz"), std::string::npos) << time;
    EXPECT_EQ(locale.shortDatePattern().find("MMM"), std::string::npos);
    const char point = locale.decimalSeparator();
    EXPECT_TRUE(point == '.' || point == ',') << point;
}
