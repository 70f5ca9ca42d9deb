#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/Device.h"
#include "sim/Faults.h"
#include "sim/Protocol.h"

namespace mx::sim {

// Milliseconds of a monotonic clock; the bench's motion follows it.
int64_t SteadyNowMs();

// The simulated bench: the attached devices, the faults injected into their replies, and the
// hook that stores the bench whenever something that survives a restart has changed.
class Bench {
  public:
    Bench(const std::vector<StoredDevice>& devices, int64_t nowMs);

    // Called with the stored part of every device after each change of it.
    using Saver = std::function<void(const std::vector<StoredDevice>&)>;
    void setSaver(Saver saver) { saver_ = std::move(saver); }

    Device* find(int32_t uid);
    const std::vector<Device>& devices() const { return devices_; }
    std::vector<int32_t> pluggedIds() const;
    bool isPlugged(int32_t uid) const;

    // The reply to `data` written to device `uid` over `protocol`, faults applied; nothing when
    // the device stays silent (unknown, unplugged, bad frame) or the reply is dropped.
    std::optional<Delivery> exchange(Protocol protocol, int32_t uid, const uint8_t* data,
                                     size_t length, int64_t nowMs);

    // The last bootloader link to device `uid` has closed (see Bootloader.h).
    void bootLinkClosed(int32_t uid, int64_t nowMs);
    // The next `count` bootload requests to `uid` are refused.
    bool refuseBootloads(int32_t uid, int count);

    // Plugs a device in or out; false when there is no such device.
    bool setPlugged(int32_t uid, bool plugged, int64_t nowMs);
    // The next `count` leave-calibration commands to `uid` are answered 0.
    bool refuseExits(int32_t uid, int count);
    // The device block of the state file, its position brought up to `nowMs`.
    std::optional<std::string> dump(int32_t uid, int64_t nowMs);

    // Brings every position up to `nowMs` and saves what changed, e.g. before shutting down.
    void settle(int64_t nowMs);

    Faults& faults() { return faults_; }

    std::vector<StoredDevice> stored() const;

  private:
    std::optional<ByteArray> answer(Protocol protocol, Device& device, const uint8_t* data,
                                    size_t length, int64_t nowMs);
    void saveIfChanged();

    std::vector<Device> devices_;
    std::vector<StoredDevice> saved_;
    Faults faults_;
    Saver saver_;
};

}  // namespace mx::sim
