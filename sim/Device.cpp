#include "sim/Device.h"

#include "protocol/MemoryMap.h"

namespace mx::sim {

int32_t Eeprom::s32(int address) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at(address + i);
    }
    return static_cast<int32_t>(value);
}

void Eeprom::setS32(int address, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        set(address + i, static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void Eeprom::setS16(int address, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    set(address, static_cast<uint8_t>(bits & 0xFF));
    set(address + 1, static_cast<uint8_t>(bits >> 8));
}

Device PowerOn(const StoredDevice& stored, int64_t nowMs) {
    Device device;
    static_cast<StoredDevice&>(device) = stored;
    device.mode = ApplicationRuns(stored.chip) ? RunMode::Application : RunMode::Bootloader;
    device.ram.motion.updatedMs = nowMs;
    for (int j = 0; j < 10; ++j) {
        device.ram.cpuCounters[j] =
            stored.external.s32(address::CpuCounter(j) - address::kExternalBase);
    }
    return device;
}

const char* KindName(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Current:
            return "current";
        case DeviceKind::Legacy:
            return "legacy";
        case DeviceKind::OtherProduct:
            return "other";
    }
    return "current";
}

}  // namespace mx::sim
