#pragma once

// The C functions of the actuator USB access library KRVINTFC. The configuration program
// resolves them at run time; our own library over the simulator defines them.

#include <cstdint>

extern "C" {
int32_t USB_GetDeviceCount(void);
// deviceNumber is 0-based.
int32_t USB_GetDeviceUniqueID(int32_t deviceNumber);
// A handle for reading and writing, or -1.
intptr_t USB_OpenDevice(int32_t uniqueId);
}

namespace mx::krv {
using GetDeviceCountFunction = decltype(&::USB_GetDeviceCount);
using GetDeviceUniqueIDFunction = decltype(&::USB_GetDeviceUniqueID);
using OpenDeviceFunction = decltype(&::USB_OpenDevice);
}  // namespace mx::krv
