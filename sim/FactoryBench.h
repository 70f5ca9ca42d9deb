#pragma once

#include <vector>

#include "sim/Device.h"

namespace mx::sim {

// Unique ids of the default bench.
constexpr int32_t kCurrentMx33Id = 33001;
constexpr int32_t kLegacyMx33Id = 32907;
constexpr int32_t kOtherProductId = 19005;

// The identity of an MX33 with firmware 2.70 (major, product code, minor, digit).
constexpr Identity kCurrentMx33Identity = {2, 23, 70, 0};

// An MX33 as it leaves the factory: firmware `identity`, serial number `serial`.
StoredDevice FactoryMx33(int32_t uid, DeviceKind kind, Identity identity, int32_t serial);

// The bench used when there is no state file yet: an MX33 with firmware 2.70, an MX33 with
// firmware 2.65 (legacy identity only) and an e-Rec 33 (product code 19, firmware 1.05).
std::vector<StoredDevice> FactoryBench();

// The chip of a device of that kind as it leaves the factory: MX33 actuators carry a
// PIC18F67K22, the other product a PIC18F46K22.
Pic18Chip FactoryChipOf(DeviceKind kind);

}  // namespace mx::sim
