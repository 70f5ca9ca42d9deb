#include "platform/CodePage.h"

#include <array>

namespace mx {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five undefined ones stand for the C1 control of the same
// number, as Windows reads them.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsC1Control(char32_t c) {
    return c >= 0x80 && c < 0xA0;
}

// The character at `pos` as its code, moving past it; a byte that is not UTF-8 counts as one.
std::optional<char32_t> NextOrSkip(std::string_view text, size_t& pos) {
    char32_t c = 0;
    if (NextCodePoint(text, pos, c)) {
        return c;
    }
    ++pos;
    return std::nullopt;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool NextCodePoint(std::string_view s, size_t& pos, char32_t& c) {
    const auto lead = static_cast<uint8_t>(s[pos]);
    int length = 0;
    if (lead < 0x80) {
        c = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        length = 4;
    } else {
        return false;
    }
    if (pos + length > s.size()) {
        return false;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    pos += length;
    return true;
}

char32_t Windows1252Character(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte};
}

std::optional<uint8_t> Windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
        return static_cast<uint8_t>(c);
    }
    for (size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string ToWindows1252(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto code = NextOrSkip(utf8, i);
        // The C1 controls that stand for the undefined bytes are no characters of a stamp.
        const auto byte = code && !IsC1Control(*code) ? Windows1252Byte(*code) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::string FromWindows1252(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const char32_t code = Windows1252Character(static_cast<uint8_t>(c));
        AppendUtf8(out, IsC1Control(code) ? U'?' : code);
    }
    return out;
}

std::string FirstCharacters(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t n = 0; n < count && end < text.size(); ++n) {
        NextOrSkip(text, end);
    }
    return text.substr(0, end);
}

}  // namespace mx
