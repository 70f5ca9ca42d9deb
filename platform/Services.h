#pragma once

#include <functional>
#include <string>

namespace mx {

// A message in the language the user chose (looked up with an empty default).
using Translate = std::function<std::string(const std::string& key)>;

// The configuration program's name, as its boxes and windows are titled.
inline constexpr char kToolName[] = "eTorqMX33";

// The title of a box or window: the tool's name and what it is about ("eTorqMX33 - Calibration").
inline std::string BoxTitle(const std::string& about) {
    return about.empty() ? std::string(kToolName) : std::string(kToolName) + " - " + about;
}

// A local date and time as the PC shows it; no time zone is attached.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

// A moment as the wall clock gives it: the local date and time, its milliseconds, and the
// local offset from UTC at that moment.
struct Timestamp {
    LocalDateTime local;
    int millisecond = 0;
    int utcOffsetMinutes = 0;
    bool operator==(const Timestamp&) const = default;
};

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxIcon { None, Information, Question, Warning, Error };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// Everything the user is asked or told in a box or a file chooser.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual BoxAnswer showMessage(const std::string& text, const std::string& title,
                                  BoxButtons buttons, BoxIcon icon) = 0;
    // The chosen path, or an empty text when the user cancelled. `filter` is "Label|*.EXT|...".
    virtual std::string chooseOpenFile(const std::string& title, const std::string& filter,
                                       const std::string& folder) = 0;
    // `folder` may end with the name the chooser suggests: "/reports/330127_2024-05-17.log".
    virtual std::string chooseSaveFile(const std::string& title, const std::string& filter,
                                       const std::string& folder) = 0;
    // The chosen folder, or an empty text when the user cancelled; where no chooser can be shown
    // (a console), nothing is chosen.
    virtual std::string chooseFolder(const std::string& /*title*/, const std::string& /*start*/) {
        return "";
    }
};

// The wall clock and the waits; tests run them fast.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
    virtual void sleepMs(int milliseconds) = 0;
    // The moment with its milliseconds and UTC offset. By default now() to the second, with the
    // offset this computer's time zone gives that local time.
    virtual Timestamp stamp();
};

// The user's regional settings. Patterns use the letters d, dd, M, MM, yy, yyyy, H, HH, m, mm,
// s, ss (as Qt writes them).
class LocaleFormats {
  public:
    virtual ~LocaleFormats() = default;
    virtual std::string shortDatePattern() = 0;
    virtual std::string longTimePattern() = 0;
    virtual char decimalSeparator() = 0;
};

// The names the system reports for this machine and the logged-on user.
class SystemNames {
  public:
    virtual ~SystemNames() = default;
    virtual std::string computerName() = 0;
    virtual std::string userName() = 0;
};

// The platform services a piece of logic needs, handed over together.
struct Services {
    Dialogs& dialogs;
    Clock& clock;
    LocaleFormats& locale;
    SystemNames& names;
};

}  // namespace mx
