#pragma once

#include <cstdint>

namespace mx {

// The valve opening in percent from the present position A and the high point B (motor counts):
// 100 - (B - A) / B x 100 taken to one decimal, held between 0.005 and 100 (0.005 when B is 0).
double PositionPercent(int32_t present, int32_t high);

// The share of the current limit that a motor current takes, in percent:
// 100 - (limit - current) / limit x 100 taken to one decimal, held between 0.0001 and 100.
double CurrentShare(double limit, double current);

// The motor current as the display shows it: held between 1 and 1000 mA.
int ShownMotorCurrent(int milliamps);

}  // namespace mx
