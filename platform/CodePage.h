#pragma once

#include <string>

namespace mx {

// The single-byte code page of the actuator's stamps and of the report files (Windows-1252).
// A character it does not hold, or a byte that is not UTF-8, becomes "?".
std::string ToWindows1252(const std::string& utf8);
// Bytes of that code page as UTF-8; the five unassigned codes read as "?".
std::string FromWindows1252(const std::string& bytes);

// The first `count` characters of UTF-8 text (a byte that is not UTF-8 counts as one).
std::string FirstCharacters(const std::string& text, size_t count);

}  // namespace mx
