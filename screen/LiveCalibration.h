#pragma once

#include "screen/Screen.h"

namespace mx {

// The live values of the Set Range tab while the actuator is in calibration mode: the present
// position in motor counts and in percent, and the motor current, read once a second (the
// monitoring's period) on a timer of their own, so that the technician sees where the motor is
// before recording a point. A tick makes the exchanges of a monitoring tick (the position, the
// high point, the live measures).
//
// It reads only between the window's operations: every click and key handler of the window stops
// its timer for as long as it runs, so that no tick comes in the middle of a calibration step or
// of any other exchange, not even while a step's box is open. When the outermost handler returns,
// the timer runs again if the actuator is in calibration mode and the last exchange went through.
// A tick whose exchange fails stops it, after the one box of that exchange; the values then read
// "--" until a later operation goes through.
class LiveCalibration {
  public:
    explicit LiveCalibration(Screen& screen);

    void Tick();
    // A handler of the window runs: no tick until it and the handlers it runs have returned.
    bool operationRunning() const { return operations_ > 0; }

  private:
    void guardHandlers();
    void operationStarted();
    void operationEnded();
    bool calibrating();
    void stop();
    void showUnknown();

    Screen& screen_;
    int operations_ = 0;
};

}  // namespace mx
