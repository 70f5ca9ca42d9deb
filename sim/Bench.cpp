#include "sim/Bench.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "protocol/Commands.h"
#include "sim/ActuatorCommands.h"
#include "sim/Bootloader.h"
#include "sim/Motion.h"
#include "sim/StateFile.h"

namespace mx::sim {

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Bench::Bench(std::vector<StoredDevice> devices, int64_t nowMs) {
    devices_.reserve(devices.size());
    for (StoredDevice& stored : devices) {
        indexes_.emplace(stored.uid, devices_.size());
        digests_.push_back(StoredDigest(stored));
        listed_.push_back(false);
        devices_.push_back(PowerOn(std::move(stored), nowMs));
    }
}

bool Bench::add(StoredDevice device, int64_t nowMs) {
    if (!indexes_.emplace(device.uid, devices_.size()).second) {
        return false;
    }
    // A digest no device has: the new device is a change, saved with the next state file.
    digests_.push_back(~StoredDigest(device));
    listed_.push_back(false);
    devices_.push_back(PowerOn(std::move(device), nowMs));
    noteChanges(devices_.back(), nowMs);
    return true;
}

Device* Bench::find(int32_t uid) {
    const auto found = indexes_.find(uid);
    return found == indexes_.end() ? nullptr : &devices_[found->second];
}

std::vector<int32_t> Bench::pluggedIds() const {
    std::vector<int32_t> ids;
    for (const Device& device : devices_) {
        if (device.plugged) {
            ids.push_back(device.uid);
        }
    }
    return ids;
}

bool Bench::isPlugged(int32_t uid) const {
    const auto found = indexes_.find(uid);
    return found != indexes_.end() && devices_[found->second].plugged;
}

std::optional<ByteArray> Bench::answer(Protocol protocol, Device& device, const uint8_t* data,
                                       size_t length, int64_t nowMs) {
    switch (protocol) {
        case Protocol::Krv:
            if (device.mode == RunMode::Application) {
                return AnswerFrame(device, data, length, nowMs);
            }
            return std::nullopt;
        case Protocol::Picboot:
            return AnswerBootLink(device, data, length);
    }
    return std::nullopt;
}

void Bench::bootLinkClosed(int32_t uid, int64_t nowMs) {
    Device* device = find(uid);
    if (device != nullptr && device->plugged) {
        BootLinkClosed(*device, nowMs);
        noteChanges(*device, nowMs);
    }
}

bool Bench::refuseBootloads(int32_t uid, int count) {
    Device* device = find(uid);
    if (device == nullptr) {
        return false;
    }
    device->boot.refusalsLeft = count;
    return true;
}

namespace {

// A frame that writes a byte of the internal or the external memory.
bool IsMemoryWrite(Protocol protocol, const uint8_t* data, size_t length) {
    return protocol == Protocol::Krv && length >= 2 &&
           (data[0] == CmdEcritEEprom || (data[0] == CmdEEpromEXT && data[1] == 1));
}

}  // namespace

std::optional<Delivery> Bench::exchange(Protocol protocol, int32_t uid, const uint8_t* data,
                                        size_t length, int64_t nowMs) {
    Device* device = find(uid);
    if (device == nullptr || !device->plugged) {
        return std::nullopt;
    }
    if (device->writesBeforeUnplug > 0 && IsMemoryWrite(protocol, data, length) &&
        --device->writesBeforeUnplug == 0) {
        setPlugged(uid, false, nowMs);
        return std::nullopt;
    }
    std::optional<ByteArray> reply = answer(protocol, *device, data, length, nowMs);
    noteChanges(*device, nowMs);
    if (!reply) {
        return std::nullopt;
    }
    return faults_.apply(std::move(*reply));
}

bool Bench::setPlugged(int32_t uid, bool plugged, int64_t nowMs) {
    Device* device = find(uid);
    if (device == nullptr) {
        return false;
    }
    if (device->plugged != plugged) {
        // Unplugging cuts the power: the firmware starts afresh when plugged back.
        UpdateMotion(*device, nowMs);
        StoredDevice stored = device->stored();
        stored.plugged = plugged;
        *device = PowerOn(std::move(stored), nowMs);
    }
    noteChanges(*device, nowMs);
    return true;
}

bool Bench::unplugAtWrite(int32_t uid, int count) {
    Device* device = find(uid);
    if (device == nullptr) {
        return false;
    }
    device->writesBeforeUnplug = count;
    return true;
}

bool Bench::refuseExits(int32_t uid, int count) {
    Device* device = find(uid);
    if (device == nullptr) {
        return false;
    }
    device->ram.exitsToRefuse = count;
    return true;
}

std::optional<std::string> Bench::dump(int32_t uid, int64_t nowMs) {
    Device* device = find(uid);
    if (device == nullptr) {
        return std::nullopt;
    }
    UpdateMotion(*device, nowMs);
    noteChanges(*device, nowMs);
    return FormatDevice(*device);
}

void Bench::settle(int64_t nowMs) {
    for (Device& device : devices_) {
        UpdateMotion(device, nowMs);
        noteChanges(device, nowMs);
    }
}

std::vector<StoredDevice> Bench::stored() const {
    return std::vector<StoredDevice>(devices_.begin(), devices_.end());
}

int64_t Bench::changesDueMs(int64_t quietMs, int64_t busyMs) const {
    return std::min(lastChangeMs_ + quietMs, firstChangeMs_ + busyMs);
}

std::vector<size_t> Bench::takeChanges() {
    for (const size_t index : changed_) {
        listed_[index] = false;
    }
    return std::exchange(changed_, {});
}

void Bench::noteChanges(const Device& device, int64_t nowMs) {
    const auto index = static_cast<size_t>(&device - devices_.data());
    const uint64_t digest = StoredDigest(device);
    if (digest == digests_[index]) {
        return;
    }
    if (changed_.empty()) {
        firstChangeMs_ = nowMs;
    }
    lastChangeMs_ = nowMs;
    if (!listed_[index]) {
        listed_[index] = true;
        changed_.push_back(index);
    }
    digests_[index] = digest;
}

}  // namespace mx::sim
