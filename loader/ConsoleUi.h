#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "loader/LoaderTexts.h"
#include "loader/LoaderUi.h"
#include "platform/Services.h"

namespace mx {

// A box as one console line: "box: TITLE [ICON] TEXT", its lines joined with " | ".
std::string ConsoleBoxLine(const std::string& text, const std::string& title, BoxIcon icon);

// Boxes printed as lines; nothing is asked: a file chooser counts as cancelled (said in `words`).
class ConsoleDialogs : public Dialogs {
  public:
    explicit ConsoleDialogs(std::ostream& out, Translate words = KeysAsTexts())
        : out_(out), words_(std::move(words)) {}
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseSaveFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;

  private:
    std::ostream& out_;
    Translate words_;
};

// The loader's window on a console: status lines, the progress as a text bar printed each time
// it moves by a twentieth, and SIGINT or SIGTERM as closing the window.
class ConsoleWindow : public LoaderWindow {
  public:
    explicit ConsoleWindow(std::ostream& out);
    ~ConsoleWindow() override;
    void setStatus(const std::string& text) override;
    void showProgress() override {}
    void setProgressRange(int minimum, int maximum) override;
    void setProgressValue(int value) override;
    void processEvents() override {}
    bool windowClosed() override;
    // Ctrl-C is never asked about: nothing is asked on the console.
    void guardClose(const std::string&) override {}

  private:
    std::ostream& out_;
    int minimum_ = 0;
    int maximum_ = 0;
    int shownSteps_ = -1;
};

}  // namespace mx
