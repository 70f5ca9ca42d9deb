#include "platform/Timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mx {

namespace {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t MinutesOf(const std::tm& tm) {
    return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * 1440 + tm.tm_hour * 60 +
           tm.tm_min;
}

bool DaysInMonthHold(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month >= 1 && month <= 12 && day >= 1 &&
           day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The digits of `text` from `at`, exactly `count` of them.
std::optional<int> Number(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

}  // namespace

int LocalUtcOffsetMinutes(const LocalDateTime& when) {
    std::tm local{};
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    std::tm utc{};
#ifdef _WIN32
    const bool known = moment != -1 && gmtime_s(&utc, &moment) == 0;
#else
    const bool known = moment != -1 && gmtime_r(&moment, &utc) != nullptr;
#endif
    return known ? static_cast<int>(MinutesOf(local) - MinutesOf(utc)) : 0;
}

Timestamp Clock::stamp() {
    const LocalDateTime local = now();
    return {local, 0, LocalUtcOffsetMinutes(local)};
}

std::string IsoTimestamp(const Timestamp& when) {
    const LocalDateTime& t = when.local;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, when.millisecond);
    std::string iso = text;
    if (when.utcOffsetMinutes == 0) {
        return iso + "Z";
    }
    const int offset = std::abs(when.utcOffsetMinutes);
    std::snprintf(text, sizeof text, "%c%02d:%02d", when.utcOffsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return iso + text;
}

int64_t EpochMilliseconds(const Timestamp& when) {
    const LocalDateTime& t = when.local;
    const int64_t minutes = DaysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute -
                            when.utcOffsetMinutes;
    return (minutes * 60 + t.second) * 1000 + when.millisecond;
}

std::optional<Timestamp> ParseIsoTimestamp(std::string_view text) {
    const auto year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2);
    const auto hour = Number(text, 11, 2), minute = Number(text, 14, 2),
               second = Number(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':' || !DaysInMonthHold(*year, *month, *day) || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    Timestamp when{{*year, *month, *day, *hour, *minute, *second}, 0, 0};
    size_t at = 19;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        size_t digits = 0;
        int millisecond = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            if (digits < 3) {
                millisecond = millisecond * 10 + (text[at] - '0');
            }
        }
        if (digits == 0) {
            return std::nullopt;
        }
        for (; digits < 3; ++digits) {
            millisecond *= 10;
        }
        when.millisecond = millisecond;
    }
    const std::string_view zone = text.substr(at);
    if (zone.empty()) {
        when.utcOffsetMinutes = LocalUtcOffsetMinutes(when.local);
        return when;
    }
    if (zone == "Z") {
        return when;
    }
    const bool colon = zone.size() == 6 && zone[3] == ':';
    const auto hours = Number(zone, 1, 2), minutes = Number(zone, colon ? 4 : 3, 2);
    if ((zone[0] != '+' && zone[0] != '-') || !hours || !minutes ||
        zone.size() != (colon ? 6u : 5u) || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    when.utcOffsetMinutes = (zone[0] == '-' ? -1 : 1) * (*hours * 60 + *minutes);
    return when;
}

}  // namespace mx
