#pragma once

#include <string>

#include "loader/LoaderTexts.h"
#include "platform/Services.h"

namespace mx {

// The loader's window: status line `txtOpStatus`, progress bar `ProgressBar1`, and whether the
// user has closed it.
class LoaderWindow {
  public:
    virtual ~LoaderWindow() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual void showProgress() = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressValue(int value) = 0;
    // Lets the window repaint and notice a close request.
    virtual void processEvents() = 0;
    virtual bool windowClosed() = 0;
    // While `question` is not empty, closing the window asks it first (Yes closes); an empty
    // text lets the window close at once again.
    virtual void guardClose(const std::string& question) = 0;
};

// Everything the loader shows or waits on, handed over together.
struct LoaderUi {
    LoaderWindow& window;
    Dialogs& dialogs;
    Clock& clock;
    std::string title;                // the program's name, the title of every box
    Translate words = KeysAsTexts();  // every text shown, by its key
};

}  // namespace mx
