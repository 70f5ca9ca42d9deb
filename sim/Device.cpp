#include "sim/Device.h"

#include <cstring>
#include <utility>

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

Device PowerOn(StoredDevice stored, int64_t nowMs) {
    Device device;
    static_cast<StoredDevice&>(device) = std::move(stored);
    device.mode = ApplicationRuns(device.chip) ? RunMode::Application : RunMode::Bootloader;
    device.ram.motion.updatedMs = nowMs;
    for (int j = 0; j < 10; ++j) {
        device.ram.cpuCounters[j] =
            device.external.s32(address::CpuCounter(j) - address::kExternalBase);
    }
    return device;
}

namespace {

// FNV-1a over 64-bit words with a shift mixed in. Every step is a bijection of the state, so a
// change of any one word always changes the result; several changes at once could meet the
// same value with a chance of about one in 2^64.
class Digest {
  public:
    void add(uint64_t word) {
        value_ = (value_ ^ word) * 0x100000001B3ULL;
        value_ ^= value_ >> 29;
    }
    void add(const uint8_t* bytes, size_t count) {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            add(word);
        }
        for (; i < count; ++i) {
            add(bytes[i]);
        }
    }
    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace

uint64_t StoredDigest(const StoredDevice& device) {
    Digest digest;
    const Identity& id = device.identity;
    digest.add(static_cast<uint64_t>(static_cast<uint32_t>(device.uid)) |
               static_cast<uint64_t>(device.kind) << 32 | uint64_t{device.plugged} << 40);
    digest.add(uint64_t{id.major} | uint64_t{id.productCode} << 8 | uint64_t{id.minor} << 16 |
               uint64_t{id.digit} << 24 | uint64_t{device.chip.requestedMajor} << 32 |
               uint64_t{device.chip.requestedMinor} << 40 | uint64_t{device.chip.chipId} << 48);
    digest.add(device.internal.bytes.data(), device.internal.bytes.size());
    digest.add(device.external.bytes.data(), device.external.bytes.size());
    digest.add(device.chip.config.data(), device.chip.config.size());
    digest.add(device.chip.eeprom.data(), device.chip.eeprom.size());
    digest.add(device.chip.flash.revision());
    return digest.value();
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
