#pragma once

#include <string>

#include "platform/Services.h"

namespace mx {

// Formats `when` with a Qt-style pattern: d dd M MM yy yyyy H HH h hh m mm s ss, AP/ap (or A/a)
// for the morning/afternoon marker, 'quoted' text as is ('' for a quote); every other character
// is copied unchanged.
std::string FormatDateTime(const LocalDateTime& when, const std::string& pattern);

}  // namespace mx
