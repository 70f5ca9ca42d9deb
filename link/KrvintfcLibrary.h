#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/DeviceAccess.h"
#include "platform/Services.h"
#include "protocol/KrvintfcApi.h"

namespace mx {

// The program's own bounds of the waits on a device handle. A read is bounded by the handle's
// own time-out when it has one; these apply to a handle that has none.
struct HandleTimeouts {
    int replyMs = 500;  // for the first byte of a reply
    int gapMs = 50;     // between two parts of one reply
    int writeMs = 500;  // for the device to accept a frame
};

// The file handed to the loader: $KRVINTFC_LIBRARY when set, else libKRVINTFC.so (KRVINTFC.dll on
// Windows) in the running program's folder when it is there, else the bare name for the system's
// library path.
std::string KrvintfcLocation();

// The maker's USB access library, loaded by file name on first use. Its handles are file
// descriptors, on Windows handles for ReadFile and WriteFile. A read ends by the handle's own
// time-out (a socket's SO_RCVTIMEO, a terminal's VTIME; on Windows the handle's communication
// time-outs); only a handle without one is bounded by the program's own wait, so that a library
// without a time-out cannot hang the program (on Windows a communication handle without
// time-outs is given the program's bounds). When the library or one of its functions is
// missing the user is told once, the device count is 0 and every open fails.
class KrvintfcLibrary : public DeviceAccess {
  public:
    explicit KrvintfcLibrary(Dialogs& dialogs, HandleTimeouts timeouts = {});
    ~KrvintfcLibrary() override;
    KrvintfcLibrary(const KrvintfcLibrary&) = delete;
    KrvintfcLibrary& operator=(const KrvintfcLibrary&) = delete;

    int32_t deviceCount() override;
    int32_t uniqueId(int32_t deviceNumber) override;
    intptr_t open(int32_t uniqueId) override;
    bool write(intptr_t handle, const uint8_t* data, size_t length) override;
    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override;
    void cancel(intptr_t handle) override;
    void close(intptr_t handle) override;

    // True when the library and its three functions were found; loads it on the first call.
    bool available();

  private:
    bool load();
    void reportFailure(const std::string& reason);

    Dialogs& dialogs_;
    HandleTimeouts timeouts_;
    bool tried_ = false;
    void* library_ = nullptr;
    krv::GetDeviceCountFunction count_ = nullptr;
    krv::GetDeviceUniqueIDFunction uniqueId_ = nullptr;
    krv::OpenDeviceFunction open_ = nullptr;
};

}  // namespace mx
