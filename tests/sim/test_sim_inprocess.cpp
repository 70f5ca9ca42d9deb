#include <gtest/gtest.h>

#include "link/Transaction.h"
#include "protocol/Commands.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/InProcessBench.h"

using namespace mx;
using namespace mx::sim;

namespace {

struct InProcessFixture {
    int64_t now = 0;
    Bench bench{FactoryBench(), 0};
    InProcessBench access{bench, [this] { return now; }, 200};

    bool writeFrame(intptr_t handle, const ByteArray& command) {
        const ByteArray frame = AssembleFrame(command);
        return access.write(handle, frame.data(), frame.size());
    }
    ByteArray readReply(intptr_t handle, size_t length) {
        ByteArray buffer(length, 0);
        buffer.resize(access.read(handle, buffer.data(), length));
        return buffer;
    }
};

}  // namespace

TEST(InProcessBench, ListsThePluggedDevices) {
    InProcessFixture f;
    EXPECT_EQ(f.access.deviceCount(), 3);
    EXPECT_EQ(f.access.uniqueId(0), kCurrentMx33Id);
    EXPECT_EQ(f.access.uniqueId(2), kOtherProductId);
    EXPECT_EQ(f.access.uniqueId(3), -1);
    f.bench.setPlugged(kLegacyMx33Id, false, 0);
    EXPECT_EQ(f.access.deviceCount(), 2);
    EXPECT_EQ(f.access.uniqueId(1), kOtherProductId);
    EXPECT_EQ(f.access.open(kLegacyMx33Id), -1);
    EXPECT_EQ(f.access.open(12345), -1);
}

TEST(InProcessBench, ReplyComesOutOnTheReadingHandle) {
    InProcessFixture f;
    const intptr_t writer = f.access.open(kCurrentMx33Id);
    const intptr_t reader = f.access.open(kCurrentMx33Id);
    const intptr_t otherDevice = f.access.open(kOtherProductId);
    ASSERT_TRUE(f.writeFrame(writer, {CmdLitEEprom, 32}));
    EXPECT_TRUE(f.readReply(writer, 4).empty());
    EXPECT_TRUE(f.readReply(otherDevice, 4).empty());
    const ByteArray reply = f.readReply(reader, 4);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(reply[1], 23);
    EXPECT_TRUE(ReplyIsIntact(reply));
    EXPECT_TRUE(f.readReply(reader, 4).empty());  // one reply per frame
    for (intptr_t handle : {writer, reader, otherDevice}) {
        f.access.close(handle);
    }
    EXPECT_EQ(f.access.openHandles(), 0u);
}

TEST(InProcessBench, LoneHandleGetsItsOwnReply) {
    InProcessFixture f;
    const intptr_t handle = f.access.open(kLegacyMx33Id);
    const ByteArray legacy = LegacyIdentityFrame();
    ASSERT_TRUE(f.access.write(handle, legacy.data(), legacy.size()));
    EXPECT_EQ(f.readReply(handle, 5), (ByteArray{0xF0, 2, 23, 65, 0}));
}

TEST(InProcessBench, ReadTakesOneReplyAndCancelDiscardsIt) {
    InProcessFixture f;
    const intptr_t writer = f.access.open(kCurrentMx33Id);
    const intptr_t reader = f.access.open(kCurrentMx33Id);
    f.writeFrame(writer, {CmdMesures});
    EXPECT_EQ(f.readReply(reader, 4).size(), 4u);  // the rest of that reply is gone
    EXPECT_TRUE(f.readReply(reader, 31).empty());
    f.writeFrame(writer, {CmdIdentite});
    f.access.cancel(reader);
    EXPECT_TRUE(f.readReply(reader, 7).empty());
    EXPECT_FALSE(f.access.write(9999, nullptr, 0));
    EXPECT_EQ(f.access.read(9999, nullptr, 0), 0u);
}

TEST(InProcessBench, DelayedReplyArrivesOnlyWithinTheTimeOut) {
    InProcessFixture f;
    const intptr_t writer = f.access.open(kCurrentMx33Id);
    const intptr_t reader = f.access.open(kCurrentMx33Id);
    f.bench.faults().setDelayMs(150);
    f.writeFrame(writer, {CmdIdentite});
    EXPECT_EQ(f.readReply(reader, 7).size(), 7u);
    f.bench.faults().setDelayMs(500);
    f.writeFrame(writer, {CmdIdentite});
    EXPECT_TRUE(f.readReply(reader, 7).empty());
    f.now += 400;
    EXPECT_EQ(f.readReply(reader, 7).size(), 7u);  // a late reply is still there to be read
}

TEST(InProcessBench, MotionFollowsTheInjectedClock) {
    InProcessFixture f;
    const intptr_t writer = f.access.open(kCurrentMx33Id);
    const intptr_t reader = f.access.open(kCurrentMx33Id);
    f.writeFrame(writer, {CmdForcage, 1, 0, 0});
    f.readReply(reader, 5);
    f.now += 2000;
    f.writeFrame(writer, {CmdLitEEprom, 3});  // second byte of the position
    EXPECT_EQ(f.readReply(reader, 4)[1], (5 * 5460 - 2 * 5460) >> 8);
}

TEST(InProcessBench, CarriesTheLinkLayersExchanges) {
    mx::test::FakeServices fakes;
    Bench bench(FactoryBench(), 0);
    InProcessBench access(bench, [&] { return fakes.clock.sleptMs; });
    LinkFlags flags;
    Transaction transaction(access, fakes.services, flags);
    const auto send = [&](const Command& command, ByteArray& reply) {
        return transaction.EnvoieCommande(kCurrentMx33Id, command.bytes, 16, reply,
                                          command.replyLength, "MXA/MXB Absent", true, "");
    };
    ByteArray reply;
    ASSERT_TRUE(send(*commands::EcritEEpromEXT(700, 0x3C), reply));
    ASSERT_TRUE(send(*commands::LitEEpromEXT(700), reply));
    EXPECT_EQ(reply[1], 0x3C);
    EXPECT_EQ(access.openHandles(), 0u);

    bench.faults().corruptNext(3);
    EXPECT_FALSE(send(commands::Identite(), reply));
    EXPECT_TRUE(flags.CrcError);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (CRC error)");

    flags.TimeOut = false;
    EXPECT_EQ(transaction.LitIdentiteAncienne(kLegacyMx33Id), (ByteArray{0xF0, 2, 23, 65, 0}));
    EXPECT_FALSE(flags.TimeOut);
}
