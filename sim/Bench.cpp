#include "sim/Bench.h"

#include <chrono>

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

Bench::Bench(const std::vector<StoredDevice>& devices, int64_t nowMs) : saved_(devices) {
    for (const StoredDevice& stored : devices) {
        devices_.push_back(PowerOn(stored, nowMs));
    }
}

Device* Bench::find(int32_t uid) {
    for (Device& device : devices_) {
        if (device.uid == uid) {
            return &device;
        }
    }
    return nullptr;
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
    for (const Device& device : devices_) {
        if (device.uid == uid) {
            return device.plugged;
        }
    }
    return false;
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
        saveIfChanged();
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

std::optional<Delivery> Bench::exchange(Protocol protocol, int32_t uid, const uint8_t* data,
                                        size_t length, int64_t nowMs) {
    Device* device = find(uid);
    if (device == nullptr || !device->plugged) {
        return std::nullopt;
    }
    std::optional<ByteArray> reply = answer(protocol, *device, data, length, nowMs);
    saveIfChanged();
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
        *device = PowerOn(stored, nowMs);
    }
    saveIfChanged();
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
    saveIfChanged();
    return FormatDevice(*device);
}

void Bench::settle(int64_t nowMs) {
    for (Device& device : devices_) {
        UpdateMotion(device, nowMs);
    }
    saveIfChanged();
}

std::vector<StoredDevice> Bench::stored() const {
    return std::vector<StoredDevice>(devices_.begin(), devices_.end());
}

void Bench::saveIfChanged() {
    std::vector<StoredDevice> now = stored();
    if (now == saved_) {
        return;
    }
    saved_ = std::move(now);
    if (saver_) {
        saver_(saved_);
    }
}

}  // namespace mx::sim
