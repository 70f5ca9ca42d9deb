#include "device/Live.h"

#include <algorithm>

#include "platform/Numbers.h"

namespace mx {

namespace {

// The value taken to the decimals of a pattern, as it is shown.
double RoundedTo(double value, const char* pattern) {
    return ToNumber(FormatNumber(value, pattern, '.'), '.');
}

// The opening as computed, 0 when B is 0.
double Opening(int32_t present, int32_t high) {
    const double a = present;
    const double b = high;
    return b != 0 ? 100 - RoundedTo((b - a) / b * 100, "0.0") : 0;
}

}  // namespace

double PositionPercent(int32_t present, int32_t high) {
    return std::clamp(Opening(present, high), 0.005, 100.0);
}

double ShownOpening(int32_t present, int32_t high) {
    const double opening = Opening(present, high);
    return OutsideTravel(opening) ? opening : PositionPercent(present, high);
}

bool OutsideTravel(double opening) {
    return opening < 0 || opening > 100;
}

double CurrentShare(double limit, double current) {
    return std::clamp(RoundedTo(100 - ((limit - current) / limit * 100), "0.0"), 0.0001, 100.0);
}

int ShownMotorCurrent(int milliamps) {
    return std::clamp(milliamps, 1, 1000);
}

}  // namespace mx
