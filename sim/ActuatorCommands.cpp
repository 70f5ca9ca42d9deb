#include "sim/ActuatorCommands.h"

#include <algorithm>
#include <cmath>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"
#include "sim/Motion.h"

namespace mx::sim {

namespace {

constexpr int kMeasuresLength = 28;

// The reply data of `code`, zero-filled to its length, with the CRC appended.
class Reply {
  public:
    explicit Reply(CommandCode code) : bytes_(ReplyLength(code), 0) { bytes_[0] = code; }
    Reply& at(size_t offset, uint8_t value) {
        bytes_.at(offset) = value;
        return *this;
    }
    ByteArray withCrc() const {
        ByteArray reply = bytes_;
        const uint16_t crc = CalculCrc(reply, reply.size());
        reply.push_back(static_cast<uint8_t>(crc & 0xFF));
        reply.push_back(static_cast<uint8_t>(crc >> 8));
        return reply;
    }

  private:
    ByteArray bytes_;
};

void PutWord(ByteArray& block, int offset, int value) {
    const auto word = static_cast<uint16_t>(value);
    block[offset] = static_cast<uint8_t>(word & 0xFF);
    block[offset + 1] = static_cast<uint8_t>(word >> 8);
}

ByteArray IdentityData(const Device& device) {
    const Identity& id = device.identity;
    return {CmdIdentite, id.major, id.productCode, id.minor, id.digit};
}

void BumpCpuCounter(Device& device, int j) {
    int32_t& counter = device.ram.cpuCounters[j];
    if (counter < INT32_MAX) {
        ++counter;
    }
    device.external.setS32(address::CpuCounter(j) - address::kExternalBase, counter);
}

void ReloadCpuCounters(Device& device) {
    for (int j = 0; j < 10; ++j) {
        device.ram.cpuCounters[j] =
            device.external.s32(address::CpuCounter(j) - address::kExternalBase);
    }
}

// The present position becomes the point standing for `milliamps`; the travel is rescaled so
// that 0 stays the 4 mA point and the high point the 20 mA point.
void RecordLowPoint(Device& device, int milliamps) {
    if (milliamps < 4 || milliamps >= 20) {
        return;
    }
    const double present = device.internal.s32(address::kPresentPosition);
    const double high = device.internal.s32(address::kHighPoint);
    const double countsPerMa = (high - present) / (20 - milliamps);
    const auto at4 = std::llround(present - (milliamps - 4) * countsPerMa);
    device.internal.setS32(address::kPresentPosition, static_cast<int32_t>(present - at4));
    device.internal.setS32(address::kHighPoint, static_cast<int32_t>(high - at4));
}

void RecordHighPoint(Device& device, int milliamps) {
    if (milliamps <= 4 || milliamps > 20) {
        return;
    }
    const double present = device.internal.s32(address::kPresentPosition);
    device.internal.setS32(address::kHighPoint,
                           static_cast<int32_t>(std::llround(present * 16 / (milliamps - 4))));
}

std::optional<ByteArray> Calibration(Device& device, const uint8_t* frame, int64_t nowMs) {
    ActuatorRam& ram = device.ram;
    if (frame[1] == 1) {
        ram.calibrating = true;
        return Reply(CmdModeEtalonnage).at(0, 1).withCrc();
    }
    if (ram.exitsToRefuse > 0) {
        --ram.exitsToRefuse;
        return Reply(CmdModeEtalonnage).at(0, 0).withCrc();
    }
    RunMotor(device, Drive::Stopped, nowMs);
    ram.calibrating = false;
    return Reply(CmdModeEtalonnage).at(0, 1).withCrc();
}

std::optional<ByteArray> CalibrationStep(Device& device, CommandCode code, const uint8_t* frame,
                                         int64_t nowMs) {
    if (device.ram.calibrating) {
        switch (code) {
            case CmdPointHaut:
                RecordHighPoint(device, frame[1]);
                break;
            case CmdPointBas:
                RecordLowPoint(device, frame[1]);
                break;
            case CmdMoteur:
                RunMotor(device,
                         frame[1] == 1   ? Drive::Plus
                         : frame[1] == 2 ? Drive::Minus
                                         : Drive::Stopped,
                         nowMs);
                break;
            case CmdCourse:
                // Static calibration: the high point lies the given number of tops away.
                device.internal.setS32(address::kHighPoint,
                                       ((frame[3] << 8) | frame[4]) * kCountsPerTop);
                break;
            default:
                break;
        }
    }
    return Reply(code).withCrc();
}

std::optional<ByteArray> ExternalMemory(Device& device, const uint8_t* frame) {
    const int offset = frame[2];
    if (frame[1] == 1) {
        device.external.set(offset, frame[3]);
    }
    if (frame[4] == 1) {
        ReloadCpuCounters(device);
    }
    return Reply(CmdEEpromEXT).at(1, device.external.at(offset)).withCrc();
}

std::optional<ByteArray> Override(Device& device, const uint8_t* frame, int64_t nowMs) {
    if (frame[1] == 1) {
        DriveToSetPoint(device, frame[2] | (frame[3] << 8), nowMs);
    } else if (device.ram.motion.drive == Drive::Override) {
        RunMotor(device, Drive::Stopped, nowMs);
    }
    return Reply(CmdForcage).at(1, frame[1]).at(2, frame[2]).withCrc();
}

std::optional<ByteArray> Measures(Device& device, int64_t nowMs) {
    Reply reply(CmdMesures);
    const ByteArray block = LiveMeasures(device, nowMs);
    for (int k = 0; k < kMeasuresLength; ++k) {
        reply.at(k + 1, block[k]);
    }
    return reply.withCrc();
}

std::optional<ByteArray> CurrentFirmware(Device& device, const uint8_t* frame, int64_t nowMs) {
    const auto code = static_cast<CommandCode>(frame[0]);
    UpdateMotion(device, nowMs);
    switch (code) {
        case CmdModeEtalonnage:
            return Calibration(device, frame, nowMs);
        case CmdPointHaut:
        case CmdPointBas:
        case CmdMoteur:
        case CmdCourse:
            return CalibrationStep(device, code, frame, nowMs);
        case CmdAutotest:
            return Reply(CmdAutotest).withCrc();
        case CmdIdentite:
            return Reply(CmdIdentite)
                .at(1, device.identity.major)
                .at(2, device.identity.productCode)
                .at(3, device.identity.minor)
                .at(4, device.identity.digit)
                .withCrc();
        case CmdMesures:
            return Measures(device, nowMs);
        case CmdEEpromEXT:
            return ExternalMemory(device, frame);
        case CmdForcage:
            return Override(device, frame, nowMs);
        case CmdLitEEprom:
            return Reply(CmdLitEEprom).at(1, device.internal.at(frame[1])).withCrc();
        case CmdEcritEEprom:
            device.internal.set(frame[1], frame[2]);
            return Reply(CmdEcritEEprom).at(1, frame[2]).withCrc();
    }
    return std::nullopt;  // unknown code
}

bool IsLegacyIdentityFrame(const uint8_t* frame, size_t length) {
    return length == kLegacyFrameLength && frame[0] == CmdIdentite;
}

bool IsIntactFrame(const uint8_t* frame, size_t length) {
    return length == kFrameLength && CalculCrc(frame, kFrameLength) == 0;
}

}  // namespace

ByteArray LiveMeasures(Device& device, int64_t nowMs) {
    UpdateMotion(device, nowMs);
    ByteArray block(kMeasuresLength, 0);
    PutWord(block, 0, kSupplyVoltageX91);
    PutWord(block, 2, MotorCurrentMa(device, nowMs));
    PutWord(block, 4, kSupplyStatusGood);
    PutWord(block, 12, device.ram.decreases);
    PutWord(block, 14, device.ram.increases);
    return block;
}

std::optional<ByteArray> AnswerFrame(Device& device, const uint8_t* frame, size_t length,
                                     int64_t nowMs) {
    switch (device.kind) {
        case DeviceKind::Legacy:
            if (IsLegacyIdentityFrame(frame, length)) {
                return IdentityData(device);
            }
            return std::nullopt;
        case DeviceKind::OtherProduct:
            if (IsIntactFrame(frame, length) && frame[0] == CmdIdentite) {
                return CurrentFirmware(device, frame, nowMs);
            }
            return std::nullopt;
        case DeviceKind::Current:
            if (length != kFrameLength) {
                return std::nullopt;
            }
            if (!IsIntactFrame(frame, length)) {
                BumpCpuCounter(device, kCrcErrorCounter);
                return std::nullopt;
            }
            return CurrentFirmware(device, frame, nowMs);
    }
    return std::nullopt;
}

}  // namespace mx::sim
