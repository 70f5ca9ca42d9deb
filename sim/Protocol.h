#pragma once

namespace mx::sim {

// The languages spoken on a device connection. Krv: the actuator frames of the USB access
// library (libKRVINTFC.so), answered by the application firmware.
enum class Protocol { Krv };

}  // namespace mx::sim
