#include "store/TextCodec.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"

namespace mx {

namespace {

// True when none of the eight bytes at `at` has its high bit set.
bool EightAscii(const char* at) {
    uint64_t eight = 0;
    std::memcpy(&eight, at, sizeof eight);
    return (eight & 0x8080808080808080) == 0;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    char32_t c = 0;
    while (pos < bytes.size()) {
        // Most of a file is ASCII, taken eight bytes at a time.
        if (pos + 8 <= bytes.size() && EightAscii(bytes.data() + pos)) {
            pos += 8;
        } else if (static_cast<uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
        } else if (!NextCodePoint(bytes, pos, c)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> DecodeSingleByte(std::string_view bytes, FileEncoding encoding) {
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<uint8_t>(byte);
        if (encoding == FileEncoding::Ascii && b >= 0x80) {
            return std::nullopt;
        }
        const bool mapped = encoding == FileEncoding::Windows1252 && b >= 0x80 && b < 0xA0;
        AppendUtf8(out, mapped ? Windows1252Character(b) : char32_t{b});
    }
    return out;
}

std::optional<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    auto unit = [&](size_t i) -> char32_t {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) {
                return std::nullopt;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        AppendUtf8(out, c);
    }
    return out;
}

void AppendUtf16(std::string& out, char32_t unit, bool bigEndian) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

std::string EncodeUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    AppendUtf16(out, 0xFEFF, bigEndian);
    size_t pos = 0;
    char32_t c = 0;
    while (pos < utf8.size() && NextCodePoint(utf8, pos, c)) {
        if (c >= 0x10000) {
            AppendUtf16(out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
            AppendUtf16(out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
        } else {
            AppendUtf16(out, c, bigEndian);
        }
    }
    return out;
}

std::optional<uint8_t> SingleByteOf(char32_t c, FileEncoding encoding) {
    if (c < 0x80 || (encoding == FileEncoding::Latin1 && c < 0x100)) {
        return static_cast<uint8_t>(c);
    }
    if (encoding == FileEncoding::Windows1252) {
        if (c >= 0xA0 && c < 0x100) {
            return static_cast<uint8_t>(c);
        }
        if (const auto byte = Windows1252Byte(c)) {
            return byte;
        }
    }
    return std::nullopt;
}

std::string EncodeSingleByte(std::string_view utf8, FileEncoding encoding) {
    std::string out;
    size_t pos = 0;
    char32_t c = 0;
    while (pos < utf8.size() && NextCodePoint(utf8, pos, c)) {
        if (const auto byte = SingleByteOf(c, encoding)) {
            out += static_cast<char>(*byte);
        } else {
            out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
        }
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The value of encoding="..." in the XML declaration, or an empty text when there is none.
std::string DeclaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml")) {
        return "";
    }
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos) {
        return "";
    }
    pos = declaration.find_first_of("\"'", pos);
    if (pos == std::string_view::npos) {
        return "";
    }
    const size_t end = declaration.find(declaration[pos], pos + 1);
    if (end == std::string_view::npos) {
        return "";
    }
    return Lower(declaration.substr(pos + 1, end - pos - 1));
}

char32_t UpperCodePoint(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x131) {
        return 'I';
    }
    if (c == 0x17F) {
        return 'S';
    }
    // Latin Extended-A pairs: upper case on the even code in these ranges, on the odd in the
    // others.
    const bool evenUpper =
        (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 1) || (oddUpper && c % 2 == 0)) {
        return c - 1;
    }
    return c;
}

}  // namespace

std::optional<FileEncoding> DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return FileEncoding::Utf8Bom;
    }
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
        bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        return std::nullopt;  // UTF-32
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("<\0", 2))) {
        return FileEncoding::Utf16Le;
    }
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2))) {
        return FileEncoding::Utf16Be;
    }
    const std::string declared = DeclaredEncoding(bytes);
    if (declared.empty() || declared == "utf-8" || declared == "utf8") {
        return FileEncoding::Utf8;
    }
    if (declared == "iso-8859-1" || declared == "iso8859-1" || declared == "iso_8859-1" ||
        declared == "latin1" || declared == "latin-1") {
        return FileEncoding::Latin1;
    }
    if (declared == "windows-1252" || declared == "cp1252") {
        return FileEncoding::Windows1252;
    }
    if (declared == "us-ascii" || declared == "ascii") {
        return FileEncoding::Ascii;
    }
    return std::nullopt;
}

std::optional<std::string> DecodeToUtf8(std::string bytes, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Utf8:
        case FileEncoding::Utf8Bom:
            if (encoding == FileEncoding::Utf8Bom) {
                bytes.erase(0, 3);
            }
            if (!IsValidUtf8(bytes)) {
                return std::nullopt;
            }
            return bytes;
        case FileEncoding::Utf16Le:
        case FileEncoding::Utf16Be: {
            const bool bigEndian = encoding == FileEncoding::Utf16Be;
            const bool bom = bytes.starts_with(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
            return DecodeUtf16(std::string_view(bytes).substr(bom ? 2 : 0), bigEndian);
        }
        case FileEncoding::Latin1:
        case FileEncoding::Windows1252:
        case FileEncoding::Ascii:
            return DecodeSingleByte(bytes, encoding);
    }
    return std::nullopt;
}

std::string EncodeFromUtf8(std::string_view utf8, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Utf8:
            return std::string(utf8);
        case FileEncoding::Utf8Bom:
            return "\xEF\xBB\xBF" + std::string(utf8);
        case FileEncoding::Utf16Le:
        case FileEncoding::Utf16Be:
            return EncodeUtf16(utf8, encoding == FileEncoding::Utf16Be);
        case FileEncoding::Latin1:
        case FileEncoding::Windows1252:
        case FileEncoding::Ascii:
            return EncodeSingleByte(utf8, encoding);
    }
    return std::string(utf8);
}

std::string UpperCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        char32_t c = 0;
        if (NextCodePoint(utf8, pos, c)) {
            AppendUtf8(out, UpperCodePoint(c));
        } else {
            out += utf8[start];
            pos = start + 1;
        }
    }
    return out;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace mx
