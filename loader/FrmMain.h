#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "loader/BootloaderRun.h"
#include "loader/LoaderUi.h"
#include "platform/Services.h"

class QLabel;
class QProgressBar;

namespace mx {

// The loader's window "Programmation" (its caption in the user's language): the status line and
// the progress bar. It runs its job once when it is first shown, centred on the screen, and
// closes when the job ends. Closing it during the job asks the job to stop (after the job's
// question, while it guards the close); the window goes once the job has stopped.
class FrmMain : public QWidget, public LoaderWindow {
    Q_OBJECT
  public:
    using Job = std::function<RunOutcome(LoaderWindow&)>;

    // `dialogs` and `title` ask the job's question when the window is closed; `caption` is the
    // window's own title.
    FrmMain(Job job, Dialogs& dialogs, std::string title, const std::string& caption,
            QWidget* parent = nullptr);

    void setStatus(const std::string& text) override;
    void showProgress() override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressValue(int value) override;
    void processEvents() override;
    bool windowClosed() override { return closeRequested_; }
    void guardClose(const std::string& question) override { closeQuestion_ = question; }

    // How the job ended; Stopped until it has run.
    RunOutcome outcome() const { return outcome_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void runJob();

    Job job_;
    Dialogs& dialogs_;
    std::string title_;
    std::string closeQuestion_;
    QLabel* txtOpStatus_;
    QProgressBar* ProgressBar1_;
    bool started_ = false;
    bool running_ = false;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::Stopped;
};

}  // namespace mx
