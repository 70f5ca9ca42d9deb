#include <gtest/gtest.h>

#include <vector>

#include "sim/Control.h"
#include "sim/Faults.h"
#include "sim/StateFile.h"
#include "tests/sim/SimTestSupport.h"

using namespace mx;
using namespace mx::sim;
using mx::sim::test::BenchFixture;

namespace {

ControlReply Ctl(BenchFixture& f, std::vector<std::string> words) {
    return RunControl(f.bench, words, f.now);
}

}  // namespace

TEST(Faults, DropCorruptAndShortTakeTheNextReplies) {
    BenchFixture f;
    ASSERT_TRUE(Ctl(f, {"drop", "2"}).ok);
    EXPECT_FALSE(f.send({CmdIdentite}).has_value());
    EXPECT_FALSE(f.send({CmdIdentite}).has_value());
    EXPECT_TRUE(ReplyIsIntact(*f.send({CmdIdentite})));

    ASSERT_TRUE(Ctl(f, {"corrupt", "1"}).ok);
    const auto corrupted = f.send({CmdLitEEprom, 32});
    ASSERT_TRUE(corrupted.has_value());
    EXPECT_EQ(corrupted->size(), 4u);
    EXPECT_FALSE(ReplyIsIntact(*corrupted));
    EXPECT_TRUE(ReplyIsIntact(*f.send({CmdLitEEprom, 32})));

    ASSERT_TRUE(Ctl(f, {"short", "1"}).ok);
    const auto cut = f.send({CmdMesures});
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->size(), 31u);
    EXPECT_EQ(f.send({CmdMesures})->size(), 31u);
}

TEST(Faults, SilentFramesDoNotUseUpADrop) {
    BenchFixture f;
    Ctl(f, {"drop", "1"});
    EXPECT_FALSE(f.send({0x10}).has_value());  // unknown code, no reply to drop
    EXPECT_FALSE(f.send({CmdIdentite}).has_value());
    EXPECT_TRUE(f.send({CmdIdentite}).has_value());
}

TEST(Faults, DelayHoldsEveryReplyUntilCleared) {
    BenchFixture f;
    Ctl(f, {"delay", "350"});
    for (int i = 0; i < 2; ++i) {
        const auto delivery = f.bench.exchange(Protocol::Krv, kCurrentMx33Id,
                                               AssembleFrame({CmdIdentite}).data(), 16, f.now);
        ASSERT_TRUE(delivery.has_value());
        EXPECT_EQ(delivery->delayMs, 350);
    }
    Ctl(f, {"delay", "0"});
    EXPECT_EQ(
        f.bench
            .exchange(Protocol::Krv, kCurrentMx33Id, AssembleFrame({CmdIdentite}).data(), 16, f.now)
            ->delayMs,
        0);
}

TEST(Faults, ShortenedReplyAlwaysFailsItsCrc) {
    // Every reply length of the catalogue, with CRCs whose high or low byte is 0.
    for (size_t dataLength : {1u, 2u, 3u, 5u, 29u}) {
        for (int seed = 0; seed < 300; ++seed) {
            ByteArray reply(dataLength);
            for (size_t i = 0; i < dataLength; ++i) {
                reply[i] = static_cast<uint8_t>(seed * 37 + i * 11);
            }
            const uint16_t crc = CalculCrc(reply, reply.size());
            reply.push_back(static_cast<uint8_t>(crc & 0xFF));
            reply.push_back(static_cast<uint8_t>(crc >> 8));
            const ByteArray cut = ShortenedReply(reply);
            ASSERT_LT(cut.size(), reply.size());
            ByteArray padded = cut;
            padded.resize(reply.size(), 0);
            EXPECT_FALSE(ReplyIsIntact(padded));
        }
    }
}

TEST(Faults, UnpluggedDeviceIsSilentAndOutOfTheList) {
    BenchFixture f;
    ASSERT_TRUE(Ctl(f, {"unplug", "33001"}).ok);
    EXPECT_EQ(f.bench.pluggedIds(), (std::vector<int32_t>{kLegacyMx33Id, kOtherProductId}));
    EXPECT_FALSE(f.send({CmdIdentite}).has_value());
    ASSERT_TRUE(Ctl(f, {"plug", "33001"}).ok);
    EXPECT_TRUE(f.send({CmdIdentite}).has_value());
}

TEST(Faults, UnplugCutsThePower) {
    BenchFixture f;
    f.send({CmdModeEtalonnage, 1});
    Ctl(f, {"refuse-exit", "33001", "2"});
    Ctl(f, {"unplug", "33001"});
    Ctl(f, {"plug", "33001"});
    f.send({CmdMoteur, 1});
    f.advanceMs(1000);
    EXPECT_EQ(f.internal32(2), 5 * 5460);  // no longer in calibration mode
    EXPECT_EQ(f.send({CmdModeEtalonnage, 0})->at(0), 1);
}

TEST(Control, RefusesBadCommands) {
    struct Case {
        std::vector<std::string> words;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{}, "no command"},
        {{"explode"}, "unknown command"},
        {{"drop"}, "usage: drop N"},
        {{"drop", "-1"}, "usage: drop N"},
        {{"drop", "3x"}, "usage: drop N"},
        {{"delay", "600001"}, "usage: delay MS"},
        {{"unplug", "4"}, "no device 4"},
        {{"unplug", "abc"}, "whole number"},
        {{"dump"}, "usage: dump ID"},
        {{"refuse-exit", "33001"}, "usage: refuse-exit ID N"},
        {{"refuse-exit", "33001", "x"}, "usage: refuse-exit ID N"},
        {{"refuse-exit", "7", "1"}, "no device 7"},
    };
    BenchFixture f;
    for (const Case& c : cases) {
        const ControlReply reply = Ctl(f, c.words);
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.text.find(c.error), std::string::npos) << reply.text;
    }
    EXPECT_EQ(f.bench.faults().describe(), "drop 0, corrupt 0, short 0, delay 0 ms");
}

TEST(Control, DumpAndList) {
    BenchFixture f;
    f.send({CmdEcritEEprom, 64, 1});
    const ControlReply dump = Ctl(f, {"dump", "33001"});
    ASSERT_TRUE(dump.ok);
    EXPECT_NE(dump.text.find("\nint 064: 01 09 05 00 "), std::string::npos) << dump.text;
    const auto parsed = ParseDump(dump.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, f.bench.find(kCurrentMx33Id)->stored());
    EXPECT_FALSE(ParseDump(dump.text + dump.text).has_value());
    EXPECT_FALSE(ParseDump("device 1\n").has_value());
    const ControlReply list = Ctl(f, {"list"});
    EXPECT_EQ(list.text,
              "33001 current plugged product 23 firmware 2.70\n"
              "32907 legacy plugged product 23 firmware 2.65\n"
              "19005 other plugged product 19 firmware 1.05\n");
}
