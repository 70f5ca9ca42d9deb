#pragma once

#include <optional>
#include <string>

#include "device/Screen.h"

namespace mx {

// One count of the stored maximum current is 100/53 mA.
constexpr double kMilliampsPerCount = 1.8867924528301887;
constexpr int kMaxSeconds = 3600;

// The number in a box, read with the user's decimal separator; nothing when it is not a number.
std::optional<double> ValueOf(Screen& screen, const form::Control& box);

// The stored count for a maximum current typed in mA: whole mA, divided by 100/53 mA, halves
// to even. Nothing when the whole mA do not fit a signed 16-bit number.
std::optional<long> MaxCurrentCounts(double milliamps);

// The override set point sent for a typed value: whole percent, brought into 0..100.
int SetPointPercent(double value);

}  // namespace mx
