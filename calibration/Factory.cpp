#include "calibration/Factory.h"

#include <limits>

#include "calibration/Numbers.h"

namespace mx {

namespace {

constexpr long kWordMax = 65535;

}  // namespace

std::optional<long> StoredWord(double value, double scale) {
    const long word = RoundHalfEven(value * scale);
    if (word < 0 || word > kWordMax) {
        return std::nullopt;
    }
    return word;
}

std::optional<int32_t> SerialNumber(double value) {
    const long whole = RoundHalfEven(value);
    if (whole < std::numeric_limits<int32_t>::min() ||
        whole > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(whole);
}

}  // namespace mx
