#pragma once

#include <cstdint>

#include <string>
#include <string_view>

namespace mx {

// Numbers as the user types and reads them, with the decimal separator of the user's locale.
// Both '.' and ',' are taken as the decimal point when reading (a French keypad gives '.'), so
// that neither is ever mistaken for a thousands separator; blanks around the number are allowed
// and a number may start or end with its separator ("1." while typing, ".5").

// True when the text is a plain decimal number: optional sign, digits, at most one separator.
bool IsNumeric(const std::string& text, char decimalSeparator);
// The number in the text; 0 when the text is not numeric.
double ToNumber(const std::string& text, char decimalSeparator);
// The value in a digit pattern ("0", "0.0", "0.00", "000.0"): as many decimals as the pattern
// has after its point, at least as many integer digits as it has before it, halves away from
// zero on the value as shown to 15 significant digits. A zero result has no minus sign.
std::string FormatNumber(double value, std::string_view pattern, char decimalSeparator);
// The shortest plain text (no exponent) that reads back as the value (80, 3600, 0.1, 0.0001),
// with the locale separator.
std::string PlainNumber(double value, char decimalSeparator);
// The nearest whole number, halves to the even neighbour; clamped to the range of 64 bits (long
// is 32 bits on Windows, too few for the values checked against 32-bit limits).
int64_t RoundHalfEven(double value);

}  // namespace mx
