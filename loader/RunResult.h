#pragma once

#include <string>

#include "loader/BootloaderRun.h"
#include "loader/LoaderUi.h"
#include "protocol/LoaderResult.h"

namespace mx {

// Follows a run through what it shows (its status lines and its boxes, passed on as they come)
// to tell how it ended: the outcome, the last step reached, the verification of program memory
// and the box that ended a failed run.
class RunRecorder {
  public:
    explicit RunRecorder(LoaderUi ui);
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // What the run shows, through the recorder.
    LoaderUi ui();
    LoaderResult result(RunOutcome outcome, const std::string& hexPath) const;

  private:
    // Where the run is with the verification of program memory.
    enum class Verifying { NotYet, Running, Passed, Stopped };

    // The steps as the run shows them, in its language.
    class Window : public LoaderWindow {
      public:
        explicit Window(RunRecorder& recorder) : recorder_(recorder) {}
        void setStatus(const std::string& text) override;
        void showProgress() override { window().showProgress(); }
        void setProgressRange(int minimum, int maximum) override {
            window().setProgressRange(minimum, maximum);
        }
        void setProgressValue(int value) override { window().setProgressValue(value); }
        void processEvents() override { window().processEvents(); }
        bool windowClosed() override { return window().windowClosed(); }
        void guardClose(const std::string& question) override { window().guardClose(question); }

      private:
        LoaderWindow& window() { return recorder_.ui_.window; }
        RunRecorder& recorder_;
    };
    class Boxes : public Dialogs {
      public:
        Boxes(Dialogs& dialogs, std::string& box) : dialogs_(dialogs), box_(box) {}
        BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                              BoxIcon icon) override;
        std::string chooseOpenFile(const std::string& title, const std::string& filter,
                                   const std::string& folder) override {
            return dialogs_.chooseOpenFile(title, filter, folder);
        }
        std::string chooseSaveFile(const std::string& title, const std::string& filter,
                                   const std::string& folder) override {
            return dialogs_.chooseSaveFile(title, filter, folder);
        }

      private:
        Dialogs& dialogs_;
        std::string& box_;
    };

    LoaderUi ui_;
    std::string verifyingStatus_;  // "Verifying ..." and "Stopped." in the run's language
    std::string stoppedStatus_;
    std::string step_;  // the last step shown, not counting the line that says the run stopped
    Verifying verifying_ = Verifying::NotYet;
    std::string box_;
    Window window_;
    Boxes boxes_;
};

// Writes the result of the run for device `usbId` into `folder`, whole (a temporary file renamed
// over the last one); why not when it could not.
std::string WriteLoaderResult(const std::string& folder, int32_t usbId, const LoaderResult& result);

}  // namespace mx
