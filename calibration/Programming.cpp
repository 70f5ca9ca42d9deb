#include "calibration/Programming.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "calibration/Numbers.h"

namespace mx {

namespace {

constexpr double kSetPointMax = 100;

}  // namespace

std::optional<double> ValueOf(Screen& screen, const form::Control& box) {
    const char separator = screen.services.locale.decimalSeparator();
    if (!IsNumeric(box.text(), separator)) {
        return std::nullopt;
    }
    return ToNumber(box.text(), separator);
}

std::optional<long> MaxCurrentCounts(double milliamps) {
    const long whole = RoundHalfEven(milliamps);
    if (whole < std::numeric_limits<int16_t>::min() ||
        whole > std::numeric_limits<int16_t>::max()) {
        return std::nullopt;
    }
    return RoundHalfEven(static_cast<double>(whole) / kMilliampsPerCount);
}

int SetPointPercent(double value) {
    return static_cast<int>(RoundHalfEven(std::clamp(value, 0.0, kSetPointMax)));
}

}  // namespace mx
