/*
 * Converts the actuator's parameters between stored bytes, stored numbers and the values a user
 * enters, following the rows of one constant table. Reading goes from StoredNumber to ValueOf;
 * writing goes from StoredFor, which refuses what the row cannot hold, to BytesOf, which does not
 * check again. EntryLimits and WithinLimits judge an entered value separately, taking the unit
 * pair into account for the range rows. Compile-time checks hold the table to the rules that code
 * using it relies on.
 */
#include "device/Parameters.h"

#include <cmath>

#include "device/Encodings.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"

namespace mx::param {

namespace {

// A row's position equals the number of its Id, so a table lookup can use the Id as an index.
// Inserting a row or an Id in only one of the two lists stops the build.
static_assert(
    [] {
        for (size_t k = 0; k < kTable.size(); ++k) {
            if (static_cast<size_t>(kTable[k].id) != k) {
                return false;
            }
        }
        return true;
    }(),
    "the rows of the parameter table are in the order of Id");

static_assert(
    [] {
        // Index 0 stands for rows that are not settings and may repeat. The range is tested before
        // the array is indexed, and the post-increment lets the first use of a place through and
        // catches the second.
        std::array<int, kSettingCount + 1> seen{};
        for (const Parameter& parameter : kTable) {
            const int place = parameter.settingPlace;
            if (place < 0 || place > static_cast<int>(kSettingCount) ||
                (place > 0 && seen[static_cast<size_t>(place)]++ > 0)) {
                return false;
            }
        }
        return true;
    }(),
    "each setting of the parameter table has a place of its own, from 1 to the number of settings");

static_assert(
    [] {
        for (const Parameter& parameter : kTable) {
            // One of the three operations is enough; rows with place 0 need none, only a label.
            const bool written =
                (parameter.writtenBy & (kConfiguration | kCalibration | kFactory)) != 0;
            if (parameter.label.empty() || (parameter.settingPlace > 0 && !written)) {
                return false;
            }
        }
        return true;
    }(),
    "every row of the parameter table has a label, and every setting an operation that writes it");

// The stored numbers the row's bytes hold: a 16-bit row takes the signed and the unsigned words
// (MotVersOctets stores both), a 32-bit row the signed range, a byte 0 to 255.
bool FitsBytes(const Parameter& parameter, int64_t stored) {
    switch (parameter.encoding) {
        case U8:
            return stored >= 0 && stored <= 255;
        case S16:
            return stored >= -32768 && stored <= 65535;
        default:
            return stored >= INT32_MIN && stored <= INT32_MAX;
    }
}

// A whole number that must fit the row as a signed number before it is scaled.
bool FitsSigned(const Parameter& parameter, int64_t whole) {
    // Narrower than FitsBytes for 16-bit rows: 40000 fits the bytes as an unsigned word but is
    // refused here. A byte row gets the 32-bit range at this point, and its 0 to 255 is enforced
    // after scaling.
    return parameter.encoding == S16 ? whole >= INT16_MIN && whole <= INT16_MAX
                                     : whole >= INT32_MIN && whole <= INT32_MAX;
}

}  // namespace

// The pointer leads into the constant table, so the caller does not own it; an unknown key gives a
// null pointer that must be tested.
const Parameter* Find(std::string_view key) {
    for (const Parameter& parameter : kTable) {
        if (parameter.key == key) {
            return &parameter;
        }
    }
    return nullptr;
}

int64_t StoredNumber(const Parameter& parameter, const ByteArray& bytes) {
    switch (parameter.encoding) {
        case U8:
            return bytes.empty() ? 0 : bytes[0];
        case S16:
            return OctetsVersMot(bytes);
        case S32:
        case Stamp:
            return OctetsVersEntier(bytes);
        default:
            return 0;
    }
}

double ValueOf(const Parameter& parameter, int64_t stored) {
    // With a factor of 10, a stored 125 becomes 12.5 under CountsPerUnit and 1250 under
    // UnitsPerCount.
    switch (parameter.scaling) {
        case CountsPerUnit:
            return static_cast<double>(stored) / parameter.factor;
        case UnitsPerCount:
            return static_cast<double>(stored) * parameter.factor;
        default:
            return static_cast<double>(stored);
    }
}

std::optional<int64_t> StoredFor(const Parameter& parameter, double value) {
    // NaN and infinity have no integer equivalent, so they are turned away before the rounding.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // Rounding before scaling changes the result: with CountsPerUnit and a factor of 10, 12.6
    // becomes 13 and is stored as 130, where a row without this flag stores 126.
    if (parameter.wholeFirst) {
        const int64_t whole = RoundHalfEven(value);
        if (!FitsSigned(parameter, whole)) {
            return std::nullopt;
        }
        value = static_cast<double>(whole);
    }
    double scaled = value;
    if (parameter.scaling == CountsPerUnit) {
        scaled = value * parameter.factor;
    } else if (parameter.scaling == UnitsPerCount) {
        scaled = value / parameter.factor;
    }
    // The range is tested on the scaled and rounded number, the one that is really written. In a
    // 16-bit row with 10 counts per unit, 4000 gives 40000 and passes, while 7000 gives 70000 and
    // is refused.
    const int64_t stored = RoundHalfEven(scaled);
    if (!FitsBytes(parameter, stored)) {
        return std::nullopt;
    }
    return stored;
}

ByteArray BytesOf(const Parameter& parameter, int64_t stored) {
    switch (parameter.encoding) {
        case U8:
            // The cast keeps the low eight bits, so 256 would become 0; pass numbers that
            // StoredFor accepted.
            return {static_cast<uint8_t>(stored)};
        case S16:
            return MotVersOctets(static_cast<double>(stored));
        default:
            return EntierVersOctets(static_cast<int32_t>(stored));
    }
}

int RangeColumn(Id id) {
    switch (id) {
        case Id::LowValueRight:
        case Id::HighValueRight:
            return kRightColumn;
        case Id::LowValueLeft:
        case Id::HighValueLeft:
            return kLeftColumn;
        default:
            return -1;
    }
}

Limits EntryLimits(const Parameter& parameter, int unit) {
    const int column = RangeColumn(parameter.id);
    if (column < 0) {
        return {parameter.minimum, parameter.maximum};
    }
    if (!KnownUnit(unit)) {
        // The scale depends on the pair, so none is looked up for an unknown one.
        return {};
    }
    // The table's bounds for range rows are on the stored scale, and dividing brings them to the
    // scale of the entry: with a scale of 10, a maximum of 5000 allows 500.
    const double scale = StorageScale(unit, column);
    return {parameter.minimum / scale, parameter.maximum / scale};
}

bool WithinLimits(const Parameter& parameter, double value, int unit) {
    const Limits limits = EntryLimits(parameter, unit);
    // A NaN bound leaves its side open, and a value equal to a bound is accepted.
    const bool tooLow = !std::isnan(limits.minimum) && value < limits.minimum;
    const bool tooHigh = !std::isnan(limits.maximum) && value > limits.maximum;
    // The finite test is needed because a NaN value compares false with both bounds and would
    // otherwise pass, as would infinity on an open side.
    return std::isfinite(value) && !tooLow && !tooHigh;
}

}  // namespace mx::param
