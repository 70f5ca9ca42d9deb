#include "platform/SystemServices.h"

#include <cctype>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/Timestamp.h"

namespace mx {

namespace {

bool IsPatternLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Appends text that must be copied as it is, its letters quoted.
void AppendLiteral(std::string& pattern, char c) {
    if (c == '\'') {
        pattern += "''";
    } else if (IsPatternLetter(c)) {
        pattern += '\'';
        pattern += c;
        pattern += '\'';
    } else {
        pattern += c;
    }
}

// The pattern of one strftime conversion; nothing for one that is left out.
const char* ConversionPattern(char conversion, bool unpadded) {
    switch (conversion) {
        case 'd':
            return unpadded ? "d" : "dd";
        case 'e':
            return "d";
        case 'm':
            return unpadded ? "M" : "MM";
        case 'y':
            return "yy";
        case 'Y':
            return "yyyy";
        case 'H':
            return unpadded ? "H" : "HH";
        case 'k':
            return "H";
        case 'I':
            return unpadded ? "h" : "hh";
        case 'l':
            return "h";
        case 'M':
            return unpadded ? "m" : "mm";
        case 'S':
            return unpadded ? "s" : "ss";
        case 'p':
            return "AP";
        case 'P':
            return "ap";
        case 'D':
            return "MM/dd/yy";
        case 'F':
            return "yyyy-MM-dd";
        case 'T':
            return "HH:mm:ss";
        case 'R':
            return "HH:mm";
        case 'r':
            return "hh:mm:ss AP";
        case 'a':
        case 'A':
            return "ddd";
        case 'b':
        case 'B':
        case 'h':
            return "MMM";
        case 'Z':
        case 'z':
            return "t";
        case 'n':
        case 't':
            return " ";
        case '%':
            return "%";
        default:
            return "";
    }
}

}  // namespace

namespace {

LocalDateTime LocalDateTimeOf(std::time_t seconds) {
    const std::tm local = LocalTime(seconds);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

LocalDateTime SystemClock::now() {
    return LocalDateTimeOf(std::time(nullptr));
}

Timestamp SystemClock::stamp() {
    const auto since1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const LocalDateTime local = LocalDateTimeOf(static_cast<std::time_t>(since1970.count() / 1000));
    return {local, static_cast<int>(since1970.count() % 1000), LocalUtcOffsetMinutes(local)};
}

void SystemClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::string NumericDatePattern(const std::string& pattern) {
    std::string outsideQuotes;
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted) {
            outsideQuotes += c;
        }
    }
    if (pattern.empty() || outsideQuotes.find("ddd") != std::string::npos ||
        outsideQuotes.find("MMM") != std::string::npos) {
        return "dd/MM/yyyy";
    }
    return pattern;
}

std::string RenderableTimePattern(const std::string& pattern) {
    std::string kept;
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
            kept += c;
        } else if (quoted || (c != 't' && c != 'z')) {
            kept += c;
        }
    }
    // Blanks at either end go and a run of them inside becomes one.
    std::string result;
    for (const char c : kept) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!blank) {
            result += c;
        } else if (!result.empty() && result.back() != ' ') {
            result += ' ';
        }
    }
    // A separator left behind by a dropped part (".zzz") goes too.
    while (!result.empty() && result.back() != '\'' &&
           std::isalnum(static_cast<unsigned char>(result.back())) == 0 &&
           static_cast<unsigned char>(result.back()) < 0x80) {
        result.pop_back();
    }
    return result;
}

std::string PatternOfStrftime(const std::string& format) {
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            AppendLiteral(pattern, format[i]);
            continue;
        }
        // Flags and the E and O modifiers: only "-" (no padding) changes what is written.
        bool unpadded = false;
        size_t at = i + 1;
        while (at < format.size() &&
               std::string_view("-_0^#EO").find(format[at]) != std::string_view::npos) {
            unpadded = unpadded || format[at] == '-';
            ++at;
        }
        if (at >= format.size()) {
            break;
        }
        const std::string conversion = ConversionPattern(format[at], unpadded);
        if (conversion == "%") {
            AppendLiteral(pattern, '%');
        } else {
            pattern += conversion;
        }
        i = at;
    }
    return pattern;
}

std::string PatternOfWindowsFormat(const std::string& format) {
    std::string pattern;
    bool quoted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            pattern += c;
        } else if (quoted) {
            pattern += c;
        } else if (c == 't') {
            pattern += "AP";
            while (i + 1 < format.size() && format[i + 1] == 't') {
                ++i;
            }
        } else if (c != 'g') {
            pattern += c;  // the era (g, gg) is left out
        }
    }
    return pattern;
}

}  // namespace mx
