#pragma once

#include <cstddef>
#include <cstdint>

#include "link/KrvintfcLibrary.h"

namespace mx {

// What the system does with a device handle of the USB access library: on POSIX a file
// descriptor (read, write, poll), on Windows a handle (ReadFile, WriteFile and the handle's own
// time-outs, GetCommTimeouts and SetCommTimeouts). Each waits no longer than the handle's own
// time-out, or the program's bounds in `timeouts` for a handle that has none; none busy-waits.

// The handle the library opened, made ready for the exchanges; -1 when it is not one.
intptr_t AdoptDeviceHandle(intptr_t handle, const HandleTimeouts& timeouts);
// True when the whole buffer was accepted.
bool WriteDeviceHandle(intptr_t handle, const uint8_t* data, size_t length,
                       const HandleTimeouts& timeouts);
// The number of bytes delivered before the time-out; 0 means no reply.
size_t ReadDeviceHandle(intptr_t handle, uint8_t* buffer, size_t length,
                        const HandleTimeouts& timeouts);
// Discards the input that is pending on the handle, without waiting.
void DiscardDeviceInput(intptr_t handle);
void CloseDeviceHandle(intptr_t handle);

}  // namespace mx
