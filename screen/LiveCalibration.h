#pragma once

#include "screen/Calibration.h"
#include "screen/FullRead.h"
#include "screen/Screen.h"

namespace mx {

// The live values of the Set Range tab while the actuator is in calibration mode: the present
// position in motor counts and in percent, and the motor current, read once a second (the
// monitoring's period) on a timer of their own, so that the technician sees where the motor is
// before recording a point. A tick makes the exchanges of a monitoring tick (the position, the
// high point, the live measures).
//
// It reads only between the window's operations: a tick never comes while any handling of the
// window runs (not even while a step's box is open), and one waiting gives way to the user's next
// action. After each action the timer runs if the actuator is in calibration mode and the last
// exchange went through. A tick whose exchange fails stops it, after the one box of that exchange
// (and a motor left running is told to stop); the values then read "--" until a later operation
// goes through.
class LiveCalibration {
  public:
    // Follows `calibration`, and reads the position through `fullRead`.
    LiveCalibration(Screen& screen, Calibration& calibration, FullRead& fullRead);

    void Tick();
    // Runs after each action of the user: the timer follows the calibration mode.
    void Follow();

  private:
    bool calibrating();
    void stop();
    void showUnknown();

    Screen& screen_;
    Calibration& calibration_;
    FullRead& fullRead_;
};

}  // namespace mx
