#pragma once

#include <cstdint>

#include "protocol/BootProtocol.h"

namespace mx {

// The seven calls of the bootloader library, as the loader uses them.
class Bootloader {
  public:
    virtual ~Bootloader() = default;
    // A handle; below 1 is a failure.
    virtual int32_t OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) = 0;
    virtual void ClosePIC(int32_t handle) = 0;
    // Negative is a failure; on success the reply is in `buffer`.
    virtual int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend,
                                  int32_t replyLimit, int32_t retries) = 0;
    // Below 1 is a failure; the data bytes are in `buffer`.
    virtual int16_t ReadPIC(int32_t handle, BootRequest& request, uint8_t* buffer) = 0;
    // Negative is a failure.
    virtual int16_t WritePIC(int32_t handle, BootRequest& request, uint8_t* buffer) = 0;
    virtual void SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) = 0;
    // The number of bytes received; `count` holds the most wanted on entry.
    virtual int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t& count) = 0;
};

}  // namespace mx
