#pragma once

#include <QWidget>

#include <functional>

#include "loader/BootloaderRun.h"
#include "loader/LoaderUi.h"

class QLabel;
class QProgressBar;

namespace mx {

// The loader's window "Programmation": the status line and the progress bar. It runs its job
// once when it is first shown and closes when the job ends. Closing it during the job asks the
// job to stop; the window goes once the job has stopped.
class FrmMain : public QWidget, public LoaderWindow {
    Q_OBJECT
  public:
    using Job = std::function<RunOutcome(LoaderWindow&)>;

    explicit FrmMain(Job job, QWidget* parent = nullptr);

    void setStatus(const std::string& text) override;
    void showProgress() override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressValue(int value) override;
    void processEvents() override;
    bool windowClosed() override { return closeRequested_; }

    // How the job ended; Stopped until it has run.
    RunOutcome outcome() const { return outcome_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void runJob();

    Job job_;
    QLabel* txtOpStatus_;
    QProgressBar* ProgressBar1_;
    bool started_ = false;
    bool running_ = false;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::Stopped;
};

}  // namespace mx
