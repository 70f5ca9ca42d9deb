#pragma once

#include <cstdint>

#include "loader/Bootloader.h"

namespace mx {

// Passes every call on to `library` and writes each bootloader request sent and each reply read
// to the frame trace, under the device's connection id. A request through ReadPIC or WritePIC is
// traced as the bootloader receives it: its five-byte head (command, length, address low, high,
// upper), then for WritePIC its data bytes; a reply as the bytes the call hands back, or "-"
// when it brought none. WritePIC hands no reply back: only its failure is traced, as "-".
class TracingBootloader : public Bootloader {
  public:
    TracingBootloader(Bootloader& library, int32_t device) : library_(library), device_(device) {}

    int32_t OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) override;
    void ClosePIC(int32_t handle) override;
    int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend, int32_t replyLimit,
                          int32_t retries) override;
    int16_t ReadPIC(int32_t handle, BootRequest& request, uint8_t* buffer) override;
    int16_t WritePIC(int32_t handle, BootRequest& request, uint8_t* buffer) override;
    void SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) override;
    int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t& count) override;

  private:
    void sent(const BootRequest& request, const uint8_t* data);
    void received(const uint8_t* bytes, int count);

    Bootloader& library_;
    int32_t device_;
};

}  // namespace mx
