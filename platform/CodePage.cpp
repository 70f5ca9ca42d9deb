#include "platform/CodePage.h"

#include <optional>

namespace mx {

namespace {

// Unicode code points of the bytes 0x80 to 0x9F; 0 where the code page assigns none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char singleByte(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<char>(code);
    }
    for (int k = 0; k < 32; ++k) {
        if (kHighControls[k] != 0 && kHighControls[k] == code) {
            return static_cast<char>(0x80 + k);
        }
    }
    return '?';
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point starting at `i`, moving `i` past it; nothing for a byte that is not UTF-8.
std::optional<char32_t> nextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < length; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (byte(i++) & 0x3F);
    }
    return code;
}

}  // namespace

std::string ToWindows1252(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto code = nextCodePoint(utf8, i);
        out += code ? singleByte(*code) : '?';
    }
    return out;
}

std::string FromWindows1252(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool high = byte >= 0x80 && byte < 0xA0;
        if (high && kHighControls[byte - 0x80] == 0) {
            out += '?';
        } else {
            appendUtf8(out, high ? kHighControls[byte - 0x80] : byte);
        }
    }
    return out;
}

std::string FirstCharacters(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t n = 0; n < count && end < text.size(); ++n) {
        nextCodePoint(text, end);
    }
    return text.substr(0, end);
}

}  // namespace mx
