#include "device/Live.h"

#include <algorithm>

#include "platform/Numbers.h"

namespace mx {

namespace {

// The value taken to the decimals of a pattern, as it is shown.
double RoundedTo(double value, const char* pattern) {
    return ToNumber(FormatNumber(value, pattern, '.'), '.');
}

}  // namespace

double PositionPercent(int32_t present, int32_t high) {
    const double a = present;
    const double b = high;
    double position = 0;
    if (b != 0) {
        position = 100 - RoundedTo((b - a) / b * 100, "0.0");
    }
    return std::clamp(position, 0.005, 100.0);
}

double CurrentShare(double limit, double current) {
    return std::clamp(RoundedTo(100 - ((limit - current) / limit * 100), "0.0"), 0.0001, 100.0);
}

int ShownMotorCurrent(int milliamps) {
    return std::clamp(milliamps, 1, 1000);
}

}  // namespace mx
