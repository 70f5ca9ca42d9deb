#pragma once

#include <optional>

#include "platform/Services.h"

namespace mx {

// What an accelerated clock tells as the time: its own, which starts at the real clock's and
// moves only by the waits (for a program that waits until the clock's seconds have advanced), or
// the real clock's (for one whose records and history must stay in the order of real time,
// also across programs).
enum class AcceleratedTime { OfTheWaits, Real };

// A clock whose waits pass `speed` times faster than real time, for tests of a whole program
// (each program reads the speed from an environment variable of its own).
class AcceleratedClock : public Clock {
  public:
    AcceleratedClock(Clock& real, int speed, AcceleratedTime time = AcceleratedTime::OfTheWaits);
    LocalDateTime now() override;
    void sleepMs(int milliseconds) override;

  private:
    Clock& real_;
    int speed_;
    AcceleratedTime time_;
    LocalDateTime start_;
    long long elapsedMs_ = 0;
};

// The configuration program's variable: its waits and its windows' timers pass that many times
// faster; it tells the real time.
inline constexpr const char* kProgramClockSpeed = "ETORQ_CLOCK_SPEED";

// The environment variable `name` as a whole number from 1 to 1000 (digits only); nothing when
// it is not set or not such a number.
std::optional<int> ClockSpeedFromEnvironment(const char* name);

// The clock a program waits by: `real`, unless the variable `name` gives a speed (for tests), and
// then an accelerated clock over it telling `time`, made in `accelerated`.
Clock& RunClock(Clock& real, std::optional<AcceleratedClock>& accelerated, const char* name,
                AcceleratedTime time = AcceleratedTime::OfTheWaits);

}  // namespace mx
