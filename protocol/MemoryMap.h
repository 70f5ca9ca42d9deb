#pragma once

namespace mx::address {

// Units of travel: the position is counted in motor counts, the dead band and the static travel
// in tops.
constexpr int kCountsPerTurn = 5460;
constexpr int kTopsPerTurn = 455;

// Internal memory, 0 to 255 (read with LitEEprom, written with EcritEEprom).
constexpr int kDeadBand = 0;           // s16, tops
constexpr int kPresentPosition = 2;    // s32, motor counts from the low point
constexpr int kHighPoint = 6;          // s32, full travel in motor counts
constexpr int kActuatorByte23 = 23;    // kept as read
constexpr int kProductCode = 32;       // u8; 23 = e-Torq actuator
constexpr int kVersionMajor = 33;      // u8
constexpr int kVersionDigit = 34;      // u8, shown before a minor version below 10
constexpr int kVersionMinor = 35;      // u8
constexpr int kMotorCommands = 36;     // s32
constexpr int kMotorDuration = 40;     // s32
constexpr int kClearedByRaz44 = 44;    // 2 bytes cleared to 0 by "Raz Compteurs"
constexpr int kSetByRaz46 = 46;        // 2 bytes set to 255 by "Raz Compteurs"
constexpr int kMaxCurrent = 48;        // s16, counts of 100/53 mA
constexpr int kActionTime = 50;        // s16, seconds
constexpr int kRestTime = 52;          // s16, seconds
constexpr int kHighVoltage = 54;       // s16, volts x 910
constexpr int kLowVoltage = 56;        // s16, volts x 910
constexpr int kHighVoltageDelay = 58;  // s16, seconds
constexpr int kSerialNumber = 64;      // s32
constexpr int kCalibrationDate = 68;   // stamp
constexpr int kLowValueRight = 72;     // s16, value at 4 mA, column 0
constexpr int kHighValueRight = 74;    // s16, value at 20 mA, column 0
constexpr int kUnitIndex = 76;         // u8, 0 to 4
constexpr int kLowValueLeft = 77;      // s16, value at 4 mA, column 1
constexpr int kHighValueLeft = 79;     // s16, value at 20 mA, column 1
constexpr int kRangeLayoutMark = 81;   // u8; the program writes 214
constexpr int kClearedByRaz124 = 124;  // 4 bytes cleared to 0 by "Raz Compteurs"

constexpr int kRangeLayoutWritten = 214;

// External memory, addressed 512 to 767 (sent as address - 512).
constexpr int kExternalBase = 512;
constexpr int kCpuCounters = 512;        // 8 x s32: 512 + 4 j
constexpr int kLastOverride = 544;       // record
constexpr int kLastCalibration = 576;    // record
constexpr int kLastAlarms = 608;         // record
constexpr int kLastConfiguration = 640;  // record
constexpr int kLastCounterClear = 672;   // record
constexpr int kCmaxErrors = 704;         // s32, counter 8
constexpr int kLowPowerCount = 712;      // s32, counter 9
constexpr int kBootloaderLow = 766;      // u8
constexpr int kBootloaderHigh = 767;     // u8

constexpr int kRecordLength = 32;
constexpr int kStampLength = 28;

// Address of diagnostic counter j (0 to 9).
constexpr int CpuCounter(int j) {
    return j < 8 ? kCpuCounters + 4 * j : (j == 8 ? kCmaxErrors : kLowPowerCount);
}

// The five modification records in display order.
constexpr int kRecords[5] = {kLastOverride, kLastCalibration, kLastAlarms, kLastConfiguration,
                             kLastCounterClear};

}  // namespace mx::address
