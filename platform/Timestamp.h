#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Services.h"

namespace mx {

// The offset from UTC, in minutes, of this computer's time zone at the local time `when` (its
// daylight saving time included); 0 when the system cannot tell.
int LocalUtcOffsetMinutes(const LocalDateTime& when);

// ISO 8601 with milliseconds and the offset from UTC: "2024-05-17T14:30:05.123+02:00"
// ("Z" for no offset).
std::string IsoTimestamp(const Timestamp& when);

// The moment as milliseconds since 1970-01-01 00:00 UTC.
int64_t EpochMilliseconds(const Timestamp& when);

// The moment an ISO 8601 date and time names: "YYYY-MM-DDTHH:MM:SS", then optionally a fraction
// of a second (its first three digits kept) and an offset ("Z", "+HH:MM", "-HHMM"). Without an
// offset the time is this computer's local time. Nothing when the text is not such a time.
std::optional<Timestamp> ParseIsoTimestamp(std::string_view text);

}  // namespace mx
