#pragma once

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/Services.h"
#include "loader/LoaderUi.h"

namespace mx::test {

struct Box {
    std::string text;
    std::string title;
    BoxIcon icon;
};

// Records every box; the open-file dialog answers `chosenFile`.
class RecordingDialogs : public Dialogs {
  public:
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons,
                          BoxIcon icon) override {
        boxes.push_back({text, title, icon});
        return BoxAnswer::Ok;
    }
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string&) override {
        fileDialogs.push_back(title + "|" + filter);
        return chosenFile;
    }
    std::string chooseSaveFile(const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::vector<Box> boxes;
    std::vector<std::string> fileDialogs;
    std::string chosenFile;
};

// A clock that only moves when the code sleeps.
class FakeClock : public Clock {
  public:
    LocalDateTime now() override {
        LocalDateTime t{2024, 3, 1, 10, 0, 0};
        const long long seconds = elapsedMs / 1000;
        t.second = static_cast<int>(seconds % 60);
        t.minute = static_cast<int>(seconds / 60 % 60);
        t.hour = 10 + static_cast<int>(seconds / 3600);
        return t;
    }
    void sleepMs(int milliseconds) override { elapsedMs += milliseconds; }
    long long elapsedMs = 0;
};

// Records the status lines and the progress bar; closes itself when told to.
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

    std::vector<std::string> statuses;
    bool progressShown = false;
    int progressMinimum = 0;
    int progressMaximum = 0;
    int progressValue = 0;
    int eventPasses = 0;
    int closeAfterEvents = -1;
    bool closed = false;
};

// A private folder that is removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fwloader-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string path;
};

}  // namespace mx::test
