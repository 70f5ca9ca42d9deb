#include "platform/Numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

namespace mx {

namespace {

bool isSeparator(char c, char decimalSeparator) {
    return c == decimalSeparator || c == '.' || c == ',';
}

// The text with its blanks trimmed and its separator turned into '.', when it is a number.
std::optional<std::string> normalized(const std::string& text, char decimalSeparator) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    std::string plain;
    size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            plain += c;
        } else if (isSeparator(c, decimalSeparator) && !separator) {
            separator = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    return plain;
}

std::optional<double> parsed(const std::string& text, char decimalSeparator) {
    const auto plain = normalized(text, decimalSeparator);
    if (!plain) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain->data(), plain->data() + plain->size(), value);
    if (error != std::errc() || end != plain->data() + plain->size()) {
        return std::nullopt;
    }
    return value;
}

// |value| rounded to `decimals` places, as a digit string without a point.
std::string scaledDigits(double value, int decimals) {
    constexpr int kSignificant = 15;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificant - 1, std::fabs(value));
    // buffer: d.dddddddddddddde[+-]XX
    int64_t mantissa = buffer[0] - '0';
    for (int k = 2; k < kSignificant + 1; ++k) {
        mantissa = mantissa * 10 + (buffer[k] - '0');
    }
    const int exponent = std::atoi(buffer + kSignificant + 2);
    const int shift = exponent - (kSignificant - 1) + decimals;
    if (shift >= 0) {
        return std::to_string(mantissa) + std::string(shift, '0');
    }
    if (-shift > kSignificant) {
        return "0";
    }
    int64_t divisor = 1;
    for (int k = 0; k < -shift; ++k) {
        divisor *= 10;
    }
    int64_t whole = mantissa / divisor;
    if ((mantissa % divisor) * 2 >= divisor) {
        ++whole;
    }
    return std::to_string(whole);
}

}  // namespace

bool IsNumeric(const std::string& text, char decimalSeparator) {
    return parsed(text, decimalSeparator).has_value();
}

double ToNumber(const std::string& text, char decimalSeparator) {
    return parsed(text, decimalSeparator).value_or(0.0);
}

std::string FormatNumber(double value, std::string_view pattern, char decimalSeparator) {
    const size_t point = pattern.find('.');
    const int integerDigits = static_cast<int>(point == std::string::npos ? pattern.size() : point);
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    if (!std::isfinite(value)) {
        value = 0;
    }
    std::string digits = scaledDigits(value, decimals);
    const size_t minimum = static_cast<size_t>(std::max(integerDigits, 1) + decimals);
    if (digits.size() < minimum) {
        digits.insert(0, minimum - digits.size(), '0');
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !zero) ? "-" : "";
    text += digits.substr(0, digits.size() - decimals);
    if (decimals > 0) {
        text += decimalSeparator;
        text += digits.substr(digits.size() - decimals);
    }
    return text;
}

std::string PlainNumber(double value, char decimalSeparator) {
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == '.') {
            c = decimalSeparator;
        }
    }
    return text;
}

int64_t RoundHalfEven(double value) {
    constexpr double kLowest = static_cast<double>(std::numeric_limits<int64_t>::min());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<int64_t>::max());
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= kLowest) {
        return std::numeric_limits<int64_t>::min();
    }
    if (value >= kHighest) {
        return std::numeric_limits<int64_t>::max();
    }
    // The default rounding mode takes ties to the even neighbour.
    return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace mx
