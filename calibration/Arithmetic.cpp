#include "calibration/Arithmetic.h"

#include <algorithm>

#include "platform/Numbers.h"

namespace mx {

namespace {
constexpr int kLowSignal = 4;
constexpr int kHighSignal = 20;
constexpr double kSignalSpan = kHighSignal - kLowSignal;
constexpr double kSetPointMax = 100;
}  // namespace

std::optional<int> TurnsToTops(double turns) {
    const double tops = turns * kTopsPerTurn;
    if (tops < 0) {
        return std::nullopt;
    }
    // The rounded value is the one sent, so it is the one held against the limit.
    const int64_t rounded = RoundHalfEven(tops);
    if (rounded >= kTopsLimit) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

int SignalMilliamps(double low, double high, double value) {
    const double slope = high == low ? kSignalSpan : kSignalSpan / (high - low);
    const double offset = kLowSignal - low * slope;
    const int64_t signal = RoundHalfEven(value * slope + offset);
    return static_cast<int>(std::clamp<int64_t>(signal, kLowSignal, kHighSignal));
}

int SetPointPercent(double value) {
    return static_cast<int>(RoundHalfEven(std::clamp(value, 0.0, kSetPointMax)));
}

}  // namespace mx
