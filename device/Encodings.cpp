/*
 * Converts between the actuator's byte layout and numbers, and between stored time stamps and
 * dates. Date work goes through a count of days from 1970-01-01, with DaysFromCivil and
 * CivilFromDays as inverses of each other. DateVersSecondes puts a one-day shift into leap years
 * that SecondesVersDate allows for, so the two must be changed together.
 */
#include "device/Encodings.h"

#include <cmath>
#include <limits>

#include "platform/DateFormat.h"

namespace mx {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where C++ division rounds toward zero, so times before 1970 fall on the right day:
// -1 second gives day -1, and FloorMod then gives second 86399. The divisor must be positive.
int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

int64_t FloorMod(int64_t value, int64_t divisor) {
    return value - FloorDiv(value, divisor) * divisor;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month lengths regular from March on.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days separate 1 March of year 0 from 1
    // January 1970, so the latter gives 0.
    return era * 146097 + dayOfEra - 719468;
}

LocalDateTime CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // spill into the next year.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    LocalDateTime date;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidTime(const TimeOfDay& time) {
    return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
           time.second >= 0 && time.second < 60;
}

bool IsValidDate(const LocalDateTime& date) {
    // The month is tested first because DaysInMonth uses it as a table index.
    return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

int32_t ClampToStamp(int64_t seconds) {
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds < kLowest    ? kLowest
                                : seconds > kHighest ? kHighest
                                                     : seconds);
}

uint8_t ByteOrZero(double value) {
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : 0;
}

}  // namespace

ByteArray MotVersOctets(double value) {
    double word = std::nearbyint(value);  // default rounding mode: halves to even
    if (!std::isfinite(word)) {
        return {0, 0};
    }
    if (word < 0) {
        // fmod keeps the sign, so adding 65536 gives the two's complement word: -1 becomes 65535,
        // stored as 255, 255.
        word = std::fmod(word, 65536.0) + 65536.0;  // -65536 and its multiples give 65536
        word = word == 65536.0 ? 0 : word;
    }
    return {ByteOrZero(std::fmod(word, 256.0)), ByteOrZero(std::trunc(word / 256.0))};
}

int OctetsVersMot(const ByteArray& bytes) {
    if (bytes.size() != 2) {
        return 0;
    }
    const int word = bytes[0] + 256 * bytes[1];
    return word > 32767 ? word - 65536 : word;
}

ByteArray EntierVersOctets(int32_t value) {
    const auto word = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

int32_t OctetsVersEntier(const ByteArray& bytes) {
    if (bytes.size() != 4) {
        return 0;
    }
    // The bytes are widened to unsigned before shifting, so the top one can fill the sign bit
    // without overflowing an int.
    const uint32_t word = bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                          (uint32_t{bytes[3]} << 24);
    return static_cast<int32_t>(word);  // two's complement
}

int32_t DateVersSecondes(const LocalDateTime& date, std::optional<TimeOfDay> time) {
    const TimeOfDay clock = time.value_or(TimeOfDay{date.hour, date.minute, date.second});
    if (!IsValidDate(date) || !IsValidTime(clock)) {
        return 0;
    }
    const int64_t day = DaysFromCivil(date.year, date.month, date.day);
    if (day < DaysFromCivil(1899, 12, 31)) {
        return 0;
    }
    // The day of the year is counted from 1 January 1970, then the years are added.
    const int64_t dayOfYear = day - DaysFromCivil(date.year, 1, 1);
    // 1970 has no 29 February, so day 59 of 2024 (counted from 0), its 29 February, comes out as 1
    // March and is stored as 1 March 2024.
    const LocalDateTime within1970 = CivilFromDays(dayOfYear);
    const int64_t shifted = DaysFromCivil(int64_t{date.year} + within1970.year - 1970,
                                          within1970.month, within1970.day);
    return ClampToStamp(shifted * kSecondsPerDay + clock.hour * 3600 + clock.minute * 60 +
                        clock.second);
}

std::string SecondesVersDate(int32_t seconds, LocaleFormats& locale) {
    const int64_t secondOfDay = FloorMod(seconds, kSecondsPerDay);
    int64_t days = FloorDiv(seconds, kSecondsPerDay);
    LocalDateTime date = CivilFromDays(days);
    // Undoes the one-day shift of stamps taken from 29 February on in a leap year.
    if (date.year % 4 == 0 && (date.month > 2 || (date.month == 2 && date.day > 28))) {
        // The stamp of 29 February 2024 reads as 1 March and is taken back here. Testing year % 4
        // is enough, as 32-bit stamps run from 1901 to 2038 and miss 1900 and 2100.
        date = CivilFromDays(--days);
    }
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);
    return FormatDateTime(date, FormatDateCourte(locale)) + " " + HeureTexte(hour, minute, second);
}

std::string HeureTexte(int hours, int minutes, int seconds) {
    // Widened to 64 bits so that large hours cannot overflow; 25 hours give 01:00:00 and -1 second
    // gives 23:59:59.
    const int64_t total =
        FloorMod(int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds, kSecondsPerDay);
    LocalDateTime time;
    time.hour = static_cast<int>(total / 3600);
    time.minute = static_cast<int>(total / 60 % 60);
    time.second = static_cast<int>(total % 60);
    return FormatDateTime(time, "HH:mm:ss");
}

std::string FormatDateCourte(LocaleFormats& locale) {
    const std::string pattern = locale.shortDatePattern();
    return pattern.empty() ? "yyyy-MM-dd" : pattern;
}

}  // namespace mx
