#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/DeviceAccess.h"
#include "protocol/Bytes.h"

namespace mx::test {

// The device access of the bench with a record of every frame written, a log of every write and
// read in order, and a way to make the devices deaf to chosen frames (they never reach the
// bench, so nothing answers them).
class RecordingAccess : public DeviceAccess {
  public:
    explicit RecordingAccess(DeviceAccess& inner) : inner_(inner) {}

    int32_t deviceCount() override { return inner_.deviceCount(); }
    int32_t uniqueId(int32_t deviceNumber) override { return inner_.uniqueId(deviceNumber); }
    intptr_t open(int32_t uniqueId) override { return inner_.open(uniqueId); }
    bool write(intptr_t handle, const uint8_t* data, size_t length) override;
    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override;
    void cancel(intptr_t handle) override { inner_.cancel(handle); }
    void close(intptr_t handle) override { inner_.close(handle); }

    // Frames with the given command code, written since frame `from`.
    std::vector<ByteArray> framesOf(uint8_t code, size_t from = 0) const;

    std::vector<ByteArray> frames;  // every frame written, in order
    std::vector<std::string> log;   // "> " and the bytes written, "< " and the bytes read, in hex
    std::function<bool(const ByteArray& frame)> deafTo;  // frames that get no reply
    // Runs before each frame goes, with the number of frames written so far (this one counted).
    std::function<void(size_t frames)> beforeWrite;

  private:
    DeviceAccess& inner_;
};

}  // namespace mx::test
