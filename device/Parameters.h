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
    std::string_view key;  // its name in saved configurations and on the command line
    bool external;         // in the external memory (addressed 512 to 767)
    int address;           // as the program passes it to the memory operations
    int size;              // bytes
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
    {Id::DeadBand, "deadBand", false, address::kDeadBand, 2, S16, None, 1, "tops", "0", 80, 455,
     kConfiguration | kCalibration, false, false},
    {Id::PresentPosition, "presentPosition", false, address::kPresentPosition, 4, S32, None, 1,
     "counts", "0", kNoLimit, kNoLimit, kNobody, false, false},
    {Id::HighPoint, "travel", false, address::kHighPoint, 4, S32, CountsPerUnit, kCountsPerTurn,
     "turns", "0.0", kNoLimit, kNoLimit, kNobody, false, false},
    {Id::ActuatorByte23, "byte23", false, address::kActuatorByte23, 1, U8, None, 1, "", "0", 0, 255,
     kConfiguration, false, false},
    {Id::ProductCode, "productCode", false, address::kProductCode, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
    {Id::VersionMajor, "versionMajor", false, address::kVersionMajor, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
    {Id::VersionDigit, "versionDigit", false, address::kVersionDigit, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
    {Id::VersionMinor, "versionMinor", false, address::kVersionMinor, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
    {Id::MotorCommands, "motorCommands", false, address::kMotorCommands, 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::MotorDuration, "motorDuration", false, address::kMotorDuration, 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::ClearedAt44, "clearedAt44", false, address::kClearedByRaz44, 2, Bytes, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::SetAt46, "setAt46", false, address::kSetByRaz46, 2, Bytes, None, 1, "", "0", kNoLimit,
     kNoLimit, kCounterClearing, false, false},
    {Id::MaxCurrent, "maxCurrent", false, address::kMaxCurrent, 2, S16, UnitsPerCount,
     kMilliampsPerCurrentCount, "mA", "0", kMaxCurrentMinimum, kMaxCurrentMaximum, kConfiguration,
     false, true},
    {Id::ActionTime, "actionTime", false, address::kActionTime, 2, S16, None, 1, "s", "0", 0, 3600,
     kConfiguration | kCalibration, true, false},
    {Id::RestTime, "restTime", false, address::kRestTime, 2, S16, None, 1, "s", "0", 0, 3600,
     kConfiguration | kCalibration, true, false},
    {Id::HighVoltage, "highVoltageThreshold", false, address::kHighVoltage, 2, S16, CountsPerUnit,
     kCountsPerVolt, "V", "0.0", 0, kVoltsMaximum, kFactory, false, false},
    {Id::LowVoltage, "lowVoltageThreshold", false, address::kLowVoltage, 2, S16, CountsPerUnit,
     kCountsPerVolt, "V", "0.0", 0, kVoltsMaximum, kFactory, false, false},
    {Id::HighVoltageDelay, "highVoltageDelay", false, address::kHighVoltageDelay, 2, S16, None, 1,
     "s", "0", 0, kWordMaximum, kFactory, false, false},
    {Id::SerialNumber, "serialNumber", false, address::kSerialNumber, 4, S32, None, 1, "", "0",
     -2147483648.0, 2147483647.0, kFactory, false, false},
    {Id::CalibrationDate, "modificationDate", false, address::kCalibrationDate, 4, Stamp, None, 1,
     "", "", kNoLimit, kNoLimit, kCalibration | kFactory, false, false},
    {Id::LowValueRight, "lowValueRight", false, address::kLowValueRight, 2, S16, UnitPair, 1, "",
     "", kWordMinimum, kWordMaximum, kCalibration, false, false},
    {Id::HighValueRight, "highValueRight", false, address::kHighValueRight, 2, S16, UnitPair, 1, "",
     "", kWordMinimum, kWordMaximum, kCalibration, false, false},
    {Id::UnitPair, "unitPair", false, address::kUnitIndex, 1, U8, None, 1, "", "0", 0, 4,
     kCalibration, false, false},
    {Id::LowValueLeft, "lowValueLeft", false, address::kLowValueLeft, 2, S16, UnitPair, 1, "", "",
     kWordMinimum, kWordMaximum, kCalibration, false, false},
    {Id::HighValueLeft, "highValueLeft", false, address::kHighValueLeft, 2, S16, UnitPair, 1, "",
     "", kWordMinimum, kWordMaximum, kCalibration, false, false},
    {Id::RangeLayoutMark, "rangeLayoutMark", false, address::kRangeLayoutMark, 1, U8, None, 1, "",
     "0", kNoLimit, kNoLimit, kCalibration, false, false},
    {Id::ClearedAt124, "clearedAt124", false, address::kClearedByRaz124, 4, Bytes, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::PowerOnResets, "powerOnResets", true, address::CpuCounter(0), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::CrcErrors, "crcErrors", true, address::CpuCounter(1), 4, S32, None, 1, "", "0", kNoLimit,
     kNoLimit, kCounterClearing, false, false},
    {Id::FramingErrors, "framingErrors", true, address::CpuCounter(2), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::OverrunErrors, "overrunErrors", true, address::CpuCounter(3), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::BufferOverflowErrors, "bufferOverflowErrors", true, address::CpuCounter(4), 4, S32, None,
     1, "", "0", kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::BrownOutErrors, "brownOutErrors", true, address::CpuCounter(5), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::WatchdogErrors, "watchdogErrors", true, address::CpuCounter(6), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::SoftResets, "softResets", true, address::CpuCounter(7), 4, S32, None, 1, "", "0", kNoLimit,
     kNoLimit, kCounterClearing, false, false},
    {Id::CmaxErrors, "cmaxErrors", true, address::CpuCounter(8), 4, S32, None, 1, "", "0", kNoLimit,
     kNoLimit, kCounterClearing, false, false},
    {Id::LowPowerCount, "lowPowerCount", true, address::CpuCounter(9), 4, S32, None, 1, "", "0",
     kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::LastOverride, "lastOverride", true, address::kLastOverride, 32, Record, None, 1, "", "",
     kNoLimit, kNoLimit, kOverride, false, false},
    {Id::LastCalibration, "lastCalibration", true, address::kLastCalibration, 32, Record, None, 1,
     "", "", kNoLimit, kNoLimit, kCalibration, false, false},
    {Id::LastAlarms, "lastAlarmsProgramming", true, address::kLastAlarms, 32, Record, None, 1, "",
     "", kNoLimit, kNoLimit, kNobody, false, false},
    {Id::LastConfiguration, "lastConfiguration", true, address::kLastConfiguration, 32, Record,
     None, 1, "", "", kNoLimit, kNoLimit, kConfiguration, false, false},
    {Id::LastCounterClear, "lastCounterClearing", true, address::kLastCounterClear, 32, Record,
     None, 1, "", "", kNoLimit, kNoLimit, kCounterClearing, false, false},
    {Id::BootloaderLow, "bootloaderLow", true, address::kBootloaderLow, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
    {Id::BootloaderHigh, "bootloaderHigh", true, address::kBootloaderHigh, 1, U8, None, 1, "", "0",
     kNoLimit, kNoLimit, kNobody, false, false},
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
