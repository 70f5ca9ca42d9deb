#include "configfile/Comparison.h"

#include <algorithm>

namespace mx::configfile {

using param::Id;

namespace {

bool Same(const Configuration& first, const Configuration& second, Id id) {
    // A range value is a number in a unit of its pair.
    if (RangeColumn(id) >= 0 && RangeUnit(first) != RangeUnit(second)) {
        return false;
    }
    return first[id] == second[id];
}

ComparedRow ValueRow(const Configuration& first, const Configuration& second, Id id, RowKind kind) {
    ComparedRow row;
    row.key = param::Of(id).key;
    row.label = LabelOf(id);
    row.kind = kind;
    row.first = ValueText(first, id);
    row.second = ValueText(second, id);
    row.unit = UnitOf(first, id);
    const std::string otherUnit = UnitOf(second, id);
    if (otherUnit != row.unit && second[id].known() && !otherUnit.empty()) {
        row.second += " " + otherUnit;
    }
    row.differs = first[id].known() && second[id].known() && !Same(first, second, id);
    row.ids = {id};
    return row;
}

// A line of the identity made of several values, compared by its text.
ComparedRow TextRow(const std::string& key, const std::string& label, const std::string& first,
                    const std::string& second, std::vector<Id> ids) {
    ComparedRow row;
    row.key = key;
    row.label = label;
    row.kind = RowKind::Identity;
    row.first = first.empty() ? "--" : first;
    row.second = second.empty() ? "--" : second;
    row.differs = !first.empty() && !second.empty() && first != second;
    row.ids = std::move(ids);
    return row;
}

bool Shown(Id id) {
    return IsSetting(id) || IsIdentity(id) || id == Id::HighPoint;
}

// The travel is compared as a setting, but no restore writes it.
ComparedRow TravelRow(const Configuration& first, const Configuration& second) {
    ComparedRow row = ValueRow(first, second, Id::HighPoint, RowKind::Setting);
    row.restored = false;
    if (row.differs) {
        row.label = kTravelDiffers;
    }
    return row;
}

}  // namespace

int Comparison::differences() const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ComparedRow& row) {
        return row.differs && row.kind == RowKind::Setting;
    }));
}

int Comparison::otherDifferences() const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ComparedRow& row) {
        return row.differs && row.kind != RowKind::Setting;
    }));
}

Comparison Compare(const Configuration& first, const Configuration& second) {
    Comparison comparison;
    for (const Id id : kSettings) {
        comparison.rows.push_back(ValueRow(first, second, id, RowKind::Setting));
    }
    comparison.rows.push_back(TravelRow(first, second));
    comparison.rows.push_back(ValueRow(first, second, Id::ProductCode, RowKind::Identity));
    comparison.rows.push_back(TextRow("firmwareVersion", "Firmware version",
                                      FirmwareVersionText(first), FirmwareVersionText(second),
                                      {Id::VersionMajor, Id::VersionDigit, Id::VersionMinor}));
    comparison.rows.push_back(ValueRow(first, second, Id::SerialNumber, RowKind::Identity));
    comparison.rows.push_back(TextRow("bootloaderVersion", "Bootloader version",
                                      BootloaderVersion(first), BootloaderVersion(second),
                                      {Id::BootloaderLow, Id::BootloaderHigh}));
    for (const param::Parameter& row : param::kTable) {
        if (!Shown(row.id)) {
            comparison.rows.push_back(ValueRow(first, second, row.id, RowKind::Information));
        }
    }
    return comparison;
}

std::vector<ComparedRow> RowsOf(const Configuration& configuration) {
    return Compare(configuration, configuration).rows;
}

}  // namespace mx::configfile
