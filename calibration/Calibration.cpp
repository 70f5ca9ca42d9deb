#include "calibration/Calibration.h"

#include <algorithm>

#include "calibration/Numbers.h"

namespace mx {

namespace {

constexpr int kLowSignal = 4;
constexpr int kHighSignal = 20;
constexpr double kSignalSpan = kHighSignal - kLowSignal;

}  // namespace

std::optional<int> TurnsToTops(double turns) {
    const double tops = turns * kTopsPerTurn;
    if (tops < 0 || tops >= kTopsLimit) {
        return std::nullopt;
    }
    return static_cast<int>(RoundHalfEven(tops));
}

int SignalMilliamps(double low, double high, double value) {
    const double slope = high == low ? kSignalSpan : kSignalSpan / (high - low);
    const double offset = kLowSignal - low * slope;
    const long signal = RoundHalfEven(value * slope + offset);
    return static_cast<int>(std::clamp<long>(signal, kLowSignal, kHighSignal));
}

}  // namespace mx
