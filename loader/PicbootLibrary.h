#pragma once

#include <cstdint>
#include <string>

#include "loader/Bootloader.h"
#include "loader/LoaderTexts.h"
#include "platform/Services.h"
#include "protocol/PicbootApi.h"

namespace mx {

// The file handed to the loader: $PICBOOT_M_LIBRARY when set, else libPICBOOT_M.so in the
// running program's folder when it is there, else the bare name for the system's library path.
std::string PicbootLocation();

// The bootloader library PICBOOT_M, loaded by file name on first use. When the library or one
// of its seven functions is missing the user is told once, in `words`, and every call fails:
// opens give -1, requests a negative result, raw reads nothing.
class PicbootLibrary : public Bootloader {
  public:
    PicbootLibrary(Dialogs& dialogs, std::string title, Translate words = KeysAsTexts());
    ~PicbootLibrary() override;
    PicbootLibrary(const PicbootLibrary&) = delete;
    PicbootLibrary& operator=(const PicbootLibrary&) = delete;

    // True when the library and its functions were found; loads it on the first call.
    bool available();

    int32_t OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) override;
    void ClosePIC(int32_t handle) override;
    int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend, int32_t replyLimit,
                          int32_t retries) override;
    int16_t ReadPIC(int32_t handle, BootRequest& request, uint8_t* buffer) override;
    int16_t WritePIC(int32_t handle, BootRequest& request, uint8_t* buffer) override;
    void SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) override;
    int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t& count) override;

  private:
    bool load();
    void unload();

    Dialogs& dialogs_;
    std::string title_;
    Translate words_;
    bool tried_ = false;
    void* library_ = nullptr;
    boot::OpenPICFunction open_ = nullptr;
    boot::ClosePICFunction close_ = nullptr;
    boot::SendGetPacketFunction sendGetPacket_ = nullptr;
    boot::ReadPICFunction read_ = nullptr;
    boot::WritePICFunction write_ = nullptr;
    boot::SendRawDataFunction sendRaw_ = nullptr;
    boot::ReadRawDataFunction readRaw_ = nullptr;
};

}  // namespace mx
