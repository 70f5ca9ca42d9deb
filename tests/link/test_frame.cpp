#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "protocol/Frame.h"

using namespace mx;

namespace {

ByteArray Text(const std::string& text) {
    return ByteArray(text.begin(), text.end());
}

TEST(Crc, StandardCheckValues) {
    const std::string check = "123456789";
    EXPECT_EQ(CalculCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
    EXPECT_EQ(CalculCrc(nullptr, 0), 0xFFFF);
    // Only the first `count` elements count; a count beyond the array stops at its end.
    EXPECT_EQ(CalculCrc(Text("123456789xyz"), 9), 0x4B37);
    EXPECT_EQ(CalculCrc(Text("123456789"), 50), 0x4B37);
    EXPECT_EQ(CalculCrc(Text("abc"), 0), 0xFFFF);
}

struct SplitCase {
    double value;
    int low;
    int high;
};

class ByteSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ByteSplit, LowAndHighByte) {
    const SplitCase c = GetParam();
    EXPECT_EQ(OctetBas(c.value), c.low) << c.value;
    EXPECT_EQ(OctetHaut(c.value), c.high) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteSplit,
    ::testing::Values(SplitCase{0, 0, 0}, SplitCase{-1, 255, 255}, SplitCase{-32768, 0, 128},
                      SplitCase{65535, 255, 255}, SplitCase{2.5, 2, 0}, SplitCase{3.5, 4, 0},
                      SplitCase{0x4B37, 0x37, 0x4B}, SplitCase{255.5, 0, 1}, SplitCase{-0.5, 0, 0},
                      SplitCase{-1.5, 254, 255},
                      // Out of the accepted range the value wraps as a 16-bit word.
                      SplitCase{65536, 0, 0}, SplitCase{70000, 0x70, 0x11},
                      SplitCase{-65537, 255, 255}, SplitCase{1e300, 0, 0},
                      SplitCase{std::numeric_limits<double>::quiet_NaN(), 0, 0},
                      SplitCase{-std::numeric_limits<double>::infinity(), 0, 0}));

TEST(Frame, ShortCommandIsZeroFilledWithCrcOverTheZeros) {
    const ByteArray frame = AssembleFrame({0xFE, 0x20});
    ASSERT_EQ(frame.size(), 16u);
    EXPECT_EQ(frame[0], 0xFE);
    EXPECT_EQ(frame[1], 0x20);
    for (int k = 2; k < 14; ++k) {
        EXPECT_EQ(frame[k], 0) << k;
    }
    const uint16_t crc = CalculCrc(frame, 14);
    EXPECT_EQ(frame[14], crc & 0xFF);
    EXPECT_EQ(frame[15], crc >> 8);
    EXPECT_EQ(CalculCrc(frame, 16), 0);
}

TEST(Frame, LongCommandSendsSixteenElementsAndOverwritesTheCrcPlaces) {
    ByteArray command(29);
    for (size_t k = 0; k < command.size(); ++k) {
        command[k] = static_cast<uint8_t>(k + 1);
    }
    const ByteArray frame = AssembleFrame(command);
    ASSERT_EQ(frame.size(), 16u);
    EXPECT_EQ(ByteArray(frame.begin(), frame.begin() + 14),
              ByteArray(command.begin(), command.begin() + 14));
    EXPECT_NE(frame[14], 15);
    EXPECT_EQ(CalculCrc(frame, 16), 0);
}

TEST(Frame, WritesOfOtherLengthsCarryNoCrc) {
    EXPECT_EQ(FrameForWrite({1, 2, 3}, 5), (ByteArray{1, 2, 3, 0, 0}));
    EXPECT_EQ(FrameForWrite({1, 2, 3}, 2), (ByteArray{1, 2}));
    EXPECT_EQ(FrameForWrite({1, 2, 3}, 16), AssembleFrame({1, 2, 3}));
}

TEST(Frame, LegacyIdentityFrame) {
    ByteArray expected(12, 0);
    expected[0] = 0xF0;
    EXPECT_EQ(LegacyIdentityFrame(), expected);
}

TEST(Reply, IntactReplyChecksToZeroAndEverySingleBitFlipIsCaught) {
    ByteArray reply{0xF0, 2, 23, 75, 0};
    const uint16_t crc = CalculCrc(reply, reply.size());
    reply.push_back(static_cast<uint8_t>(OctetBas(crc)));
    reply.push_back(static_cast<uint8_t>(OctetHaut(crc)));
    ASSERT_TRUE(ReplyIsIntact(reply));
    for (size_t byte = 0; byte < reply.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            ByteArray damaged = reply;
            damaged[byte] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(ReplyIsIntact(damaged)) << "byte " << byte << " bit " << bit;
        }
    }
}

}  // namespace
