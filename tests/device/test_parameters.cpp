// The parameter table: every row names its own bytes, once, in its memory, and converts its
// values both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "device/Parameters.h"

using namespace mx;
using namespace mx::param;

namespace {

int EncodedSize(Encoding encoding) {
    switch (encoding) {
        case Encoding::U8:
            return 1;
        case Encoding::S16:
            return 2;
        case Encoding::S32:
        case Encoding::Stamp:
            return 4;
        case Encoding::Record:
            return 32;
        default:
            return 0;  // bytes without a meaning: any size
    }
}

}  // namespace

TEST(ParameterTable, EveryRowHasItsOwnNameAndItsOwnBytesInItsMemory) {
    std::set<std::string_view> keys;
    std::set<int> addresses;
    for (const Parameter& row : kTable) {
        SCOPED_TRACE(std::string(row.key));
        EXPECT_TRUE(keys.insert(row.key).second) << "name used twice";
        EXPECT_EQ(Find(row.key), &row);
        const int base = row.external ? address::kExternalBase : 0;
        EXPECT_GE(row.address, base);
        EXPECT_LE(row.address + row.size, base + 256);
        if (EncodedSize(row.encoding) != 0) {
            EXPECT_EQ(row.size, EncodedSize(row.encoding));
        }
        for (int k = 0; k < row.size; ++k) {
            EXPECT_TRUE(addresses.insert(row.address + k).second)
                << "address " << row.address + k << " belongs to two rows";
        }
    }
    EXPECT_EQ(Find("noSuchValue"), nullptr);
}

TEST(ParameterTable, ScaledValuesConvertBothWaysWithinHalfACount) {
    const struct {
        Id id;
        double value;
        int64_t stored;
    } cases[] = {
        {Id::MaxCurrent, 200, 106},      // 200 / (100/53) = 106.0
        {Id::MaxCurrent, 20, 11},        // 10.6
        {Id::HighVoltage, 24.5, 22295},  // x 910
        {Id::LowVoltage, 18, 16380},     // 16380.0
        {Id::HighPoint, 2, 10920},       // turns x 5460
        {Id::ActionTime, 255.5, 256},    // half a count rounds up
        {Id::SerialNumber, -1, -1},      // unscaled
    };
    for (const auto& c : cases) {
        const Parameter& row = Of(c.id);
        SCOPED_TRACE(std::string(row.key));
        EXPECT_EQ(StoredFor(row, c.value), c.stored);
        const double back = ValueOf(row, c.stored);
        const double halfCount = row.scaling == Scaling::UnitsPerCount   ? row.factor / 2
                                 : row.scaling == Scaling::CountsPerUnit ? 0.5 / row.factor
                                                                         : 0.5;
        EXPECT_LE(std::fabs(back - c.value), halfCount);
    }
}

TEST(ParameterTable, BytesAreLowestAddressFirstInTheRowsEncoding) {
    EXPECT_EQ(BytesOf(Of(Id::DeadBand), 455), (ByteArray{0xC7, 0x01}));
    EXPECT_EQ(BytesOf(Of(Id::SerialNumber), -2), (ByteArray{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(StoredNumber(Of(Id::MaxCurrent), {0xFF, 0xFF}), -1);
    EXPECT_EQ(StoredNumber(Of(Id::UnitPair), {4}), 4);
    // A 16-bit row holds signed and unsigned words; nothing beyond.
    EXPECT_EQ(StoredFor(Of(Id::HighVoltageDelay), 65535), 65535);
    EXPECT_EQ(StoredFor(Of(Id::HighVoltageDelay), 65536), std::nullopt);
    EXPECT_EQ(StoredFor(Of(Id::DeadBand), -32769), std::nullopt);
}

TEST(ParameterTable, EntryLimitsIncludeBothEnds) {
    const Parameter& deadBand = Of(Id::DeadBand);
    EXPECT_TRUE(WithinLimits(deadBand, 80));
    EXPECT_TRUE(WithinLimits(deadBand, 455));
    EXPECT_FALSE(WithinLimits(deadBand, 79.9));
    EXPECT_FALSE(WithinLimits(deadBand, 455.5));
    EXPECT_FALSE(WithinLimits(deadBand, std::nan("")));
    EXPECT_TRUE(WithinLimits(Of(Id::MotorCommands), -1e9));  // no limits
}
