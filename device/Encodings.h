#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Services.h"
#include "protocol/Bytes.h"

namespace mx {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The two bytes (low, high) of a 16-bit value. The value is first taken to the nearest integer
// (halves to even). From 0 up, a byte outside 0..255 becomes 0 (70000 gives 112, 0); negative
// values are stored as 16-bit two's complement, wrapping modulo 65536 below -65536.
ByteArray MotVersOctets(double value);
// The signed 16-bit value of two bytes (low, high); 0 unless there are exactly 2.
int OctetsVersMot(const ByteArray& bytes);
// The four bytes of a signed 32-bit value, least significant first.
ByteArray EntierVersOctets(int32_t value);
// The signed 32-bit value of four bytes, least significant first; 0 unless there are exactly 4.
int32_t OctetsVersEntier(const ByteArray& bytes);

// The stored time stamp of a local date, with the time of `time` when given, else of `date`.
// Dates are counted within 1970 first, so 29 February to 31 December of a leap year come out one
// day late, as stored stamps have always been. Dates before 31 December 1899 and invalid dates
// give 0; stamps beyond the signed 32-bit range are held at its ends (2038-01-19 03:14:07 after).
int32_t DateVersSecondes(const LocalDateTime& date, std::optional<TimeOfDay> time = std::nullopt);
// The text of a stored time stamp: the date in the locale's short pattern, a space, HH:mm:ss.
std::string SecondesVersDate(int32_t seconds, LocaleFormats& locale);
// The time of day as HH:mm:ss (24 hours); values out of range carry over, modulo one day.
std::string HeureTexte(int hours, int minutes, int seconds);
// The locale's short date pattern (ISO order when the locale gives none).
std::string FormatDateCourte(LocaleFormats& locale);

}  // namespace mx
