#pragma once

#include <cstdint>

namespace mx {

// The valve opening in percent from the present position A and the high point B (motor counts):
// 100 - (B - A) / B x 100 taken to one decimal, held between 0.005 and 100 (0.005 when B is 0).
double PositionPercent(int32_t present, int32_t high);

// The opening as the window shows it: PositionPercent, except beyond the calibrated end points,
// where it is the opening as computed, below 0 or above 100, so that it shows as such.
double ShownOpening(int32_t present, int32_t high);
// True when the opening shown lies outside 0 to 100 %.
bool OutsideTravel(double opening);

// The share of the current limit that a motor current takes, in percent:
// 100 - (limit - current) / limit x 100 taken to one decimal, held between 0.0001 and 100.
double CurrentShare(double limit, double current);

// The motor current as the display shows it: held between 1 and 1000 mA.
int ShownMotorCurrent(int milliamps);

}  // namespace mx
