/*
 * Turns what is typed for a setting into the stored number of a configuration held in memory.
 * CheckEntry only judges and hands back an Entry, and TakeEntry puts an accepted one in place.
 * Neither sets the edit mark: the caller asks MarkEdited for it.
 */
#include "configfile/Edit.h"

#include <cmath>

#include "device/Records.h"
#include "platform/Numbers.h"

namespace mx::configfile {

using param::Id;

std::vector<Id> EditableSettings() {
    std::vector<Id> ids;
    for (const Id id : kSettings) {
        if (id != Id::UnitPair) {
            ids.push_back(id);
        }
    }
    return ids;
}

Entry CheckEntry(const Configuration& configuration, Id id, const std::string& text,
                 char separator) {
    if (!IsNumeric(text, separator)) {
        return {std::nullopt, "not a number"};
    }
    const double value = ToNumber(text, separator);
    const int unit = RangeUnit(configuration);
    const std::string limits = EntryLimitsText(configuration, id);
    if (!param::WithinLimits(param::Of(id), value, unit)) {
        return {std::nullopt, limits};
    }
    // A value within its limits can still have no stored number, so it is refused here too.
    const std::optional<int64_t> stored = StoredOfValue(id, value, unit);
    if (!stored) {
        return {std::nullopt, limits.empty() ? "does not fit the actuator's memory" : limits};
    }
    return {stored, ""};
}

bool TakeEntry(Configuration& configuration, Id id, const Entry& entry) {
    if (!entry.stored) {
        return false;
    }
    SavedValue& value = configuration[id];
    // Reset first, so that nothing from an earlier read stays beside the new number.
    value = SavedValue{};
    value.outcome = Outcome::Read;
    value.number = *entry.stored;
    return true;
}

void MarkEdited(Configuration& configuration, Services& services) {
    configuration.edited =
        EditMark{services.clock.now(), ComputerName(services.names), UserName(services.names)};
}

}  // namespace mx::configfile
