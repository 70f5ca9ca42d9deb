#pragma once

#include <optional>

#include "protocol/MemoryMap.h"

namespace mx {

// Tops are the actuator's unit of travel.
constexpr int kTopsPerTurn = address::kTopsPerTurn;
// Travel in tops must stay below this to be sent.
constexpr double kTopsLimit = 65535;

// The tops sent for a number of turns, halves to even; nothing when the travel is negative or,
// once rounded, reaches the limit.
std::optional<int> TurnsToTops(double turns);

// The signal in whole mA, 4 to 20, that a process value stands for on the line through
// (low, 4 mA) and (high, 20 mA); a line of slope 16 per unit when both ends are equal.
int SignalMilliamps(double low, double high, double value);

// The override set point sent for a typed value: whole percent, brought into 0..100.
int SetPointPercent(double value);

}  // namespace mx
