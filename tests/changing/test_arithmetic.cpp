#include <gtest/gtest.h>

#include <optional>

#include "calibration/Arithmetic.h"
#include "device/Parameters.h"
#include "protocol/Commands.h"

using namespace mx;
using param::Id;

namespace {

// The stored number of a typed value, as the parameter table converts it.
std::optional<int64_t> Stored(Id id, double value) {
    return param::StoredFor(param::Of(id), value);
}

// The word a power setting stores: within what the setting may hold, converted.
std::optional<int64_t> PowerWord(Id id, double value) {
    return param::WithinLimits(param::Of(id), value) ? Stored(id, value) : std::nullopt;
}

}  // namespace

TEST(StaticTravel, TurnsBecomeTopsWithHalvesToEvenAndTheLimitIsTested) {
    const struct {
        double turns;
        std::optional<int> tops;
    } cases[] = {
        {1.5, 682},                     // 682.5 goes to the even neighbour
        {0.5, 228},                     // 227.5 goes up to the even neighbour
        {20, 9100},                     //
        {2, 910},                       //
        {10, 4550},                     //
        {0, 0},                         //
        {144.03, 65534},                // 65533.65, just below the limit
        {144.0321, std::nullopt},       // 65534.61, the limit once rounded
        {65535.0 / 455, std::nullopt},  // exactly 65535 tops
        {144.04, std::nullopt},         // 65538.2
        {-0.01, std::nullopt},          // a negative travel cannot be sent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TurnsToTops(c.turns), c.tops) << c.turns;
    }
}

TEST(StaticTravel, CourseCarriesHighBytesFirstThenTheSignalEnds) {
    const auto course = commands::Course(*TurnsToTops(1.5), *TurnsToTops(20));
    ASSERT_TRUE(course);
    EXPECT_EQ(course->bytes, (ByteArray{0x05, 0x02, 0xAA, 0x23, 0x8C, 4, 20}));
}

TEST(DynamicPoints, SignalLineWithClampsAndEqualEnds) {
    const struct {
        double low, high, value;
        int milliamps;
    } cases[] = {
        {2, 10, 8, 16},     // slope 2, offset 0
        {2, 10, 10.5, 20},  // 21 is brought down to 20
        {2, 10, 2, 4},      // the low point always gives 4
        {2, 10, 0, 4},      // 0 is brought up to 4
        {5, 5, 5, 4},       // equal ends: slope 16
        {5, 5, 5.5, 12},    //
        {5, 5, 6, 20},      //
        {5, 5, 4, 4},       // -12 brought up to 4
        {0, 16, 8.5, 12},   // 12.5 goes to the even neighbour
        {0, 16, 9.5, 14},   // 13.5 goes to the even neighbour
        {-10, 10, 0, 12},   // negative process values convert like positive ones
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SignalMilliamps(c.low, c.high, c.value), c.milliamps)
            << c.low << " " << c.high << " " << c.value;
    }
}

TEST(Configuration, MaxCurrentCounts) {
    const struct {
        double milliamps;
        std::optional<long> counts;
    } cases[] = {
        {20, 11},                 // 10.6
        {20.7, 11},               // taken to 21 first, 11.13
        {100, 53},                //
        {50, 26},                 // 26.5 goes to the even neighbour
        {150, 80},                // 79.5 goes to the even neighbour
        {0, 0},                   //
        {32767, 17367},           // the largest whole mA
        {32767.5, std::nullopt},  // 32768 after the first conversion
        {-32768, -17367},         //
        {-32769, std::nullopt},   //
        {1e12, std::nullopt},     //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stored(Id::MaxCurrent, c.milliamps), c.counts) << c.milliamps;
    }
}

TEST(Override, SetPointIsBroughtIntoZeroToHundred) {
    EXPECT_EQ(SetPointPercent(150), 100);
    EXPECT_EQ(SetPointPercent(-5), 0);
    EXPECT_EQ(SetPointPercent(1e12), 100);
    EXPECT_EQ(SetPointPercent(-1e12), 0);
    EXPECT_EQ(SetPointPercent(50.5), 50);
    EXPECT_EQ(SetPointPercent(99.5), 100);
}

TEST(PowerManagement, ThresholdsAndDelayFitTheStoredWordReadBackSigned) {
    EXPECT_EQ(PowerWord(Id::HighVoltage, 24.5), 22295);
    EXPECT_EQ(PowerWord(Id::HighVoltage, 12), 10920);
    EXPECT_EQ(PowerWord(Id::LowVoltage, 36), 32760);
    // Words above 32767 read back negative: 40 V would come back as -32.018 V.
    EXPECT_EQ(PowerWord(Id::LowVoltage, 36.05), std::nullopt);
    EXPECT_EQ(PowerWord(Id::HighVoltage, 40), std::nullopt);
    EXPECT_EQ(PowerWord(Id::HighVoltage, 72.02), std::nullopt);  // 65538
    EXPECT_EQ(PowerWord(Id::LowVoltage, -0.01), std::nullopt);
    EXPECT_EQ(PowerWord(Id::HighVoltageDelay, 10.4), 10);
    EXPECT_EQ(PowerWord(Id::HighVoltageDelay, 32767), 32767);
    EXPECT_EQ(PowerWord(Id::HighVoltageDelay, 40000), std::nullopt);  // would read -25536 s
    EXPECT_EQ(PowerWord(Id::HighVoltageDelay, 65535), std::nullopt);
}

TEST(SerialNumbers, Signed32BitRange) {
    EXPECT_EQ(Stored(Id::SerialNumber, 2147483647), 2147483647);
    EXPECT_EQ(Stored(Id::SerialNumber, 2147483648.0), std::nullopt);
    EXPECT_EQ(Stored(Id::SerialNumber, -1), -1);
    EXPECT_EQ(Stored(Id::SerialNumber, -2147483648.0), INT32_MIN);
    EXPECT_EQ(Stored(Id::SerialNumber, -2147483649.0), std::nullopt);
    EXPECT_EQ(Stored(Id::SerialNumber, 2.5), 2);
    EXPECT_EQ(Stored(Id::SerialNumber, 3.5), 4);
}
