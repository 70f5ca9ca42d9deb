#pragma once

#include <string>
#include <vector>

#include "loader/LoaderUi.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

namespace mx::test {

// The shared fake dialogs, also keeping the filter of each file chooser.
class LoaderDialogs : public FakeDialogs {
  public:
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override {
        fileFilters.push_back(filter);
        return FakeDialogs::chooseOpenFile(title, filter, folder);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const ShownBox& box : boxes) {
            found.push_back(box.text);
        }
        return found;
    }
    std::vector<std::string> fileFilters;
};

// Records the status lines and the progress bar; closes itself after a number of event passes.
class RecordingWindow : public LoaderWindow {
  public:
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void showProgress() override { progressShown = true; }
    void setProgressRange(int minimum, int maximum) override {
        progressMinimum = minimum;
        progressMaximum = maximum;
    }
    void setProgressValue(int value) override { progressValue = value; }
    void processEvents() override {
        ++eventPasses;
        if (closeAfterEvents >= 0 && eventPasses >= closeAfterEvents) {
            closed = true;
        }
    }
    bool windowClosed() override { return closed; }
    void guardClose(const std::string& question) override { closeQuestions.push_back(question); }

    std::vector<std::string> statuses;
    bool progressShown = false;
    int progressMinimum = 0;
    int progressMaximum = 0;
    int progressValue = 0;
    int eventPasses = 0;
    int closeAfterEvents = -1;
    bool closed = false;
    std::vector<std::string> closeQuestions;  // each guardClose in order
};

}  // namespace mx::test
