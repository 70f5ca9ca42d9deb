#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "tests/support/FakeServices.h"

using namespace mx;

namespace {

struct WordCase {
    double value;
    ByteArray bytes;
};

class WordToBytes : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordToBytes, Splits) {
    EXPECT_EQ(MotVersOctets(GetParam().value), GetParam().bytes) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordToBytes,
    ::testing::Values(WordCase{0, {0, 0}}, WordCase{-1, {255, 255}}, WordCase{255, {255, 0}},
                      WordCase{256, {0, 1}}, WordCase{32767, {255, 127}},
                      WordCase{-32768, {0, 128}}, WordCase{65535, {255, 255}},
                      // Beyond 16 bits from 0 up: the low byte stays, the high byte becomes 0.
                      WordCase{65536, {0, 0}}, WordCase{70000, {112, 0}},
                      // Halves go to the even neighbour, and rounding comes before the split.
                      WordCase{2.5, {2, 0}}, WordCase{3.5, {4, 0}}, WordCase{255.6, {0, 1}},
                      WordCase{-0.5, {0, 0}}, WordCase{-1.5, {254, 255}},
                      // Below -65536 the value wraps as a 16-bit two's complement.
                      WordCase{-65536, {0, 0}}, WordCase{-65537, {255, 255}},
                      WordCase{-70000, {0x90, 0xEE}}, WordCase{-1e300, {0, 0}},
                      WordCase{std::numeric_limits<double>::quiet_NaN(), {0, 0}}));

TEST(Words, BytesToSignedWord) {
    EXPECT_EQ(OctetsVersMot({255, 255}), -1);
    EXPECT_EQ(OctetsVersMot({0, 128}), -32768);
    EXPECT_EQ(OctetsVersMot({255, 127}), 32767);
    EXPECT_EQ(OctetsVersMot({0x34, 0x12}), 0x1234);
    EXPECT_EQ(OctetsVersMot({1}), 0);
    EXPECT_EQ(OctetsVersMot({1, 2, 3}), 0);
    for (int value : {-32768, -300, -1, 0, 1, 455, 32767}) {
        EXPECT_EQ(OctetsVersMot(MotVersOctets(value)), value);
    }
}

TEST(Integers, RoundTripAndByteOrder) {
    EXPECT_EQ(EntierVersOctets(-2), (ByteArray{254, 255, 255, 255}));
    EXPECT_EQ(OctetsVersEntier({254, 255, 255, 255}), -2);
    EXPECT_EQ(EntierVersOctets(0x12345678), (ByteArray{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(OctetsVersEntier({0, 0, 0, 0x80}), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(OctetsVersEntier({255, 255, 255, 127}), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(OctetsVersEntier({1, 2, 3}), 0);
    EXPECT_EQ(OctetsVersEntier({1, 2, 3, 4, 5}), 0);
    for (int32_t value : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 123456789,
                          std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(OctetsVersEntier(EntierVersOctets(value)), value);
    }
}

struct StampCase {
    LocalDateTime date;
    int32_t stamp;      // what DateVersSecondes gives
    std::string shown;  // SecondesVersDate of that stamp, dd/MM/yyyy
};

class Stamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(Stamps, DateToStampAndBack) {
    const StampCase c = GetParam();
    test::FakeLocale locale;
    EXPECT_EQ(DateVersSecondes(c.date), c.stamp);
    EXPECT_EQ(SecondesVersDate(c.stamp, locale), c.shown);
}

// Stamps are the ordinary counts of seconds since 1970 of the date shown in the comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stamps,
    ::testing::Values(
        StampCase{{1970, 1, 1, 0, 0, 0}, 0, "01/01/1970 00:00:00"},
        StampCase{{1970, 1, 2, 0, 0, 0}, 86400, "02/01/1970 00:00:00"},
        StampCase{{2023, 3, 1, 0, 0, 0}, 1677628800, "01/03/2023 00:00:00"},
        StampCase{{2024, 2, 28, 12, 0, 0}, 1709121600, "28/02/2024 12:00:00"},
        StampCase{{2024, 2, 29, 12, 0, 0}, 1709294400, "29/02/2024 12:00:00"},  // 2024-03-01
        StampCase{{2024, 3, 1, 12, 0, 0}, 1709380800, "01/03/2024 12:00:00"},   // 2024-03-02
        StampCase{{2024, 12, 31, 8, 0, 0}, 1735718400, "01/01/2025 08:00:00"},  // 2025-01-01
        StampCase{{2025, 1, 1, 8, 0, 0}, 1735718400, "01/01/2025 08:00:00"},
        StampCase{{2000, 3, 1, 0, 0, 0}, 951955200, "01/03/2000 00:00:00"},  // 2000-03-02
        StampCase{{2038, 1, 19, 3, 14, 7}, 2147483647, "19/01/2038 03:14:07"},
        // Past the signed 32-bit range the stamp stays at its last second.
        StampCase{{2038, 1, 19, 3, 14, 8}, 2147483647, "19/01/2038 03:14:07"},
        StampCase{{2100, 6, 1, 0, 0, 0}, 2147483647, "19/01/2038 03:14:07"},
        StampCase{{1969, 12, 31, 23, 59, 59}, -1, "31/12/1969 23:59:59"}));

TEST(Stamps, SeparateTimeOfDayReplacesTheDatesTime) {
    EXPECT_EQ(DateVersSecondes({2023, 3, 1, 17, 45, 10}, TimeOfDay{0, 0, 1}), 1677628801);
    EXPECT_EQ(DateVersSecondes({1970, 1, 1, 5, 0, 0}, TimeOfDay{23, 59, 59}), 86399);
}

TEST(Stamps, DatesBeforeTheLastDayOf1899AndInvalidDatesGiveZero) {
    EXPECT_EQ(DateVersSecondes({1899, 12, 30, 12, 0, 0}), 0);
    EXPECT_EQ(DateVersSecondes({1850, 6, 1, 0, 0, 0}), 0);
    // From 31 December 1899 on the stamp is computed; below the 32-bit range it is held there.
    EXPECT_EQ(DateVersSecondes({1899, 12, 31, 0, 0, 0}), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(DateVersSecondes({2023, 2, 29, 0, 0, 0}), 0);
    EXPECT_EQ(DateVersSecondes({2023, 13, 1, 0, 0, 0}), 0);
    EXPECT_EQ(DateVersSecondes({2023, 1, 1, 24, 0, 0}), 0);
    EXPECT_EQ(DateVersSecondes({2023, 1, 1, 0, 0, 0}, TimeOfDay{0, 60, 0}), 0);
}

TEST(Stamps, TextFollowsTheLocalesShortDatePattern) {
    test::FakeLocale locale;
    locale.datePattern = "M/d/yy";
    EXPECT_EQ(SecondesVersDate(1677628800 + 3661, locale), "3/1/23 01:01:01");
    locale.datePattern = "yyyy-MM-dd";
    EXPECT_EQ(SecondesVersDate(0, locale), "1970-01-01 00:00:00");
    EXPECT_EQ(FormatDateCourte(locale), "yyyy-MM-dd");
    locale.datePattern = "";
    EXPECT_EQ(FormatDateCourte(locale), "yyyy-MM-dd");
}

TEST(Stamps, OldestStampIsShownWithoutOverflow) {
    test::FakeLocale locale;
    EXPECT_EQ(SecondesVersDate(std::numeric_limits<int32_t>::min(), locale), "13/12/1901 20:45:52");
}

TEST(TimeText, TwentyFourHourForm) {
    EXPECT_EQ(HeureTexte(0, 0, 0), "00:00:00");
    EXPECT_EQ(HeureTexte(8, 5, 3), "08:05:03");
    EXPECT_EQ(HeureTexte(23, 59, 59), "23:59:59");
    EXPECT_EQ(HeureTexte(12, 90, 0), "13:30:00");
    EXPECT_EQ(HeureTexte(24, 0, 0), "00:00:00");
}

}  // namespace
