#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "loader/FrmMain.h"
#include "tests/support/FakeServices.h"

using namespace mx;

namespace {

int argc = 1;
char name[] = "test_loader_window";
char* argv[] = {name, nullptr};

const std::string kQuestion = "Stop the update now?";

}  // namespace

TEST(LoaderWindow, RunsItsJobOnceWhenShownAndThenCloses) {
    QApplication application(argc, argv);
    test::FakeDialogs dialogs;
    int runs = 0;
    QLabel* status = nullptr;
    QProgressBar* progress = nullptr;
    bool progressHiddenAtFirst = false;
    QPoint centreOffset;
    FrmMain window(
        [&](LoaderWindow& loaderWindow) {
            ++runs;
            progressHiddenAtFirst = !progress->isVisible();
            loaderWindow.setStatus("Erasing FLASH ...");
            loaderWindow.showProgress();
            loaderWindow.setProgressRange(0, 10);
            loaderWindow.setProgressValue(4);
            loaderWindow.processEvents();
            EXPECT_EQ(status->text(), "Erasing FLASH ...");
            EXPECT_TRUE(progress->isVisible());
            EXPECT_EQ(progress->value(), 4);
            EXPECT_GE(progress->width(), 400);  // room for the bar and its steps
            centreOffset =
                window.frameGeometry().center() - window.screen()->availableGeometry().center();
            return RunOutcome::Complete;
        },
        dialogs, "fwloader", "Programming");
    status = window.findChild<QLabel*>("txtOpStatus");
    progress = window.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(window.objectName(), "frmMain");
    EXPECT_EQ(window.windowTitle(), "Programming");  // the caption it is given, translated
    window.show();
    application.exec();  // ends when the window closes after the job
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(progressHiddenAtFirst);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.outcome(), RunOutcome::Complete);
    EXPECT_LE(std::abs(centreOffset.x()), 40);
    EXPECT_LE(std::abs(centreOffset.y()), 40);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(LoaderWindow, ClosingDuringTheJobStopsItAfterTheQuestionWhileTheJobGuardsTheClose) {
    QApplication application(argc, argv);
    struct Case {
        std::string name;
        std::string question;  // what the job guards the close with
        std::vector<BoxAnswer> answers;
        bool stops;
        size_t questionsAsked;
    };
    const std::vector<Case> cases = {
        {"not guarded: closes at once", "", {}, true, 0},
        {"guarded, the user stays", kQuestion, {BoxAnswer::No}, false, 1},
        {"guarded, the user stops", kQuestion, {BoxAnswer::Yes}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeDialogs dialogs;
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        bool stillVisible = false;
        bool seen = false;
        FrmMain* closing = nullptr;
        FrmMain window(
            [&](LoaderWindow& loaderWindow) {
                loaderWindow.guardClose(c.question);
                closing->close();
                loaderWindow.processEvents();
                stillVisible = closing->isVisible();
                seen = loaderWindow.windowClosed();
                return seen ? RunOutcome::Stopped : RunOutcome::Complete;
            },
            dialogs, "fwloader", "Programmation");
        closing = &window;
        window.show();
        application.exec();
        EXPECT_EQ(seen, c.stops);
        EXPECT_TRUE(stillVisible);  // the window goes only once the job has ended
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(dialogs.boxes.size(), c.questionsAsked);
        if (c.questionsAsked > 0) {
            EXPECT_EQ(dialogs.boxes[0].text, kQuestion);
            EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
            EXPECT_EQ(dialogs.boxes[0].buttons, BoxButtons::YesNo);
        }
    }
}
