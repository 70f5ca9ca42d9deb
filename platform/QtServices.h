#pragma once

#include <QString>

#include <string>

#include "platform/Jobs.h"
#include "platform/Services.h"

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

class PosixSystemNames : public SystemNames {
  public:
    std::string computerName() override;
    std::string userName() override;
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
    PosixSystemNames names;
    Services services{dialogs, clock, locale, names};
};

// "Label|*.EXT|Other|*.A;*.B" as a file chooser filter: "Label (*.EXT *.ext);;Other (...)".
// Patterns match both letter cases, since the file system tells them apart.
QString QtFilter(const std::string& filter);

// A date pattern made of numbers only (d, dd, M, MM, yy, yyyy): a pattern that names the day or
// the month (as the C locale's "d MMM yyyy") gives "dd/MM/yyyy".
QString NumericDatePattern(const QString& pattern);

// The locale's time pattern as the date formatter renders it: hours and the AM/PM marker stay as
// the locale writes them; the time zone and the milliseconds, which it cannot render, go.
QString RenderableTimePattern(const QString& pattern);

}  // namespace mx::app
