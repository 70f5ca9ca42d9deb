#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

// UTF-8, as every text inside the program is written.
void AppendUtf8(std::string& out, char32_t c);
// Reads the character at `pos` and moves past it; false on a malformed sequence (an overlong
// form, a surrogate, a cut one), leaving `pos` where it was.
bool NextCodePoint(std::string_view s, size_t& pos, char32_t& c);

// The character of a Windows-1252 byte; the five bytes the code page leaves undefined stand for
// the C1 control of the same number, as Windows reads them.
char32_t Windows1252Character(uint8_t byte);
// The byte of a character in Windows-1252; nothing when the code page does not hold it.
std::optional<uint8_t> Windows1252Byte(char32_t c);

// The single-byte code page of the actuator's stamps and of the report files (Windows-1252).
// A character it does not hold, or a byte that is not UTF-8, becomes "?".
std::string ToWindows1252(const std::string& utf8);
// Bytes of that code page as UTF-8; the five unassigned codes read as "?".
std::string FromWindows1252(const std::string& bytes);

// The first `count` characters of UTF-8 text (a byte that is not UTF-8 counts as one).
std::string FirstCharacters(const std::string& text, size_t count);

}  // namespace mx
