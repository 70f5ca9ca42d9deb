#pragma once

#include <filesystem>
#include <string>

namespace mx {

// Paths are kept as UTF-8 text throughout the program; these convert them to and from the
// system's paths without going through a code page (on Windows a path is wide text).
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

// Whether `path` starts from a root, so that it is not taken relative to a folder: "/..." on
// POSIX; on Windows a drive's root ("C:\..."), the present drive's ("\..."), a share
// ("\\server\...") or a device ("\\.\..."), which the standard library does not all take for
// absolute.
bool IsAbsolutePath(const std::string& path);

// `name` in `folder`, joined as text with the system's separator (\ on Windows).
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace mx
