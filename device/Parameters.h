#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "protocol/Bytes.h"
#include "protocol/MemoryMap.h"

namespace mx::param {

// Every value the program reads or writes in the actuator's two memories.
enum class Id {
    DeadBand,
    PresentPosition,
    HighPoint,
    ActuatorByte23,
    ProductCode,
    VersionMajor,
    VersionDigit,
    VersionMinor,
    MotorCommands,
    MotorDuration,
    ClearedAt44,
    SetAt46,
    MaxCurrent,
    ActionTime,
    RestTime,
    HighVoltage,
    LowVoltage,
    HighVoltageDelay,
    SerialNumber,
    CalibrationDate,
    LowValueRight,
    HighValueRight,
    UnitPair,
    LowValueLeft,
    HighValueLeft,
    RangeLayoutMark,
    ClearedAt124,
    PowerOnResets,
    CrcErrors,
    FramingErrors,
    OverrunErrors,
    BufferOverflowErrors,
    BrownOutErrors,
    WatchdogErrors,
    SoftResets,
    CmaxErrors,
    LowPowerCount,
    LastOverride,
    LastCalibration,
    LastAlarms,
    LastConfiguration,
    LastCounterClear,
    BootloaderLow,
    BootloaderHigh,
    Count
};

enum class Encoding {
    U8,      // one byte
    S16,     // two bytes, low first, signed
    S32,     // four bytes, least significant first, signed
    Stamp,   // S32 seconds since 1970-01-01 local time
    Record,  // 32 bytes: a stamp, then 28 characters "computer_user" blank-padded
    Bytes,   // bytes the program only clears or sets, without a meaning of its own
};

// How a stored whole number and the value in its unit relate.
enum class Scaling {
    None,           // the stored number is the value
    CountsPerUnit,  // value = stored / factor (volts x 910, turns x 5460)
    UnitsPerCount,  // value = stored x factor (100/53 mA per count of the maximum current)
    UnitPair,       // the storage scale of the unit pair and column (range values)
};

// The operations that write a value.
enum Writer : unsigned {
    kNobody = 0,
    kConfiguration = 1 << 0,    // Programmer and every acknowledged calibration exit
    kCalibration = 1 << 1,      // Write Set Range, the calibration exit
    kFactory = 1 << 2,          // serial number, power management
    kOverride = 1 << 3,         // the override box
    kCounterClearing = 1 << 4,  // Raz CPU counters, Raz Compteurs
};

inline constexpr double kNoLimit = std::numeric_limits<double>::quiet_NaN();

struct Parameter {
    Id id;
    std::string_view key;    // its name in saved configurations and on the command line
    std::string_view label;  // a few words that name it for a person, in English (translated)
    bool external;           // in the external memory (addressed 512 to 767)
    int address;             // as the program passes it to the memory operations
    int size;                // bytes
    Encoding encoding;
    Scaling scaling;
    double factor;
    std::string_view unit;
    std::string_view format;  // display pattern: "0", "0.0", "0.00", "000.0"
    // Entry limits, both included: values the stored form holds and gives back as they were
    // written; kNoLimit when there is none. For a range value (UnitPair) they are stored numbers:
    // the pair's storage scale gives the limits of the value (EntryLimits).
    double minimum;
    double maximum;
    unsigned writtenBy;
    bool highByteFirst;  // written high byte first (the on-time and off-time)
    bool wholeFirst;     // the typed value is taken to a whole number before it is scaled
    bool identity;       // part of the actuator's identity (product, firmware, serial, bootloader)
    // A setting a restore writes (through Programmer, Write Set Range or the power settings): its
    // place, from 1, in the order of the window's tabs; 0 for any other value.
    int settingPlace;
};

using enum Encoding;
using enum Scaling;

constexpr double kMilliampsPerCurrentCount = 1.8867924528301887;  // 100 / 53
constexpr double kCountsPerVolt = 910;
constexpr double kCountsPerTurn = address::kCountsPerTurn;
// A 16-bit row is read back signed: a larger word would come back negative.
constexpr double kWordMinimum = -32768;
constexpr double kWordMaximum = 32767;
// The maximum current, 1 count to 17366 counts: the whole milliamps that read back as typed (the
// typed value is a signed 16-bit number of mA; 17367 counts read back as 32768 mA).
constexpr double kMaxCurrentMinimum = 2;
constexpr double kMaxCurrentMaximum = 32766;
// A supply threshold at one decimal, as it is shown: 32760 counts, the signed word's last tenth
// of a volt.
constexpr double kVoltsMaximum = 36;

// The table: one row per value, in the order of Id.
inline constexpr std::array<Parameter, static_cast<size_t>(Id::Count)> kTable = {{
    {Id::DeadBand, "deadBand", "Dead band", false, address::kDeadBand, 2, S16, None, 1, "tops", "0",
     80, 455, kConfiguration | kCalibration, false, false, false, 2},
    {Id::PresentPosition, "presentPosition", "Present position", false, address::kPresentPosition,
     4, S32, None, 1, "counts", "0", kNoLimit, kNoLimit, kNobody, false, false, false, 0},
    {Id::HighPoint, "travel", "Travel", false, address::kHighPoint, 4, S32, CountsPerUnit,
     kCountsPerTurn, "turns", "0.0", kNoLimit, kNoLimit, kNobody, false, false, false, 0},
    {Id::ActuatorByte23, "byte23", "Byte 23 of the actuator", false, address::kActuatorByte23, 1,
     U8, None, 1, "", "0", 0, 255, kConfiguration, false, false, false, 0},
    {Id::ProductCode, "productCode", "Product code", false, address::kProductCode, 1, U8, None, 1,
     "", "0", kNoLimit, kNoLimit, kNobody, false, false, true, 0},
    {Id::VersionMajor, "versionMajor", "Firmware major version", false, address::kVersionMajor, 1,
     U8, None, 1, "", "0", kNoLimit, kNoLimit, kNobody, false, false, true, 0},
    {Id::VersionDigit, "versionDigit", "Firmware version digit", false, address::kVersionDigit, 1,
     U8, None, 1, "", "0", kNoLimit, kNoLimit, kNobody, false, false, true, 0},
    {Id::VersionMinor, "versionMinor", "Firmware minor version", false, address::kVersionMinor, 1,
     U8, None, 1, "", "0", kNoLimit, kNoLimit, kNobody, false, false, true, 0},
    {Id::MotorCommands, "motorCommands", "Number of motor commands", false, address::kMotorCommands,
     4, S32, None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::MotorDuration, "motorDuration", "Total motor command time", false, address::kMotorDuration,
     4, S32, None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::ClearedAt44, "clearedAt44", "Bytes 44 and 45", false, address::kClearedByRaz44, 2, Bytes,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::SetAt46, "setAt46", "Bytes 46 and 47", false, address::kSetByRaz46, 2, Bytes, None, 1, "",
     "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::MaxCurrent, "maxCurrent", "Maximum current", false, address::kMaxCurrent, 2, S16,
     UnitsPerCount, kMilliampsPerCurrentCount, "mA", "0", kMaxCurrentMinimum, kMaxCurrentMaximum,
     kConfiguration, false, true, false, 1},
    {Id::ActionTime, "actionTime", "On-time", false, address::kActionTime, 2, S16, None, 1, "s",
     "0", 0, 3600, kConfiguration | kCalibration, true, false, false, 3},
    {Id::RestTime, "restTime", "Off-time", false, address::kRestTime, 2, S16, None, 1, "s", "0", 0,
     3600, kConfiguration | kCalibration, true, false, false, 4},
    {Id::HighVoltage, "highVoltageThreshold", "High voltage threshold", false,
     address::kHighVoltage, 2, S16, CountsPerUnit, kCountsPerVolt, "V", "0.0", 0, kVoltsMaximum,
     kFactory, false, false, false, 10},
    {Id::LowVoltage, "lowVoltageThreshold", "Low voltage threshold", false, address::kLowVoltage, 2,
     S16, CountsPerUnit, kCountsPerVolt, "V", "0.0", 0, kVoltsMaximum, kFactory, false, false,
     false, 11},
    {Id::HighVoltageDelay, "highVoltageDelay", "High voltage delay", false,
     address::kHighVoltageDelay, 2, S16, None, 1, "s", "0", 0, kWordMaximum, kFactory, false, false,
     false, 12},
    {Id::SerialNumber, "serialNumber", "Serial No.", false, address::kSerialNumber, 4, S32, None, 1,
     "", "0", -2147483648.0, 2147483647.0, kFactory, false, false, true, 0},
    {Id::CalibrationDate, "modificationDate", "Date of modification", false,
     address::kCalibrationDate, 4, Stamp, None, 1, "", "", kNoLimit, kNoLimit,
     kCalibration | kFactory, false, false, false, 0},
    {Id::LowValueRight, "lowValueRight", "Value at 4 mA, right column", false,
     address::kLowValueRight, 2, S16, UnitPair, 1, "", "", kWordMinimum, kWordMaximum, kCalibration,
     false, false, false, 8},
    {Id::HighValueRight, "highValueRight", "Value at 20 mA, right column", false,
     address::kHighValueRight, 2, S16, UnitPair, 1, "", "", kWordMinimum, kWordMaximum,
     kCalibration, false, false, false, 9},
    {Id::UnitPair, "unitPair", "Unit pair", false, address::kUnitIndex, 1, U8, None, 1, "", "0", 0,
     4, kCalibration, false, false, false, 5},
    {Id::LowValueLeft, "lowValueLeft", "Value at 4 mA, left column", false, address::kLowValueLeft,
     2, S16, UnitPair, 1, "", "", kWordMinimum, kWordMaximum, kCalibration, false, false, false, 6},
    {Id::HighValueLeft, "highValueLeft", "Value at 20 mA, left column", false,
     address::kHighValueLeft, 2, S16, UnitPair, 1, "", "", kWordMinimum, kWordMaximum, kCalibration,
     false, false, false, 7},
    {Id::RangeLayoutMark, "rangeLayoutMark", "Range layout mark", false, address::kRangeLayoutMark,
     1, U8, None, 1, "", "0", kNoLimit, kNoLimit, kCalibration, false, false, false, 0},
    {Id::ClearedAt124, "clearedAt124", "Bytes 124 to 127", false, address::kClearedByRaz124, 4,
     Bytes, None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::PowerOnResets, "powerOnResets", "Power on reset", true, address::CpuCounter(0), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::CrcErrors, "crcErrors", "CRC errors", true, address::CpuCounter(1), 4, S32, None, 1, "",
     "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::FramingErrors, "framingErrors", "Framing errors", true, address::CpuCounter(2), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::OverrunErrors, "overrunErrors", "Overrun errors", true, address::CpuCounter(3), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::BufferOverflowErrors, "bufferOverflowErrors", "Buffer overflow errors", true,
     address::CpuCounter(4), 4, S32, None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false,
     false, false, 0},
    {Id::BrownOutErrors, "brownOutErrors", "Brown out errors", true, address::CpuCounter(5), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::WatchdogErrors, "watchdogErrors", "Watch dog errors", true, address::CpuCounter(6), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::SoftResets, "softResets", "Soft Resets", true, address::CpuCounter(7), 4, S32, None, 1, "",
     "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::CmaxErrors, "cmaxErrors", "CMax errors", true, address::CpuCounter(8), 4, S32, None, 1, "",
     "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::LowPowerCount, "lowPowerCount", "Low power cnt", true, address::CpuCounter(9), 4, S32,
     None, 1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false, false, 0},
    {Id::LastOverride, "lastOverride", "Last override", true, address::kLastOverride, 32, Record,
     None, 1, "", "", kNoLimit, kNoLimit, kOverride, false, false, false, 0},
    {Id::LastCalibration, "lastCalibration", "Last calibration", true, address::kLastCalibration,
     32, Record, None, 1, "", "", kNoLimit, kNoLimit, kCalibration, false, false, false, 0},
    {Id::LastAlarms, "lastAlarmsProgramming", "Last alarms prog.", true, address::kLastAlarms, 32,
     Record, None, 1, "", "", kNoLimit, kNoLimit, kNobody, false, false, false, 0},
    {Id::LastConfiguration, "lastConfiguration", "Last config prog.", true,
     address::kLastConfiguration, 32, Record, None, 1, "", "", kNoLimit, kNoLimit, kConfiguration,
     false, false, false, 0},
    {Id::LastCounterClear, "lastCounterClearing", "Last RAZ counters", true,
     address::kLastCounterClear, 32, Record, None, 1, "", "", kNoLimit, kNoLimit, kCounterClearing,
     false, false, false, 0},
    {Id::BootloaderLow, "bootloaderLow", "Bootloader version, low part", true,
     address::kBootloaderLow, 1, U8, None, 1, "", "0", kNoLimit, kNoLimit, kNobody, false, false,
     true, 0},
    {Id::BootloaderHigh, "bootloaderHigh", "Bootloader version, high part", true,
     address::kBootloaderHigh, 1, U8, None, 1, "", "0", kNoLimit, kNoLimit, kNobody, false, false,
     true, 0},
}};

constexpr const Parameter& Of(Id id) {
    return kTable[static_cast<size_t>(id)];
}

// The ten diagnostic counters and the five modification records, in display order.
inline constexpr std::array<Id, 10> kCpuCounters = {
    Id::PowerOnResets,        Id::CrcErrors,      Id::FramingErrors,  Id::OverrunErrors,
    Id::BufferOverflowErrors, Id::BrownOutErrors, Id::WatchdogErrors, Id::SoftResets,
    Id::CmaxErrors,           Id::LowPowerCount};
inline constexpr std::array<Id, 5> kRecords = {Id::LastOverride, Id::LastCalibration,
                                               Id::LastAlarms, Id::LastConfiguration,
                                               Id::LastCounterClear};

// The settings, in the order of the window's tabs.
inline constexpr size_t kSettingCount = [] {
    size_t count = 0;
    for (const Parameter& parameter : kTable) {
        count += parameter.settingPlace > 0 ? 1 : 0;
    }
    return count;
}();
inline constexpr std::array<Id, kSettingCount> kSettings = [] {
    std::array<Id, kSettingCount> settings{};
    for (const Parameter& parameter : kTable) {
        if (parameter.settingPlace > 0) {
            settings[static_cast<size_t>(parameter.settingPlace - 1)] = parameter.id;
        }
    }
    return settings;
}();

// The row of a saved name; nothing for a name that is not in the table.
const Parameter* Find(std::string_view key);

// The signed whole number of stored bytes (lowest address first) in the row's encoding.
int64_t StoredNumber(const Parameter& parameter, const ByteArray& bytes);
// The value in the row's unit of a stored number (not for UnitPair rows, whose scale depends on
// the unit pair: see UnitPairs.h).
double ValueOf(const Parameter& parameter, int64_t stored);
// The stored number for a value in the row's unit: scaled, halves to even; nothing when it does
// not fit the row's bytes.
std::optional<int64_t> StoredFor(const Parameter& parameter, double value);
// The bytes of a stored number, lowest address first.
ByteArray BytesOf(const Parameter& parameter, int64_t stored);
// The column of the unit pair a range value is in (kRightColumn, kLeftColumn); -1 for any other
// row.
int RangeColumn(Id id);
// The entry limits of a row in its unit; those of a range value in the unit of its column of the
// pair `unit` (none for a pair that is not known).
struct Limits {
    double minimum = kNoLimit;
    double maximum = kNoLimit;
};
Limits EntryLimits(const Parameter& parameter, int unit = -1);
// True when the value lies within the row's entry limits (a row without limits takes any finite
// value); a range value's in the pair `unit`.
bool WithinLimits(const Parameter& parameter, double value, int unit = -1);

}  // namespace mx::param
