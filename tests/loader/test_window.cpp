#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "loader/FrmMain.h"

using namespace mx;

namespace {

int argc = 1;
char name[] = "test_loader_window";
char* argv[] = {name, nullptr};

}  // namespace

TEST(LoaderWindow, RunsItsJobOnceWhenShownAndThenCloses) {
    QApplication application(argc, argv);
    int runs = 0;
    QLabel* status = nullptr;
    QProgressBar* progress = nullptr;
    bool progressHiddenAtFirst = false;
    FrmMain window([&](LoaderWindow& loaderWindow) {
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
        return RunOutcome::Complete;
    });
    status = window.findChild<QLabel*>("txtOpStatus");
    progress = window.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(window.objectName(), "frmMain");
    EXPECT_EQ(window.windowTitle(), "Programmation");
    window.show();
    application.exec();  // ends when the window closes after the job
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(progressHiddenAtFirst);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.outcome(), RunOutcome::Complete);

    // Closing during the job is a request the job sees; the window stays until the job ends.
    bool stillVisible = false;
    bool seen = false;
    FrmMain closing([&](LoaderWindow& loaderWindow) {
        closing.close();
        loaderWindow.processEvents();
        stillVisible = closing.isVisible();
        seen = loaderWindow.windowClosed();
        return RunOutcome::Stopped;
    });
    closing.show();
    application.exec();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(stillVisible);
    EXPECT_FALSE(closing.isVisible());
    EXPECT_EQ(closing.outcome(), RunOutcome::Stopped);
}
