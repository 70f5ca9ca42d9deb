#include "sim/Bootloader.h"

#include <algorithm>

#include "protocol/BootProtocol.h"
#include "protocol/MemoryMap.h"

namespace mx::sim {

namespace {

constexpr uint32_t kConfigBase = 0x300000;
constexpr uint32_t kEraseBlock = 64;

bool IsBootloadRequest(const uint8_t* data, size_t length) {
    return length >= 1 + boot::kBootloadGuard.size() &&
           data[0] == static_cast<uint8_t>(boot::kBootloadRequestCode) &&
           std::equal(boot::kBootloadGuard.begin(), boot::kBootloadGuard.end(),
                      data + boot::kGuardOffset);
}

std::optional<ByteArray> AnswerRequest(Device& device, const uint8_t* data, size_t length) {
    if (!IsBootloadRequest(data, length)) {
        return std::nullopt;
    }
    if (device.boot.refusalsLeft > 0) {
        --device.boot.refusalsLeft;
        const Identity& id = device.identity;
        return ByteArray{data[0],
                         id.major,
                         id.productCode,
                         static_cast<uint8_t>(id.minor % 10),
                         static_cast<uint8_t>(id.minor / 10),
                         kRequiredLoaderMajor,
                         kRequiredLoaderMinor,
                         0};
    }
    Pic18Chip& chip = device.chip;
    chip.eeprom[boot::kRunModeAddress] = boot::kStayInBootloader;
    chip.requestedMajor = length > boot::kVersionHighOffset ? data[boot::kVersionHighOffset] : 0;
    chip.requestedMinor = length > boot::kVersionLowOffset ? data[boot::kVersionLowOffset] : 0;
    device.mode = RunMode::Bootloader;
    device.boot.reflashed = false;
    return std::nullopt;
}

uint8_t ReadByte(const Pic18Chip& chip, uint32_t address) {
    if (address < FlashSize(chip.chipId)) {
        return FlashByte(chip, address);
    }
    if (address >= kConfigBase && address < kConfigBase + chip.config.size()) {
        return chip.config[address - kConfigBase];
    }
    if (address == boot::kChipIdAddress) {
        return static_cast<uint8_t>(chip.chipId & 0xFF);
    }
    if (address == boot::kChipIdAddress + 1) {
        return static_cast<uint8_t>(chip.chipId >> 8);
    }
    return 0xFF;
}

// The application's part of program memory: the bootloader never overwrites itself.
bool Writable(const Pic18Chip& chip, uint32_t address, uint32_t count) {
    return address >= kBootBlockEnd && address + count <= FlashSize(chip.chipId);
}

std::optional<ByteArray> AnswerBootloader(Device& device, const uint8_t* data, size_t length) {
    if (length < boot::kHeadLength) {
        return std::nullopt;
    }
    Pic18Chip& chip = device.chip;
    const uint8_t count = data[1];
    const uint32_t address = data[2] | data[3] << 8 | data[4] << 16;
    const uint8_t* payload = data + boot::kHeadLength;
    const size_t payloadLength = length - boot::kHeadLength;
    ByteArray reply(data, data + boot::kHeadLength);
    const bool writes = data[0] == boot::kWriteProgram || data[0] == boot::kWriteEeprom;
    if (writes && address == device.boot.faultyWrite && device.boot.writesToDrop > 0) {
        --device.boot.writesToDrop;
        return std::nullopt;
    }
    switch (data[0]) {
        case boot::kReadByte:
            if (address == device.boot.faultyRead && device.boot.readsToDrop > 0) {
                --device.boot.readsToDrop;
                return std::nullopt;
            }
            if (address == device.boot.faultyRead && device.boot.readsToShorten > 0) {
                --device.boot.readsToShorten;
                return reply;
            }
            [[fallthrough]];
        case boot::kReadProgram:
            for (uint32_t i = 0; i < count; ++i) {
                reply.push_back(ReadByte(chip, address + i));
            }
            return reply;
        case boot::kWriteProgram:
            if (payloadLength < count || !Writable(chip, address, count)) {
                return std::nullopt;
            }
            for (uint32_t i = 0; i < count; ++i) {
                // Programming only clears bits; erasing sets them again.
                chip.flash.set(address + i, chip.flash.at(address + i) & payload[i]);
            }
            device.boot.reflashed = true;
            return reply;
        case boot::kEraseProgram: {
            const uint32_t start = address - address % kEraseBlock;
            const uint32_t blocks = std::max<uint32_t>(count, 1);
            if (!Writable(chip, start, blocks * kEraseBlock)) {
                return std::nullopt;
            }
            chip.flash.erase(start, start + blocks * kEraseBlock);
            device.boot.reflashed = true;
            return reply;
        }
        case boot::kWriteEeprom:
            if (payloadLength < count) {
                return std::nullopt;
            }
            for (uint32_t i = 0; i < count; ++i) {
                // Addresses wrap at the size of data EEPROM: 0x7FFF is its top byte.
                chip.eeprom[(address + i) % chip.eeprom.size()] = payload[i];
            }
            return reply;
        case boot::kWriteConfig:
            if (payloadLength < 1 || address < kConfigBase ||
                address >= kConfigBase + chip.config.size()) {
                return std::nullopt;
            }
            chip.config[address - kConfigBase] = payload[0];
            return reply;
        default:
            return std::nullopt;
    }
}

void ReportRequestedVersion(Device& device) {
    const Pic18Chip& chip = device.chip;
    if (chip.requestedMajor == 0 && chip.requestedMinor == 0) {
        return;
    }
    device.identity.major = chip.requestedMajor;
    device.identity.minor = chip.requestedMinor;
    device.identity.digit = 0;
    device.internal.set(address::kVersionMajor, chip.requestedMajor);
    device.internal.set(address::kVersionMinor, chip.requestedMinor);
    device.internal.set(address::kVersionDigit, 0);
    if (device.kind == DeviceKind::Legacy &&
        chip.requestedMajor * 100 + chip.requestedMinor >= 270) {
        device.kind = DeviceKind::Current;  // the new firmware speaks the current protocol
    }
}

}  // namespace

std::optional<ByteArray> AnswerBootLink(Device& device, const uint8_t* data, size_t length) {
    if (device.mode == RunMode::Application) {
        return AnswerRequest(device, data, length);
    }
    return AnswerBootloader(device, data, length);
}

void BootLinkClosed(Device& device, int64_t nowMs) {
    if (device.mode != RunMode::Bootloader || !ApplicationRuns(device.chip)) {
        return;
    }
    if (device.boot.reflashed) {
        ReportRequestedVersion(device);
    }
    device = PowerOn(device.stored(), nowMs);
}

}  // namespace mx::sim
