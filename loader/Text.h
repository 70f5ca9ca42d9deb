#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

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

// The value of each character as a hexadecimal digit, -1 for any other character.
inline constexpr std::array<int8_t, 256> kHexDigitValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = values['a' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
}();

// The byte whose two hexadecimal digits start at the 0-based `at`. Inline: the HEX check reads
// every byte of a file through it.
inline std::optional<uint8_t> HexByteAt(std::string_view text, size_t at) {
    if (at + 2 > text.size()) {
        return std::nullopt;
    }
    const int high = kHexDigitValues[static_cast<unsigned char>(text[at])];
    const int low = kHexDigitValues[static_cast<unsigned char>(text[at + 1])];
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(high << 4 | low);
}

// `text` with %1 to %9 replaced by the values in order; the values themselves are not looked at.
std::string Fill(const std::string& text, std::initializer_list<std::string> values);

// Upper-case hexadecimal without leading zeros.
std::string Hex(uint32_t value);
// Upper-case hexadecimal left-padded with "0" to `width`.
std::string HexPad(uint32_t value, int width);

}  // namespace mx
