#include "sim/FactoryBench.h"

#include <string>

#include "protocol/MemoryMap.h"
#include "sim/Motion.h"

namespace mx::sim {

namespace {

using namespace address;

constexpr int32_t kFactoryStamp = 1717493400;  // 4 June 2024 09:30
constexpr char kFactoryStation[] = "KORVEL-LINE3_production";

void PutRecord(Eeprom& external, int address, int32_t stamp, const std::string& who) {
    const int offset = address - kExternalBase;
    external.setS32(offset, stamp);
    for (int i = 0; i < kStampLength; ++i) {
        const char c = i < static_cast<int>(who.size()) ? who[i] : ' ';
        external.set(offset + 4 + i, static_cast<uint8_t>(c));
    }
}

void FactoryInternal(Eeprom& memory, Identity identity, int32_t serial) {
    memory.bytes.fill(0xFF);  // erased cells
    memory.setS16(kDeadBand, 120);
    memory.setS32(kPresentPosition, 5 * kCountsPerTurn);  // half-way
    memory.setS32(kHighPoint, 10 * kCountsPerTurn);       // ten turns of travel
    memory.set(kActuatorByte23, 0x5A);
    memory.set(kProductCode, identity.productCode);
    memory.set(kVersionMajor, identity.major);
    memory.set(kVersionDigit, identity.digit);
    memory.set(kVersionMinor, identity.minor);
    memory.setS32(kMotorCommands, 1523);
    memory.setS32(kMotorDuration, 18276);
    memory.setS16(kClearedByRaz44, 0);
    memory.set(kSetByRaz46, 0xFF);
    memory.set(kSetByRaz46 + 1, 0xFF);
    memory.setS16(kMaxCurrent, 106);  // 200 mA
    memory.setS16(kActionTime, 0);
    memory.setS16(kRestTime, 0);
    memory.setS16(kHighVoltage, 30 * 910);
    memory.setS16(kLowVoltage, 18 * 910);
    memory.setS16(kHighVoltageDelay, 5);
    memory.setS32(kSerialNumber, serial);
    memory.setS32(kCalibrationDate, kFactoryStamp);
    // 20 PSI (1.38 bar) at 4 mA, 200 PSI (13.79 bar) at 20 mA, unit pair "PSI-bar".
    memory.setS16(kLowValueRight, 138);
    memory.setS16(kHighValueRight, 1379);
    memory.set(kUnitIndex, 1);
    memory.setS16(kLowValueLeft, 200);
    memory.setS16(kHighValueLeft, 2000);
    memory.set(kRangeLayoutMark, kRangeLayoutWritten);
    memory.setS32(kClearedByRaz124, 0);
}

void FactoryExternal(Eeprom& memory) {
    memory.bytes.fill(0xFF);
    const int32_t counters[10] = {42, 3, 0, 0, 0, 1, 0, 2, 0, 5};
    for (int j = 0; j < 10; ++j) {
        memory.setS32(CpuCounter(j) - kExternalBase, counters[j]);
    }
    PutRecord(memory, kLastCalibration, kFactoryStamp, kFactoryStation);
    PutRecord(memory, kLastConfiguration, kFactoryStamp, kFactoryStation);
    memory.set(kBootloaderLow - kExternalBase, 4);  // bootloader V2 4
    memory.set(kBootloaderHigh - kExternalBase, 2);
}

}  // namespace

StoredDevice FactoryMx33(int32_t uid, DeviceKind kind, Identity identity, int32_t serial) {
    StoredDevice device;
    device.uid = uid;
    device.kind = kind;
    device.identity = identity;
    FactoryInternal(device.internal, identity, serial);
    FactoryExternal(device.external);
    device.chip = FactoryChipOf(kind);
    return device;
}

Pic18Chip FactoryChipOf(DeviceKind kind) {
    return FactoryChip(kind == DeviceKind::OtherProduct ? kPic18F46K22 : kPic18F67K22);
}

std::vector<StoredDevice> FactoryBench() {
    return {
        FactoryMx33(kCurrentMx33Id, DeviceKind::Current, kCurrentMx33Identity, 330127),
        FactoryMx33(kLegacyMx33Id, DeviceKind::Legacy, {2, 23, 65, 0}, 310455),
        FactoryMx33(kOtherProductId, DeviceKind::OtherProduct, {1, 19, 5, 0}, 190233),
    };
}

}  // namespace mx::sim
