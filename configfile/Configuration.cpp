#include "configfile/Configuration.h"

#include <cmath>
#include <cstdio>

#include "calibration/Range.h"
#include "device/Encodings.h"
#include "device/Identity.h"
#include "device/ImageReader.h"
#include "device/Records.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx::configfile {

using param::Id;

namespace {

constexpr int kMostDecimals = 15;

// Dates as saved files and the command line write them.
class IsoDates : public LocaleFormats {
  public:
    std::string shortDatePattern() override { return "yyyy-MM-dd"; }
    std::string longTimePattern() override { return "HH:mm:ss"; }
    char decimalSeparator() override { return '.'; }
};

std::string DateText(int32_t stamp) {
    IsoDates iso;
    return SecondesVersDate(stamp, iso);
}

std::string HexBytes(const ByteArray& bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

std::string WithoutPadding(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

SavedValue Missing(Outcome outcome) {
    SavedValue value;
    value.outcome = outcome == Outcome::Read ? Outcome::NotRead : outcome;
    return value;
}

SavedValue Number(int64_t number) {
    SavedValue value;
    value.outcome = Outcome::Read;
    value.number = number;
    return value;
}

SavedValue RecordOf(const ActuatorImage& image, Id id) {
    const Reading<ModificationRecord> record = image.record(id);
    if (!record.value) {
        return Missing(record.outcome);
    }
    SavedValue value;
    value.outcome = Outcome::Read;
    if (!record.value->present()) {
        return value;
    }
    if (!record.value->who) {
        const int address = param::Of(id).address + 4;
        return Missing(image.bytes(address, address::kStampLength).outcome);
    }
    value.date = DateText(record.value->stamp);
    value.who = WithoutPadding(*record.value->who);
    return value;
}

SavedValue ValueOf(const ActuatorImage& image, Id id) {
    const param::Parameter& row = param::Of(id);
    switch (KindOf(id)) {
        case ValueKind::Record:
            return RecordOf(image, id);
        case ValueKind::Bytes: {
            const Reading<ByteArray> bytes = image.bytes(row.address, row.size);
            if (!bytes.value) {
                return Missing(bytes.outcome);
            }
            SavedValue value;
            value.outcome = Outcome::Read;
            value.bytes = HexBytes(*bytes.value);
            return value;
        }
        case ValueKind::Date: {
            const Reading<int64_t> stamp = image.stored(id);
            if (!stamp.value) {
                return Missing(stamp.outcome);
            }
            SavedValue value;
            value.outcome = Outcome::Read;
            value.date = DateText(static_cast<int32_t>(*stamp.value));
            return value;
        }
        case ValueKind::Number:
            break;
    }
    const Reading<int64_t> stored = image.stored(id);
    return stored.value ? Number(*stored.value) : Missing(stored.outcome);
}

Id RangeId(bool high, int column) {
    if (column == kRightColumn) {
        return high ? Id::HighValueRight : Id::LowValueRight;
    }
    return high ? Id::HighValueLeft : Id::LowValueLeft;
}

// The four range values and their pair, at the scale of the layout the program writes.
void TakeRange(const ActuatorImage& image, Configuration& configuration) {
    const Reading<int64_t> mark = image.stored(Id::RangeLayoutMark);
    const Reading<int64_t> code = image.stored(Id::UnitPair);
    const auto forEachRangeValue = [](auto&& action) {
        for (const bool high : {false, true}) {
            for (const int column : {kRightColumn, kLeftColumn}) {
                action(high, column);
            }
        }
    };
    if (!mark.value || !code.value) {
        configuration[Id::UnitPair] = Missing(code.value ? mark.outcome : code.outcome);
        forEachRangeValue([&](bool high, int column) {
            configuration[RangeId(high, column)] = Missing(mark.outcome);
        });
        return;
    }
    const int markValue = static_cast<int>(*mark.value);
    const RangeLayout layout = LayoutOf(markValue, static_cast<int>(*code.value), -1);
    const int unit = layout.unit;
    configuration[Id::UnitPair] = Number(KnownUnit(unit) ? unit : *code.value);
    if (!KnownUnit(unit) || (!layout.both && layout.column < 0)) {
        forEachRangeValue([&](bool high, int column) {
            configuration[RangeId(high, column)] = Missing(Outcome::NotRead);
        });
        return;
    }
    if (layout.both) {
        forEachRangeValue([&](bool high, int column) {
            const Id id = RangeId(high, column);
            const Reading<int64_t> raw = image.stored(id);
            const double value =
                raw.value ? static_cast<double>(*raw.value) / RangeDivisor(markValue, unit, column)
                          : 0;
            configuration[id] =
                raw.value ? Number(StoredRangeValue(value, unit, column)) : Missing(raw.outcome);
        });
        return;
    }
    // The first layout keeps one column, in tenths, where the right column lies now; the other
    // column is converted from it as the window does when it shows such a range.
    const int kept = layout.column;
    const int other = 1 - kept;
    for (const bool high : {false, true}) {
        const Reading<int64_t> raw = image.stored(RangeId(high, kRightColumn));
        if (!raw.value) {
            configuration[RangeId(high, kept)] = Missing(raw.outcome);
            configuration[RangeId(high, other)] = Missing(raw.outcome);
            continue;
        }
        const double value = static_cast<double>(*raw.value) / kFirstLayoutDivisor;
        const double converted =
            kept == kLeftColumn ? value / UnitFactor(unit) : value * UnitFactor(unit);
        configuration[RangeId(high, kept)] = Number(StoredRangeValue(value, unit, kept));
        configuration[RangeId(high, other)] = Number(StoredRangeValue(converted, unit, other));
    }
}

bool IsRangeRow(Id id) {
    return param::Of(id).scaling == param::UnitPair;
}

}  // namespace

ValueKind KindOf(Id id) {
    switch (param::Of(id).encoding) {
        case param::Stamp:
            return ValueKind::Date;
        case param::Record:
            return ValueKind::Record;
        case param::Bytes:
            return ValueKind::Bytes;
        default:
            return ValueKind::Number;
    }
}

int MemoryIndex(int address) {
    if (address >= 0 && address < 256) {
        return address;
    }
    if (address >= address::kExternalBase && address < address::kExternalBase + 256) {
        return address - address::kExternalBase + 256;
    }
    return -1;
}

Configuration FromImage(const ActuatorImage& image, const LocalDateTime& when,
                        const std::string& computer, const std::string& user) {
    Configuration configuration;
    configuration.saved = when;
    configuration.computer = computer;
    configuration.user = user;
    for (const int base : {0, address::kExternalBase}) {
        for (int address = base; address < base + 256; ++address) {
            const ByteCell& cell = image.cell(address);
            if (cell.outcome == Outcome::Read) {
                configuration.memory[MemoryIndex(address)] = cell.value;
            }
        }
    }
    for (const param::Parameter& row : param::kTable) {
        if (!IsRangeRow(row.id) && row.id != Id::UnitPair) {
            configuration[row.id] = ValueOf(image, row.id);
        }
    }
    TakeRange(image, configuration);
    // The version is read apart from the other bytes: a failure there stays with its bytes.
    if (!image.version.value && Failed(image.version.outcome)) {
        for (const Id id :
             {Id::ProductCode, Id::VersionMajor, Id::VersionDigit, Id::VersionMinor}) {
            configuration[id] = Missing(image.version.outcome);
        }
    }
    return configuration;
}

Configuration FromImage(const ActuatorImage& image, Services& services) {
    return FromImage(image, services.clock.now(), ComputerName(services.names),
                     UserName(services.names));
}

std::vector<Id> FailedValues(const Configuration& configuration) {
    std::vector<Id> failed;
    for (const param::Parameter& row : param::kTable) {
        if (Failed(configuration[row.id].outcome)) {
            failed.push_back(row.id);
        }
    }
    return failed;
}

std::optional<int> ProductCode(const Configuration& configuration) {
    const SavedValue& code = configuration[Id::ProductCode];
    return code.known() ? std::optional<int>(static_cast<int>(code.number)) : std::nullopt;
}

std::optional<FirmwareVersion> VersionOf(const Configuration& configuration) {
    const auto part = [&](Id id) { return static_cast<int>(configuration[id].number); };
    for (const Id id : {Id::ProductCode, Id::VersionMajor, Id::VersionDigit, Id::VersionMinor}) {
        if (!configuration[id].known()) {
            return std::nullopt;
        }
    }
    return FirmwareVersion{part(Id::ProductCode), part(Id::VersionMajor), part(Id::VersionDigit),
                           part(Id::VersionMinor)};
}

std::string FirmwareVersionText(const Configuration& configuration) {
    const std::optional<FirmwareVersion> version = VersionOf(configuration);
    return version ? version->number() : "";
}

std::optional<int64_t> SerialNumber(const Configuration& configuration) {
    const SavedValue& serial = configuration[Id::SerialNumber];
    return serial.known() ? std::optional<int64_t>(serial.number) : std::nullopt;
}

std::string BootloaderVersion(const Configuration& configuration) {
    const SavedValue& low = configuration[Id::BootloaderLow];
    const SavedValue& high = configuration[Id::BootloaderHigh];
    if (!low.known() || !high.known()) {
        return "";
    }
    return BootloaderVersionText(static_cast<int>(low.number), static_cast<int>(high.number));
}

std::string UnitName(int unit, int column) {
    if (!KnownUnit(unit)) {
        return "";
    }
    const std::string_view pair = kUnitPairs[unit].text;
    const size_t dash = pair.find('-');
    return std::string(column == kLeftColumn ? pair.substr(0, dash) : pair.substr(dash + 1));
}

int RangeUnit(const Configuration& configuration) {
    const SavedValue& unit = configuration[Id::UnitPair];
    return unit.known() && KnownUnit(static_cast<int>(unit.number)) ? static_cast<int>(unit.number)
                                                                    : -1;
}

std::string UnitOf(const Configuration& configuration, Id id) {
    const int column = RangeColumn(id);
    if (column >= 0) {
        return UnitName(RangeUnit(configuration), column);
    }
    return std::string(param::Of(id).unit);
}

std::optional<int64_t> StoredOfValue(Id id, double value, int unit) {
    const int column = RangeColumn(id);
    if (column < 0) {
        // The same scaling as a typed value, without the bound a box sets on what is typed (a
        // maximum current of 40000 mA cannot be typed, but an actuator can hold its count): the
        // entry limits are checked before anything is written.
        param::Parameter row = param::Of(id);
        if (row.wholeFirst) {
            value = static_cast<double>(RoundHalfEven(value));
            row.wholeFirst = false;
        }
        return param::StoredFor(row, value);
    }
    if (!KnownUnit(unit) || !std::isfinite(value) || !RangeValueFits(value, unit, column)) {
        return std::nullopt;
    }
    return StoredRangeValue(value, unit, column);
}

double ValueOfStored(Id id, int64_t stored, int unit) {
    const param::Parameter& row = param::Of(id);
    const int column = RangeColumn(id);
    const double exact = column >= 0 ? static_cast<double>(stored) / StorageScale(unit, column)
                                     : param::ValueOf(row, stored);
    if (column < 0 && row.scaling == param::None) {
        return exact;
    }
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        const double shortest = std::round(exact * scale) / scale;
        if (StoredOfValue(id, shortest, unit) == stored) {
            return shortest;
        }
    }
    return exact;
}

double ValueInUnit(const Configuration& configuration, Id id) {
    return ValueOfStored(id, configuration[id].number, RangeUnit(configuration));
}

std::string Described(const Configuration& configuration, Id id) {
    const std::string unit = UnitOf(configuration, id);
    return std::string(param::Of(id).key) + " = " + ValueText(configuration, id) +
           (unit.empty() ? "" : " " + unit);
}

std::string EntryLimitsText(const Configuration& configuration, Id id) {
    const param::Limits limits = param::EntryLimits(param::Of(id), RangeUnit(configuration));
    if (std::isnan(limits.minimum) || std::isnan(limits.maximum)) {
        return "";
    }
    return PlainNumber(limits.minimum, '.') + " to " + PlainNumber(limits.maximum, '.');
}

bool WithinEntryLimits(const Configuration& configuration, Id id) {
    return KindOf(id) != ValueKind::Number || !configuration[id].known() ||
           param::WithinLimits(param::Of(id), ValueInUnit(configuration, id),
                               RangeUnit(configuration));
}

std::vector<Id> OutsideEntryLimits(const Configuration& configuration) {
    std::vector<Id> outside;
    for (const param::Parameter& row : param::kTable) {
        if (!WithinEntryLimits(configuration, row.id)) {
            outside.push_back(row.id);
        }
    }
    return outside;
}

std::string OutsideEntryLimitsText(const Configuration& configuration) {
    std::string text;
    for (const Id id : OutsideEntryLimits(configuration)) {
        text += (text.empty() ? "" : ", ") + Described(configuration, id) + " (" +
                EntryLimitsText(configuration, id) + ")";
    }
    return text;
}

std::string ValueText(const Configuration& configuration, Id id) {
    const SavedValue& value = configuration[id];
    if (!value.known()) {
        return "--";
    }
    switch (KindOf(id)) {
        case ValueKind::Date:
            return value.date;
        case ValueKind::Record:
            return value.date.empty() ? "none" : value.date + " " + value.who;
        case ValueKind::Bytes:
            return value.bytes;
        case ValueKind::Number:
            break;
    }
    if (RangeColumn(id) >= 0 && RangeUnit(configuration) < 0) {
        return "--";
    }
    if (id == Id::UnitPair && KnownUnit(static_cast<int>(value.number))) {
        return std::string(kUnitPairs[value.number].text);
    }
    if (id == Id::ProductCode) {
        return std::to_string(value.number) + " (" + NomProduit(static_cast<int>(value.number)) +
               ")";
    }
    return PlainNumber(ValueInUnit(configuration, id), '.');
}

bool IsSetting(Id id) {
    return param::Of(id).settingPlace > 0;
}

bool IsIdentity(Id id) {
    return param::Of(id).identity;
}

std::string_view LabelOf(Id id) {
    return param::Of(id).label;
}

}  // namespace mx::configfile
