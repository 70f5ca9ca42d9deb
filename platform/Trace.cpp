#include "platform/Trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>

#include "platform/SystemServices.h"

namespace mx::trace {

namespace {

bool switchedOn = false;

bool FromEnvironment() {
    const char* value = std::getenv("ETORQ_TRACE");
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

// The local time with milliseconds: 2026-12-19 14:03:05.123.
std::string LocalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm local = LocalTime(seconds);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(ms));
    return text;
}

}  // namespace

bool Enabled() {
    static const bool fromEnvironment = FromEnvironment();
    return switchedOn || fromEnvironment;
}

void Enable(bool on) {
    switchedOn = on;
}

void WriteLine(std::ostream& out, const char* localTime, int32_t device, char direction,
               const uint8_t* bytes, size_t count) {
    out << "trace " << localTime << " device " << device << ' ' << direction;
    if (count == 0) {
        out << " -";
    }
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, " %02X", bytes[i]);
        out << digits;
    }
    out << '\n';
}

void Frame(int32_t device, char direction, const uint8_t* bytes, size_t count) {
    if (!Enabled()) {
        return;
    }
    // One write per line, so that lines of a trace never mix with other output mid-line.
    std::ostringstream line;
    WriteLine(line, LocalTimeNow().c_str(), device, direction, bytes, count);
    std::cerr << line.str() << std::flush;
}

}  // namespace mx::trace
