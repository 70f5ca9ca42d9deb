#pragma once

#include <cstdint>
#include <optional>

namespace mx {

// Supply thresholds are stored in counts of 1/910 V.
constexpr double kCountsPerVolt = 910;

// The stored 16-bit word for a threshold in volts or a delay in seconds (`scale` counts per
// unit), nearest whole number; nothing when it falls outside 0..65535.
std::optional<long> StoredWord(double value, double scale);

// A typed serial number as a signed 32-bit number, nearest whole number; nothing outside.
std::optional<int32_t> SerialNumber(double value);

}  // namespace mx
