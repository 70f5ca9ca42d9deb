#pragma once

#include <cstddef>
#include <cstdint>

namespace mx {

// What an exchange needs from the actuator USB access library and the handles it opens.
class DeviceAccess {
  public:
    virtual ~DeviceAccess() = default;
    virtual int32_t deviceCount() = 0;
    virtual int32_t uniqueId(int32_t deviceNumber) = 0;
    // A handle for writing or reading, or -1 on failure.
    virtual intptr_t open(int32_t uniqueId) = 0;
    // True when the whole buffer was accepted.
    virtual bool write(intptr_t handle, const uint8_t* data, size_t length) = 0;
    // The number of bytes delivered before the handle's time-out; 0 means no reply.
    virtual size_t read(intptr_t handle, uint8_t* buffer, size_t length) = 0;
    // Abandons input that is still pending on the handle.
    virtual void cancel(intptr_t handle) = 0;
    virtual void close(intptr_t handle) = 0;
};

}  // namespace mx
