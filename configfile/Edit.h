#pragma once

#include <optional>
#include <string>
#include <vector>

#include "configfile/Configuration.h"
#include "platform/Services.h"

namespace mx::configfile {

// The settings a saved file lets the user change without an actuator, in the order of the
// window's tabs: those a restore writes, but the unit pair, in whose units the range is.
std::vector<param::Id> EditableSettings();

// What is typed for a setting, checked against its row of the parameter table in its unit (the
// range values in the units of the file's pair): the stored number, or why it is refused.
struct Entry {
    std::optional<int64_t> stored;
    std::string problem;  // in English: "not a number", "80 to 455"
};
// `text` is a number with a point or `separator` for its decimals.
Entry CheckEntry(const Configuration& configuration, param::Id id, const std::string& text,
                 char separator);

// The entry's value put in the configuration; false when the entry is refused.
bool TakeEntry(Configuration& configuration, param::Id id, const Entry& entry);

// Marks the configuration edited now, by the computer and the user the services name.
void MarkEdited(Configuration& configuration, Services& services);

}  // namespace mx::configfile
