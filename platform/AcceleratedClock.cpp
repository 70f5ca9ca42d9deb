#include "platform/AcceleratedClock.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace mx {

AcceleratedClock::AcceleratedClock(Clock& real, int speed, AcceleratedTime time)
    : real_(real), speed_(speed < 1 ? 1 : speed), time_(time), start_(real.now()) {}

LocalDateTime AcceleratedClock::now() {
    if (time_ == AcceleratedTime::Real) {
        return real_.now();
    }
    LocalDateTime t = start_;
    long long seconds = elapsedMs_ / 1000 + t.second + 60LL * (t.minute + 60LL * t.hour);
    t.second = static_cast<int>(seconds % 60);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.hour = static_cast<int>(seconds / 3600 % 24);
    t.day += static_cast<int>(seconds / 86400);  // a test run does not outlast a month
    return t;
}

void AcceleratedClock::sleepMs(int milliseconds) {
    elapsedMs_ += milliseconds;
    real_.sleepMs(milliseconds / speed_);
}

std::optional<int> ClockSpeedFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    const char* end = text + std::strlen(text);
    int speed = 0;
    const auto [stop, error] = std::from_chars(text, end, speed);
    if (error != std::errc() || stop != end || speed < 1 || speed > 1000) {
        return std::nullopt;
    }
    return speed;
}

Clock& RunClock(Clock& real, std::optional<AcceleratedClock>& accelerated, const char* name,
                AcceleratedTime time) {
    const std::optional<int> speed = ClockSpeedFromEnvironment(name);
    if (!speed) {
        return real;
    }
    return accelerated.emplace(real, *speed, time);
}

}  // namespace mx
