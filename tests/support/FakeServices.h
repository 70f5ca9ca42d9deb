#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace mx::test {

// One box as the user saw it.
struct ShownBox {
    std::string text;
    std::string title;
    BoxButtons buttons;
    BoxIcon icon;
};

// Records every box and answers from a script (OK or Yes when the script is empty).
class FakeDialogs : public Dialogs {
  public:
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseSaveFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseFolder(const std::string& title, const std::string& start) override;

    std::vector<ShownBox> boxes;
    std::deque<BoxAnswer> answers;  // next answers to boxes
    std::deque<std::string>
        chosenFiles;  // next answers to file and folder choosers ("" = cancelled)
    std::vector<std::string> fileTitles;
    std::vector<std::string> fileStarts;  // the folder (or suggested path) each chooser opened at
    // Runs while each box is open, as the window's timers may tick then.
    std::function<void()> whileShown;
};

// A clock that moves only by the waits, which return at once.
class FakeClock : public Clock {
  public:
    LocalDateTime now() override { return current; }
    // The milliseconds are those the waits have gone past the current second.
    Timestamp stamp() override { return {current, pendingMs_, utcOffsetMinutes}; }
    void sleepMs(int milliseconds) override;

    LocalDateTime current{2024, 5, 17, 14, 30, 5};
    int utcOffsetMinutes = 120;
    long long sleptMs = 0;  // total of every wait

  private:
    void advanceOneSecond();
    int pendingMs_ = 0;
};

class FakeLocale : public LocaleFormats {
  public:
    std::string shortDatePattern() override { return datePattern; }
    std::string longTimePattern() override { return timePattern; }
    char decimalSeparator() override { return separator; }

    std::string datePattern = "dd/MM/yyyy";
    std::string timePattern = "HH:mm:ss";
    char separator = '.';
};

class FakeNames : public SystemNames {
  public:
    std::string computerName() override { return computer; }
    std::string userName() override { return user; }

    std::string computer = "WS12";
    std::string user = "tech";
};

// All four together, as production code expects them.
struct FakeServices {
    FakeDialogs dialogs;
    FakeClock clock;
    FakeLocale locale;
    FakeNames names;
    Services services{dialogs, clock, locale, names};
};

}  // namespace mx::test
