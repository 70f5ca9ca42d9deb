#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace mx {

// The platform services of a program without a toolkit (the console programs): the system's
// clock, its regional settings and its names.

class SystemClock : public Clock {
  public:
    LocalDateTime now() override;
    Timestamp stamp() override;
    void sleepMs(int milliseconds) override;
};

// The user's regional settings: on POSIX those of the environment's locale (LC_ALL, LC_TIME or
// LC_NUMERIC, LANG), on Windows the user's own. The C locale gives the patterns the windows show
// there: dd/MM/yyyy and HH:mm:ss.
class SystemLocaleFormats : public LocaleFormats {
  public:
    std::string shortDatePattern() override;
    std::string longTimePattern() override;
    char decimalSeparator() override;
};

// The names of this computer and of the user running the program.
class LocalSystemNames : public SystemNames {
  public:
    std::string computerName() override;
    std::string userName() override;
};

// `seconds` since 1970 as the local date and time.
std::tm LocalTime(std::time_t seconds);

// An environment variable's value in UTF-8; empty when it is not set.
std::string EnvironmentValue(const char* name);

// The program's arguments in UTF-8, its own name first. On Windows they are taken from the
// system's wide command line, since `argv` holds them in the code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes the console show the program's UTF-8 output as such (Windows; nothing elsewhere).
void UseUtf8Console();

// A date pattern made of numbers only (d, dd, M, MM, yy, yyyy): a pattern that names the day or
// the month (ddd, MMM) gives "dd/MM/yyyy", and so does an empty one.
std::string NumericDatePattern(const std::string& pattern);

// A time pattern as the date formatter renders it: hours and the AM/PM marker stay as the
// locale writes them; the time zone (t) and the milliseconds (z), which it cannot render, go,
// with a separator they leave behind.
std::string RenderableTimePattern(const std::string& pattern);

// A strftime format ("%d.%m.%Y", "%H:%M:%S") in the letters of the patterns ("dd.MM.yyyy",
// "HH:mm:ss"): a week day's or a month's name becomes ddd or MMM, a time zone t, so that the two
// functions above deal with them; letters of its text are quoted.
std::string PatternOfStrftime(const std::string& format);

// A Windows regional pattern in the letters of the patterns: its AM/PM marker (t, tt) as AP.
std::string PatternOfWindowsFormat(const std::string& format);

}  // namespace mx
