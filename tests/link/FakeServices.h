#pragma once

#include <string>
#include <vector>

#include "link/Services.h"

namespace mx::test {

struct Box {
    std::string text;
    std::string title;
    BoxButtons buttons;
    BoxIcon icon;
};

// Records every box and answers it with `answer`.
class RecordingDialogs : public Dialogs {
  public:
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override {
        boxes.push_back({text, title, buttons, icon});
        return answer;
    }
    std::string chooseOpenFile(const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string chooseSaveFile(const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }

    std::vector<Box> boxes;
    BoxAnswer answer = BoxAnswer::Ok;
};

// A clock that stands still and records the waits instead of sleeping.
class FakeClock : public Clock {
  public:
    LocalDateTime now() override { return time; }
    void sleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }

    LocalDateTime time{2024, 3, 5, 14, 7, 9};
    std::vector<int> sleeps;
};

class FixedLocale : public LocaleFormats {
  public:
    std::string shortDatePattern() override { return shortDate; }
    std::string longTimePattern() override { return longTime; }
    char decimalSeparator() override { return separator; }

    std::string shortDate = "dd/MM/yyyy";
    std::string longTime = "HH:mm:ss";
    char separator = '.';
};

class FixedNames : public SystemNames {
  public:
    std::string computerName() override { return "BENCH-PC"; }
    std::string userName() override { return "tech"; }
};

// The four services together, owned by the test.
struct FakeServices {
    RecordingDialogs dialogs;
    FakeClock clock;
    FixedLocale locale;
    FixedNames names;
    Services services{dialogs, clock, locale, names};
};

}  // namespace mx::test
