#pragma once

#include <QString>

#include <string>

#include "platform/Jobs.h"
#include "platform/Services.h"
#include "platform/SystemServices.h"

class QWidget;

namespace mx::app {

// Message boxes and file choosers of the running program, owned by its active window.
class QtDialogs : public Dialogs {
  public:
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseSaveFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseFolder(const std::string& title, const std::string& start) override;
};

class QtClock : public Clock {
  public:
    LocalDateTime now() override;
    Timestamp stamp() override;
    void sleepMs(int milliseconds) override;
};

// The user's regional settings as the system reports them.
class QtLocaleFormats : public LocaleFormats {
  public:
    std::string shortDatePattern() override;
    std::string longTimePattern() override;
    char decimalSeparator() override;
};

// The thread of the application's event loop, which shows the windows.
class QtWindowThread : public WindowThread {
  public:
    bool isCurrent() const override;
    void post(std::function<void()> work) override;
};

// All production services together.
struct ProductionServices {
    QtDialogs dialogs;
    QtClock clock;
    QtLocaleFormats locale;
    LocalSystemNames names;
    Services services{dialogs, clock, locale, names};
};

// "Label|*.EXT|Other|*.A;*.B" as a file chooser filter: "Label (*.EXT *.ext);;Other (...)".
// Patterns match both letter cases, since the file system tells them apart.
QString QtFilter(const std::string& filter);

}  // namespace mx::app
