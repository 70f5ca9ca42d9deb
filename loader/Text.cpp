#include "loader/Text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace mx {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    return kHexDigitValues[static_cast<unsigned char>(c)];
}

// Skips a run of digits from `at`; true when there was at least one.
bool SkipDigits(const std::string& text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at > start;
}

bool IsDecimalNumber(const std::string& text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    bool digits = SkipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits = SkipDigits(text, at) || digits;
    }
    if (!digits) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!SkipDigits(text, at)) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string ToUpper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string GetToken(std::string& str, const std::string& delim) {
    str = Trim(str);
    if (str.empty()) {
        return {};
    }
    const size_t at = delim.empty() ? std::string::npos : str.find(delim);
    if (at == std::string::npos) {
        std::string token = str;
        str.clear();
        return token;
    }
    std::string token = str.substr(0, at);
    str = str.substr(at + 1);
    return token;
}

std::optional<double> ParseNumber(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (!IsDecimalNumber(trimmed)) {
        return std::nullopt;
    }
    const double value = std::strtod(trimmed.c_str(), nullptr);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> ParseWholeNumber(const std::string& text, int64_t minimum, int64_t maximum) {
    const std::optional<double> number = ParseNumber(text);
    if (!number) {
        return std::nullopt;
    }
    // The default rounding mode takes halves to the even neighbour.
    const double whole = std::nearbyint(*number);
    if (whole < static_cast<double>(minimum) || whole > static_cast<double>(maximum)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(whole);
}

std::optional<int64_t> ParseHexNumber(const std::string& text, int64_t maximum) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.size() > 8) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : trimmed) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    if (value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::string Fill(const std::string& text, std::initializer_list<std::string> values) {
    std::string filled;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t index = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : 9;
        if (text[i] == '%' && index < values.size()) {
            filled += values.begin()[index];
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

std::string Hex(uint32_t value) {
    return HexPad(value, 1);
}

std::string HexPad(uint32_t value, int width) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    }
    return text;
}

}  // namespace mx
