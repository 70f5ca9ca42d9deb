#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "screen/FullRead.h"
#include "screen/Screen.h"

namespace mx {

// Live monitoring of the Display tab: while `LectureContinu` is ticked, the position and the
// live measures are read once a second. Also the override set-point command, and the test mode
// that sends random set-points while monitoring.
class Monitoring {
  public:
    // Reads through `fullRead`, which shows what it reads.
    Monitoring(Screen& screen, FullRead& fullRead);

    // Test mode from config.xml; read at each activation of the main window.
    bool TestRandom = false;
    // Ticks since the last random set-point.
    int CompteurTicks = 0;

    // Reads the TestRandom setting and starts the tick count again.
    void Activate();
    void LectureContinu_Click();
    void TimerLecture_Timer();
    // Override on (mode 1) at a set-point of 0 to 100 percent, or off (mode 0). False when
    // nothing was sent (a set-point out of range) or the exchange failed.
    bool EnvoieForcage(int mode, int consigne);
    // The set point the selected actuator was last sent with the override on; nothing when the
    // override was last switched off, or its last command did not go through.
    std::optional<int> OverrideSetPoint() const;

    // Runs at the end of each tick whose exchanges all went through; it sends nothing (the trend
    // chart and the data log take the values the tick read from here).
    std::function<void()> onTickRead;

  private:
    void sendRandomSetPoint();

    // The override as it was last sent, and to which actuator.
    struct SentOverride {
        int32_t device = 0;
        std::optional<int> setPoint;
    };

    Screen& screen_;
    FullRead& fullRead_;
    std::mt19937 random_;
    SentOverride sent_;
};

}  // namespace mx
