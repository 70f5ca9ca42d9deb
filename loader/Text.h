#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mx {

// Blanks (spaces and tabs) removed from both ends.
std::string Trim(const std::string& text);
std::string ToUpper(std::string text);

// Trims `str` and cuts its next token at the first `delim`; `str` keeps what follows it.
std::string GetToken(std::string& str, const std::string& delim);

// A decimal number such as "270", "-1", "2.70" or "1e3"; nothing for any other text.
std::optional<double> ParseNumber(const std::string& text);
// A number taken to the nearest whole number (halves to the even neighbour) within the range.
std::optional<int64_t> ParseWholeNumber(const std::string& text, int64_t minimum, int64_t maximum);
// Hexadecimal digits without prefix, within the range.
std::optional<int64_t> ParseHexNumber(const std::string& text, int64_t maximum);

// The byte whose two hexadecimal digits start at the 0-based `at`.
std::optional<uint8_t> HexByteAt(const std::string& text, size_t at);

// Upper-case hexadecimal without leading zeros.
std::string Hex(uint32_t value);
// Upper-case hexadecimal left-padded with "0" to `width`.
std::string HexPad(uint32_t value, int width);

}  // namespace mx
