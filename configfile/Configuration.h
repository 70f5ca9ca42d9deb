#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ActuatorImage.h"
#include "device/Parameters.h"
#include "platform/Services.h"

namespace mx::configfile {

constexpr size_t kValueCount = param::kTable.size();
constexpr int kMemorySize = 512;  // internal 0 to 255, then external 512 to 767

// How a row of the parameter table is held: a number in its unit, a date, a modification
// record, or bytes without a meaning of their own.
enum class ValueKind { Number, Date, Record, Bytes };
ValueKind KindOf(param::Id id);

// One value of an actuator, as read or as a saved file holds it.
struct SavedValue {
    Outcome outcome = Outcome::NotRead;  // Read when the value is known
    int64_t number = 0;  // Number: the stored number; a range value at the scale the program writes
    std::string date;    // Date and Record: "yyyy-MM-dd HH:mm:ss"; empty for a record of nothing
    std::string who;     // Record: the stamp "computer_user" without its padding
    std::string bytes;   // Bytes: hexadecimal, "00 FF"
    bool known() const { return outcome == Outcome::Read; }
    bool operator==(const SavedValue&) const = default;
};

// What a configuration holds: the whole of one actuator, or a template: the settings alone and
// the product they are for (see Template.h).
enum class FileKind { Configuration, Template };

// Who changed a saved file's settings by hand, and when (see Edit.h).
struct EditMark {
    LocalDateTime when;
    std::string computer;
    std::string user;
    bool operator==(const EditMark&) const = default;
};

// The whole configuration of one actuator: every value of the parameter table, and the bytes of
// both memories as they were read.
struct Configuration {
    FileKind kind = FileKind::Configuration;
    std::optional<EditMark> edited;  // the settings were changed in the file, after `saved`
    LocalDateTime saved;             // when it was read or saved
    std::string computer;
    std::string user;
    std::array<SavedValue, kValueCount> values{};
    std::array<std::optional<uint8_t>, kMemorySize> memory{};  // nothing for a byte not read

    const SavedValue& operator[](param::Id id) const { return values[static_cast<size_t>(id)]; }
    SavedValue& operator[](param::Id id) { return values[static_cast<size_t>(id)]; }
};

// The configuration an image holds, taken at `when` by `computer` and `user`. The range values
// are brought to the scale the program writes, whatever layout the actuator stored them in; a
// range in the first layout (one column) gets its other column by the pair's factor.
Configuration FromImage(const ActuatorImage& image, const LocalDateTime& when,
                        const std::string& computer, const std::string& user);

// The same, taken now by the computer and the user the services name, as records name them.
Configuration FromImage(const ActuatorImage& image, Services& services);

// The values the read of the actuator asked for that did not come (time-out, CRC error).
std::vector<param::Id> FailedValues(const Configuration& configuration);

// Index of a memory byte in Configuration::memory; -1 for an address outside both memories.
int MemoryIndex(int address);

// The identity: product code, firmware version ("2.70"), serial number, bootloader version as the
// window shows it ("204"). Nothing (an empty text) when it was not read.
std::optional<int> ProductCode(const Configuration& configuration);
std::optional<FirmwareVersion> VersionOf(const Configuration& configuration);
std::string FirmwareVersionText(const Configuration& configuration);
std::optional<int64_t> SerialNumber(const Configuration& configuration);
std::string BootloaderVersion(const Configuration& configuration);

using param::RangeColumn;
// The unit pair the range values are in; -1 when it is not known.
int RangeUnit(const Configuration& configuration);
// The unit of a column of the pair `unit` ("PSI" left, "bar" right); empty for a pair not known.
std::string UnitName(int unit, int column);
// The unit of a number: the parameter table's, the column's unit of the pair for a range value.
std::string UnitOf(const Configuration& configuration, param::Id id);
// The value in its unit of a stored number (the pair `unit` for a range value): the shortest
// decimal that gives back the same stored number.
double ValueOfStored(param::Id id, int64_t stored, int unit);
// The stored number of a value in its unit; nothing when it does not fit the row's bytes.
std::optional<int64_t> StoredOfValue(param::Id id, double value, int unit);
// What a table shows for a value: the number in its unit, the date, "date who" for a record
// ("none" when it holds none), the bytes; "--" when it is not known.
std::string ValueText(const Configuration& configuration, param::Id id);
// The value of a number in its unit, for the entry limits.
double ValueInUnit(const Configuration& configuration, param::Id id);
// A value by its key, with its unit: "deadBand = 1 tops".
std::string Described(const Configuration& configuration, param::Id id);
// The entry limits of a number in its unit ("80 to 455"); empty for a value without limits.
std::string EntryLimitsText(const Configuration& configuration, param::Id id);
// False for a number known and outside its entry limits.
bool WithinEntryLimits(const Configuration& configuration, param::Id id);
// The values known and outside their entry limits, in the order of the table: a restore of the
// configuration refuses to write them.
std::vector<param::Id> OutsideEntryLimits(const Configuration& configuration);
// Those values with their limits, "deadBand = 1 tops (80 to 455)", joined by ", "; empty when
// there is none. What is said of a file saved with them:
std::string OutsideEntryLimitsText(const Configuration& configuration);
inline constexpr char kOutsideLimitsSaved[] =
    "These values lie outside their entry limits: the file marks them, and a restore of it will "
    "not write them:";

// The values a restore writes, through Programmer, Write Set Range and the power settings, in
// the order of the window's tabs; the serial number is written only on request (it is part of
// the identity).
using param::kSettings;
bool IsSetting(param::Id id);
bool IsIdentity(param::Id id);

// A few words that name the value for a person, in English (the window translates them).
std::string_view LabelOf(param::Id id);

}  // namespace mx::configfile
