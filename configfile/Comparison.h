#pragma once

#include <string>
#include <vector>

#include "configfile/Configuration.h"

namespace mx::configfile {

enum class RowKind {
    Setting,      // a value a restore writes: its differences are counted
    Identity,     // product, firmware, serial number, bootloader
    Information,  // counters, records, dates, position and the rest: they change as it works
};

// One line of a comparison of two configurations (a file and an actuator, or two files).
struct ComparedRow {
    std::string key;    // the parameter table's key, or firmwareVersion, bootloaderVersion
    std::string label;  // in English
    RowKind kind = RowKind::Information;
    std::string first;           // the first configuration's value ("--" when not known)
    std::string second;          // the second's, with its unit when it is in another unit
    std::string unit;            // the unit of the first
    bool differs = false;        // both are known and they differ
    std::vector<param::Id> ids;  // the values of the parameter table the line stands for
    // A setting a restore writes; false for the travel, which only a calibration changes: a file
    // must not move the valve's end points. Its difference is counted all the same.
    bool restored = true;
};

struct Comparison {
    std::vector<ComparedRow> rows;  // the settings first, then the identity, then the rest
    // The settings that differ, the travel among them; what "equal" means for a file and an
    // actuator.
    int differences() const;
    // The other lines that differ (counters, records, identity), shown but not counted.
    int otherDifferences() const;
};

Comparison Compare(const Configuration& first, const Configuration& second);

// The label of the travel where it differs: it says that only a calibration changes it.
inline constexpr char kTravelDiffers[] = "Travel (by calibration only)";

// The lines of one configuration alone, in the same order, its values as `first`.
std::vector<ComparedRow> RowsOf(const Configuration& configuration);

}  // namespace mx::configfile
