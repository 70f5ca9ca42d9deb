#pragma once

// What the XML files need of the system besides XmlFile.h's reading, comparing and replacing,
// whose POSIX and Windows forms are XmlFilePosix.cpp and XmlFileWindows.cpp.

#include <chrono>
#include <filesystem>

namespace mx {

// ReplaceFile's temporary file is named path + this suffix, its X replaced by letters and digits.
inline constexpr const char* kTemporarySuffix = ".XXXXXX";

// Whether `path` is a regular file (not a link) that belongs to the user running the program
// and was last written before `oldest`.
bool IsStaleFileOfUser(const std::filesystem::path& path,
                       std::chrono::system_clock::time_point oldest);

}  // namespace mx
