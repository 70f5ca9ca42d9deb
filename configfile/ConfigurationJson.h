#pragma once

#include <optional>
#include <string>

#include "configfile/Configuration.h"

namespace mx::configfile {

// What a saved configuration file says it is, and the newest version of its layout this program
// writes and reads.
inline constexpr char kFormatName[] = "e-Torq MX33 configuration";
// Version 1 holds a whole configuration; version 2 says in "kind" whether it is one or a
// template (the settings and the product only).
inline constexpr int kFormatVersion = 2;
inline constexpr char kExtension[] = ".mx33";

// Why a file or an operation is refused: a fixed English text (the key of its translation) and
// what it is about (names and numbers, shown as they are).
struct Problem {
    std::string message;
    std::string detail;
    std::string text() const { return detail.empty() ? message : message + ": " + detail; }
    bool operator==(const Problem&) const = default;
};

// The file's text: UTF-8 JSON, one value a line, the memories 16 bytes a line with "--" for a
// byte that was not read. A whole configuration is written in the layout of version 1, a
// template in that of version 2.
std::string ToJson(const Configuration& configuration);

// The configuration a file's text holds; nothing, and why, when it is not a configuration of
// ours, is of a newer layout, is cut short or damaged, or holds a value that its bytes in the
// actuator cannot hold.
struct Loaded {
    std::optional<Configuration> configuration;
    Problem problem;
};
Loaded FromJson(const std::string& text);

}  // namespace mx::configfile
