#pragma once

#include <filesystem>
#include <string>

namespace mx {

// Paths are kept as UTF-8 text throughout the program; these convert them to and from the
// system's paths without going through a code page (on Windows a path is wide text).
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

}  // namespace mx
