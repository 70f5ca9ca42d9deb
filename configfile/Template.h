#pragma once

#include "configfile/Configuration.h"

namespace mx::configfile {

// The template of a configuration: its settings (kSettings) and its product code, nothing else:
// no firmware, serial number, counters, records or memories. It is written into any actuator of
// the product, and never writes a serial number.
Configuration TemplateOf(const Configuration& configuration);

inline bool IsTemplate(const Configuration& configuration) {
    return configuration.kind == FileKind::Template;
}

}  // namespace mx::configfile
