#pragma once

#include <optional>
#include <string>

#include "configfile/ConfigurationJson.h"

namespace mx::configfile {

// A saved configuration is a few tens of kilobytes; a larger file is none of ours.
inline constexpr size_t kLargestFile = 1 << 20;

// Writes the configuration into `path` at once or not at all (ReplaceFile: a file beside it,
// flushed, then renamed over it; a link's file written, anything but a regular file refused).
// Nothing when it is done, else why; `path` is then unchanged.
std::optional<Problem> SaveConfiguration(const std::string& path,
                                         const Configuration& configuration);

// Why SaveConfiguration(path, ...) would be refused now (CheckReplaceable), before anything is
// read for it. Nothing when it would not.
std::optional<Problem> RefuseSave(const std::string& path);

// The configuration in the file at `path`, or why it cannot be used.
Loaded LoadConfiguration(const std::string& path);

}  // namespace mx::configfile
