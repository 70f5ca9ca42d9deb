// Through the real widgets (offscreen), on the main window of the test's own bench: Ctrl+Q while
// the override holds the actuator asks first and offers to clear it, and the live values show a
// small share of the current limit with its zero and a position beyond the end points as it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "protocol/MemoryMap.h"
#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"

using namespace mx;
using namespace mx::test;
using mx::ui::FormView;

namespace {

const std::string kOverrideQuestion =
    "The override is on: the actuator stays at its set point after the program has ended. Clear "
    "the override before quitting? (Yes: clear it and quit; No: quit and leave it on.)";

struct OnScreen : ::testing::Test {
    ScreenFixture f;
    FormView view{f.form, ETORQ_DATA_DIR};

    void SetUp() override {
        f.activate();
        view.show();
        QApplication::setActiveWindow(&view);
        f.forgetBoxes();
    }
    // The override switched on with the set point typed, as the user does.
    void overrideOn(const QString& setPoint) {
        auto* box = qobject_cast<QLineEdit*>(view.widget("ValeurSetPoint"));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, setPoint);
        auto* check = qobject_cast<QCheckBox*>(view.widget("CheckOverid"));
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        ASSERT_TRUE(f("CheckOverid").checked());
        ASSERT_EQ(f.device().ram.motion.drive, sim::Drive::Override);
    }
    void pressCtrlQ() { QTest::keyClick(&view, Qt::Key_Q, Qt::ControlModifier); }
    // The window, closed, on screen again as the active one.
    void reopen() {
        view.show();
        QApplication::setActiveWindow(&view);
    }
    bool closed() const { return !view.isVisible(); }
};

}  // namespace

TEST_F(OnScreen, CtrlQWithTheOverrideOnAsksAndCancelKeepsTheWindow) {
    pressCtrlQ();  // no override: the window goes at once, nothing asked
    EXPECT_TRUE(f.boxTexts().empty());
    EXPECT_TRUE(closed());
    reopen();

    overrideOn("75");
    f.fakes.dialogs.answers = {BoxAnswer::Cancel};
    pressCtrlQ();
    ASSERT_EQ(f.boxTexts(), std::vector<std::string>{kOverrideQuestion});
    EXPECT_EQ(f.fakes.dialogs.boxes[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].title.rfind("eTorqMX33 - ", 0), 0u);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(f("CheckOverid").checked());
    EXPECT_EQ(f.device().ram.motion.drive, sim::Drive::Override);
}

TEST_F(OnScreen, CtrlQCanClearTheOverrideFirstOrLeaveItOn) {
    overrideOn("75");
    f.fakes.dialogs.answers = {BoxAnswer::Yes};
    const size_t sent = f.access.frames.size();
    pressCtrlQ();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(f("CheckOverid").checked());
    EXPECT_NE(f.device().ram.motion.drive, sim::Drive::Override);
    // The override off went out: 0xFC, mode 0, set point 0.
    bool offSent = false;
    for (size_t k = sent; k < f.access.frames.size(); ++k) {
        const auto& frame = f.access.frames[k];
        offSent = offSent || (frame[0] == 0xFC && frame[1] == 0 && frame[2] == 0 && frame[3] == 0);
    }
    EXPECT_TRUE(offSent);

    // No: the window goes and the actuator keeps its set point, as the user chose.
    reopen();
    overrideOn("40");
    f.fakes.dialogs.answers = {BoxAnswer::No};
    pressCtrlQ();
    EXPECT_TRUE(closed());
    EXPECT_EQ(f.device().ram.motion.drive, sim::Drive::Override);
}

TEST_F(OnScreen, ASmallShareOfTheLimitHasItsZeroAndAPositionBeyondTheEndPointsShowsAsItIs) {
    // A limit of 2000 mA: the idle motor's few mA are a fraction of a percent.
    f.device().internal.setS16(address::kMaxCurrent, 1060);
    const int32_t high = f.device().internal.s32(address::kHighPoint);
    f.device().internal.setS32(address::kPresentPosition, high + high / 20);
    f.form("Lire").userClick();
    f.form("TimerLecture").timerTick();
    auto* share = qobject_cast<QLabel*>(view.widget("LabelLimit"));
    EXPECT_TRUE(share->text().startsWith(" 0.")) << share->text().toStdString();
    EXPECT_TRUE(share->text().endsWith(" %"));
    auto* position = qobject_cast<QLineEdit*>(view.widget("ValeurPosition", 2));
    EXPECT_EQ(position->text(), "105.00");
    EXPECT_EQ(position->palette().color(QPalette::Text), QColor(255, 128, 0));
    EXPECT_DOUBLE_EQ(f("ProgressBar1").value(), 100);  // the bar stops at its end
}
