#include "platform/DateFormat.h"

#include <cstdio>

namespace mx {

namespace {

std::string Digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

size_t RunLength(const std::string& pattern, size_t start) {
    size_t end = start;
    while (end < pattern.size() && pattern[end] == pattern[start]) {
        ++end;
    }
    return end - start;
}

int TwelveHour(int hour) {
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

// Appends the text of a 'quoted' part starting at `position`; returns the index after it.
size_t AppendQuoted(const std::string& pattern, size_t position, std::string& out) {
    size_t i = position + 1;
    if (i < pattern.size() && pattern[i] == '\'') {
        out += '\'';
        return i + 1;
    }
    while (i < pattern.size()) {
        if (pattern[i] == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        out += pattern[i++];
    }
    return i;
}

// True when the pattern, outside its quoted parts, holds a morning/afternoon marker.
bool HasMarker(const std::string& pattern) {
    std::string quoted;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '\'') {
            i = AppendQuoted(pattern, i, quoted);
        } else if (pattern[i] == 'A' || pattern[i] == 'a') {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

std::string FormatDateTime(const LocalDateTime& when, const std::string& pattern) {
    const bool twelveHour = HasMarker(pattern);
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char letter = pattern[i];
        const size_t run = RunLength(pattern, i);
        const int width = run >= 2 ? 2 : 1;
        switch (letter) {
            case '\'':
                i = AppendQuoted(pattern, i, out);
                continue;
            case 'd':
                out += Digits(when.day, width);
                break;
            case 'M':
                out += Digits(when.month, width);
                break;
            case 'H':
                out += Digits(when.hour, width);
                break;
            case 'h':
                out += Digits(twelveHour ? TwelveHour(when.hour) : when.hour, width);
                break;
            case 'm':
                out += Digits(when.minute, width);
                break;
            case 's':
                out += Digits(when.second, width);
                break;
            case 'y':
                if (run >= 4) {
                    out += Digits(when.year, 4);
                    i += 4;
                } else if (run >= 2) {
                    out += Digits(when.year % 100, 2);
                    i += 2;
                } else {
                    out += letter;
                    ++i;
                }
                continue;
            case 'A':
            case 'a': {
                const bool upper = letter == 'A';
                out += when.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                const bool pair =
                    i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p');
                i += pair ? 2 : 1;
                continue;
            }
            default:
                out += letter;
                ++i;
                continue;
        }
        i += width;
    }
    return out;
}

}  // namespace mx
