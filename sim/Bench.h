#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/Device.h"
#include "sim/Faults.h"
#include "sim/Protocol.h"

namespace mx::sim {

// Milliseconds of a monotonic clock; the bench's motion follows it.
int64_t SteadyNowMs();

// The simulated bench: the attached devices, the faults injected into their replies, and which
// devices changed what survives a restart since the state file was last written.
class Bench {
  public:
    Bench(std::vector<StoredDevice> devices, int64_t nowMs);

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

    // Plugs a new device in, as it left the factory (see FactoryMx33); false when a device of
    // that id is on the bench already.
    bool add(StoredDevice device, int64_t nowMs);
    // Plugs a device in or out; false when there is no such device.
    bool setPlugged(int32_t uid, bool plugged, int64_t nowMs);
    // Device `uid` is unplugged as the `count`th next write to its memories arrives: that write
    // is neither carried out nor answered.
    bool unplugAtWrite(int32_t uid, int count);
    // The next `count` leave-calibration commands to `uid` are answered 0.
    bool refuseExits(int32_t uid, int count);
    // The device block of the state file, its position brought up to `nowMs`.
    std::optional<std::string> dump(int32_t uid, int64_t nowMs);

    // Brings every position up to `nowMs` and saves what changed, e.g. before shutting down.
    void settle(int64_t nowMs);

    Faults& faults() { return faults_; }

    std::vector<StoredDevice> stored() const;

    // Whether a stored part changed since the last takeChanges.
    bool hasChanges() const { return !changed_.empty(); }
    // When the changes should be written: `quietMs` after the last one, but no later than
    // `busyMs` after the first, so that a bench kept busy is still written that often.
    int64_t changesDueMs(int64_t quietMs, int64_t busyMs) const;
    // The indexes (in devices()) of the devices that changed, each once; forgets them.
    std::vector<size_t> takeChanges();

  private:
    std::optional<ByteArray> answer(Protocol protocol, Device& device, const uint8_t* data,
                                    size_t length, int64_t nowMs);
    void noteChanges(const Device& device, int64_t nowMs);

    std::vector<Device> devices_;
    std::unordered_map<int32_t, size_t> indexes_;  // of devices_, by unique id
    std::vector<uint64_t> digests_;                // StoredDigest when last taken
    std::vector<size_t> changed_;
    std::vector<bool> listed_;  // in changed_
    int64_t firstChangeMs_ = 0;
    int64_t lastChangeMs_ = 0;
    Faults faults_;
};

}  // namespace mx::sim
