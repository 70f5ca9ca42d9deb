#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/Numbers.h"

using namespace mx;

namespace {

struct ParseCase {
    const char* text;
    char separator;
    bool numeric;
    double value;
};

struct FormatCase {
    double value;
    const char* pattern;
    char separator;
    const char* text;
};

}  // namespace

TEST(Numbers, ReadsTypedTextInEitherSeparatorAndRefusesTheRest) {
    const ParseCase cases[] = {
        {"12", '.', true, 12},
        {"12.5", '.', true, 12.5},
        {"12,5", ',', true, 12.5},
        {"12,5", '.', true, 12.5},  // never a thousands separator
        {"12.5", ',', true, 12.5},  // French keypad point
        {" -3.25 ", '.', true, -3.25},
        {"+7", '.', true, 7},
        {"1.", '.', true, 1},  // while typing
        {".5", ',', true, 0.5},
        {"1,234.5", '.', false, 0},
        {"1.2.3", '.', false, 0},
        {"", '.', false, 0},
        {"   ", '.', false, 0},
        {"-", '.', false, 0},
        {".", '.', false, 0},
        {"abc", '.', false, 0},
        {"12a", '.', false, 0},
        {"1e3", '.', false, 0},
        {"- 5", '.', false, 0},
        {"--5", '.', false, 0},
        {"99999999999999999999", '.', true, 1e20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" with " + c.separator);
        EXPECT_EQ(IsNumeric(c.text, c.separator), c.numeric);
        EXPECT_DOUBLE_EQ(ToNumber(c.text, c.separator), c.value);
    }
}

TEST(Numbers, FormatsTheDisplayPatternsWithTheLocaleSeparator) {
    const FormatCase cases[] = {
        {15.85, "0", '.', "16"},
        {100 / 14.5037738, "0.00", '.', "6.89"},
        {14.5037738, "0.0", ',', "14,5"},
        {50 / 15.85, "0.0", '.', "3.2"},
        {7, "000.0", '.', "007.0"},
        {5, "000.0", ',', "005,0"},
        {1234.5, "000.0", '.', "1234.5"},
        {0.005, "0.00", '.', "0.01"},  // the lowest position
        {2.675, "0.00", '.', "2.68"},  // 2.67499999... in binary, 2.675 as shown
        {0.125, "0.00", '.', "0.13"},  // halves away from zero
        {2.5, "0", '.', "3"},
        {-2.5, "0", '.', "-3"},
        {-3.15, "0.0", '.', "-3.2"},
        {-5, "000.0", '.', "-005.0"},
        {-0.001, "0.00", '.', "0.00"},
        {0, "0.00", ',', "0,00"},
        {32767 / 3.28, "0.00", '.', "9989.94"},
        {32767 / 14.5037738, "0.00", '.', "2259.21"},
        {2147483647, "0", '.', "2147483647"},
        {1e20, "0", '.', "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " as " + c.pattern);
        EXPECT_EQ(FormatNumber(c.value, c.pattern, c.separator), c.text);
    }
}

TEST(Numbers, PlainNumbersAreTheShortestTextInTheLocale) {
    EXPECT_EQ(PlainNumber(80, '.'), "80");
    EXPECT_EQ(PlainNumber(3600, ','), "3600");
    EXPECT_EQ(PlainNumber(0.1, '.'), "0.1");
    EXPECT_EQ(PlainNumber(0.1, ','), "0,1");
    EXPECT_EQ(PlainNumber(-455.5, '.'), "-455.5");
    EXPECT_EQ(PlainNumber(0.0001, '.'), "0.0001");
}

TEST(Numbers, RoundsHalvesToTheEvenNeighbour) {
    const std::pair<double, int64_t> cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999, 2},
        {2.5001, 3},
        {53 * 1.8867924528301887, 100},
        {1e30, std::numeric_limits<int64_t>::max()},
        {-1e30, std::numeric_limits<int64_t>::min()},
        // Beyond 32 bits, which a long holds on Windows.
        {2147483648.0, 2147483648LL},
        {-2147483649.0, -2147483649LL},
    };
    for (const auto& [value, rounded] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(RoundHalfEven(value), rounded);
    }
}
