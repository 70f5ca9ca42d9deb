/*
 * Checks how single bytes, the measures block and the firmware version are read from and written
 * to the actuator, down to the exact command bytes. Most tests run on a fixture that joins the
 * screen to a simulated actuator, records the frames sent and can unplug the device, corrupt
 * replies or leave chosen frames unanswered. A result is checked in up to three places that must
 * agree: the returned value with its outcome, the shared link flags and the message boxes. Two
 * tests wire a transaction and a memory object by hand, one for a reply the simulator would not
 * give and one for wrong wiring.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"
#include "screen/FullRead.h"
#include "tests/link/ScriptedDevice.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The memory operations of the main window against the simulated actuator.
struct MemoryTest : ::testing::Test {
    // The options are filled in by a lambda called on the spot, since a member initialiser has no
    // room for separate statements.
    ScreenFixture f{[] {
        ScreenFixture::Options options;
        options.load = false;
        return options;
    }()};
    // Refers to an object inside f, so f has to be declared first.
    Memory& memory = f.screen.memory;

    // The same id is used by the tests that unplug and replug the actuator, so their faults hit
    // the device being addressed.
    MemoryTest() { f.state.UsbId = sim::kCurrentMx33Id; }

    // The frames written since the last call, as 14 command bytes (the CRC left out).
    std::vector<ByteArray> sent() {
        // Empties the record after copying it, so each call gives only what was sent since the one
        // before. A test that compares the whole list must take earlier frames out first.
        std::vector<ByteArray> commands;
        for (const ByteArray& frame : f.access.frames) {
            commands.emplace_back(frame.begin(), frame.begin() + 14);
        }
        f.access.frames.clear();
        return commands;
    }
    // Pads with zeros up to 14 bytes: Command({CmdLitEEprom, 200}) is the code, 200 and twelve
    // zeros. Unused bytes of a command are thereby checked to be zero.
    static ByteArray Command(ByteArray head) {
        head.resize(14, 0);
        return head;
    }
};

}  // namespace

TEST_F(MemoryTest, ReadsAndWritesSingleBytesOfBothMemories) {
    f.device().internal.set(200, 0xA5);
    EXPECT_EQ(memory.LitEEprom(200), 0xA5);
    EXPECT_FALSE(f.state.link.failed());
    EXPECT_EQ(sent(), (std::vector<ByteArray>{Command({CmdLitEEprom, 200})}));

    EXPECT_EQ(memory.EcritEEprom(201, 0x3C), 0x3C);
    EXPECT_EQ(f.internal(201), 0x3C);

    // The highest and lowest external addresses: 767 - 512 = 255 and 512 - 512 = 0, the offsets in
    // the frames below. The byte before the offset is 1 for a write and 0 for a read.
    EXPECT_EQ(memory.EcritEEpromEXT(767, 0x42), 0x42);
    EXPECT_EQ(memory.EcritEEpromEXT(512, 0x17), 0x17);
    EXPECT_EQ(f.external(767), 0x42);
    EXPECT_EQ(memory.LitEEpromEXT(767), 0x42);
    EXPECT_EQ(memory.LitEEpromEXT(512), 0x17);
    EXPECT_EQ(sent(), (std::vector<ByteArray>{
                          Command({CmdEcritEEprom, 201, 0x3C}),
                          Command({CmdEEpromEXT, 1, 255, 0x42}),
                          Command({CmdEEpromEXT, 1, 0, 0x17}),
                          Command({CmdEEpromEXT, 0, 255}),
                          Command({CmdEEpromEXT, 0, 0}),
                      }));
    EXPECT_TRUE(f.fakes.dialogs.boxes.empty());
    EXPECT_EQ(f.inProcess.openHandles(), 0u);
}

TEST_F(MemoryTest, AByteReadOrWrittenComesWithTheOutcomeOfItsExchange) {
    f.device().internal.set(200, 0xA5);
    const Reading<uint8_t> internal = memory.readByte(200);
    EXPECT_EQ(internal.value, 0xA5);
    EXPECT_EQ(internal.outcome, Outcome::Read);
    // readByte and writeByte pick the memory from the address: 200 above was internal, while 767
    // lands in the external one. The caller does not choose between two methods as with LitEEprom
    // and LitEEpromEXT.
    EXPECT_TRUE(memory.writeByte(767, 0x42));
    EXPECT_EQ(f.external(767), 0x42);
    EXPECT_EQ(memory.readByte(767).value, 0x42);

    // Only the read of address 64 and the write of address 65 go unanswered. The exchanges with 66
    // that follow succeed, so one failure does not spoil the next exchange.
    f.access.deafTo = [](const ByteArray& frame) {
        return (frame[0] == CmdLitEEprom && frame[1] == 64) ||
               (frame[0] == CmdEcritEEprom && frame[1] == 65);
    };
    const Reading<uint8_t> lost = memory.readByte(64);
    EXPECT_FALSE(lost.value.has_value());  // no value, rather than the 0 of an empty reply
    EXPECT_EQ(lost.outcome, Outcome::TimeOut);
    EXPECT_TRUE(f.state.link.TimeOut);  // the flags say it too, for the window's logic
    EXPECT_FALSE(memory.writeByte(65, 1));
    EXPECT_TRUE(memory.writeByte(66, 1));
    EXPECT_EQ(memory.readByte(66).outcome, Outcome::Read);
}

TEST_F(MemoryTest, ExternalAddressesAreSentAsTheirOffsetFrom512) {
    // The offsets are written out instead of computed, which pins the address constants as well:
    // 192 means address 512 + 192 = 704, and 255 means 767.
    for (const auto& [address, offset] :
         std::vector<std::pair<int, int>>{{address::kCmaxErrors, 192},
                                          {address::kLowPowerCount, 200},
                                          {address::kBootloaderLow, 254},
                                          {address::kBootloaderHigh, 255}}) {
        memory.LitEEpromEXT(address);
        EXPECT_EQ(
            sent(),
            (std::vector<ByteArray>{Command({CmdEEpromEXT, 0, static_cast<uint8_t>(offset)})}))
            << address;
    }
}

TEST_F(MemoryTest, AnAddressOrValueOutsideItsMemoryIsRefusedAndNothingIsSent) {
    // Valid are 0 to 255 for internal addresses, 512 to 767 for external ones and 0 to 255 for
    // values; the cases lie just outside, except for the plain wrong value at address 600. The
    // final check shows that the refusal comes before the exchange, so no truncated byte reaches
    // the actuator.
    EXPECT_THROW(memory.LitEEprom(256), std::out_of_range);
    EXPECT_THROW(memory.LitEEprom(-1), std::out_of_range);
    EXPECT_THROW(memory.EcritEEprom(64, 256), std::out_of_range);
    EXPECT_THROW(memory.LitEEpromEXT(511), std::out_of_range);
    EXPECT_THROW(memory.LitEEpromEXT(768), std::out_of_range);
    EXPECT_THROW(memory.EcritEEpromEXT(600, -1), std::out_of_range);
    EXPECT_TRUE(sent().empty());
}

TEST_F(MemoryTest, ForceRelectureCompteurAsksForTheCountersToBeReloaded) {
    EXPECT_TRUE(memory.ForceRelectureCompteur());
    // Differs from a read of external offset 0 only by the 1 in the fifth byte.
    EXPECT_EQ(sent(), (std::vector<ByteArray>{Command({CmdEEpromEXT, 0, 0, 0, 1})}));
    EXPECT_FALSE(f.state.link.failed());

    f.bench.setPlugged(sim::kCurrentMx33Id, false, f.nowMs());
    EXPECT_FALSE(memory.ForceRelectureCompteur());
    EXPECT_TRUE(f.state.link.TimeOut);
}

TEST_F(MemoryTest, LitMesuresRefreshesTheBlockOnlyFromAGoodReply) {
    const Reading<MeasuresBlock> good = memory.LitMesures();
    ASSERT_TRUE(good.value);
    EXPECT_EQ(good.outcome, Outcome::Read);
    // The value is stored low byte first: 24 * 91 = 2184, which is 136 + 256 * 8.
    EXPECT_EQ((*good.value)[0] + 256 * (*good.value)[1], 24 * 91);  // supply voltage x 91
    EXPECT_EQ(f.state.Mesures, *good.value);
    EXPECT_EQ(f.inProcess.openHandles(), 0u);

    // A marker value: if 7 is still there after a failed read, the block was not touched. Users of
    // the shared state thus keep the last good measures.
    f.state.Mesures.fill(7);
    f.bench.setPlugged(sim::kCurrentMx33Id, false, f.nowMs());
    const Reading<MeasuresBlock> absent = memory.LitMesures();
    EXPECT_FALSE(absent.value);
    EXPECT_EQ(absent.outcome, Outcome::TimeOut);
    EXPECT_TRUE(f.state.link.TimeOut);
    EXPECT_EQ(f.state.Mesures[0], 7);
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{"MXA/MXB Absent (Time Out)"}));

    f.bench.setPlugged(sim::kCurrentMx33Id, true, f.nowMs());
    // A failed exchange is tried again, up to three attempts. All three replies must be corrupted,
    // or a repeat would succeed and hide the error.
    f.bench.faults().corruptNext(3);
    const Reading<MeasuresBlock> corrupt = memory.LitMesures();
    EXPECT_FALSE(corrupt.value);
    EXPECT_EQ(corrupt.outcome, Outcome::CrcError);
    EXPECT_TRUE(f.state.link.CrcError);
    EXPECT_EQ(f.state.Mesures[0], 7);
}

TEST(LitMesures, AGoodReplyWithAnotherCodeLeavesTheMeasuresAsTheyWere) {
    FakeServices fakes;
    ScriptedDevice device;
    MainState state;
    Transaction transaction(device, fakes.services, state.link);
    Memory memory(transaction, state, [] { return std::string("MXA/MXB Absent"); });
    // The reply is built by hand: 29 bytes, then the CRC over those 29, low byte first. The CRC
    // has to be right so that the code in the first byte is the only thing wrong.
    ByteArray reply(29, 0x11);
    reply[0] = CmdMesures + 1;
    const uint16_t crc = CalculCrc(reply, reply.size());
    reply.push_back(static_cast<uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<uint8_t>(crc >> 8));
    device.replies = {reply};
    state.Mesures.fill(7);

    const Reading<MeasuresBlock> measures = memory.LitMesures();
    // A caller must test the value and not only the outcome: here the outcome is Read and no flag
    // is set, yet there are no measures.
    EXPECT_FALSE(measures.value);
    EXPECT_EQ(measures.outcome, Outcome::Read);  // the reply itself arrived intact
    EXPECT_FALSE(state.link.failed());
    for (const uint8_t value : state.Mesures) {
        EXPECT_EQ(value, 7);
    }
    // A single write: an intact reply with another code is not asked for again, unlike a corrupted
    // one.
    EXPECT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.openHandleCount(), 0);
    EXPECT_TRUE(device.misuse.empty());
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

// The version step of the full read, continuous reading and calibration.
TEST_F(MemoryTest, LitVersionShowsProductMajorAndMinorWithTheDigitBelowTen) {
    // A minor below 10 is preceded by the digit, so digit 3 and minor 9 give 1.39, and digit 0 and
    // minor 5 give 2.05. From 10 on the digit is ignored: minor 70 gives 2.70 with digit 0 or 1.
    const struct {
        uint8_t product, major, digit, minor;
        const char* caption;
    } cases[] = {
        {23, 2, 0, 5, "(23) 2.05"},
        {23, 2, 0, 70, "(23) 2.70"},
        {23, 2, 1, 70, "(23) 2.70"},
        {19, 1, 3, 9, "(19) 1.39"},
    };
    for (const auto& c : cases) {
        sim::Eeprom& memoryOfDevice = f.device().internal;
        memoryOfDevice.set(address::kProductCode, c.product);
        memoryOfDevice.set(address::kVersionMajor, c.major);
        memoryOfDevice.set(address::kVersionDigit, c.digit);
        memoryOfDevice.set(address::kVersionMinor, c.minor);
        f.screen.fullRead->LitVersion();
        EXPECT_EQ(f.form("Version").text(), c.caption);
    }
    // The four addresses, one byte each, lowest first.
    const std::vector<ByteArray> commands = sent();
    // Four cases of four reads each make 16 frames; the loop below checks the addresses of the
    // first case, 32 to 35.
    ASSERT_EQ(commands.size(), 16u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(commands[k], Command({CmdLitEEprom, static_cast<uint8_t>(32 + k)}));
    }
    EXPECT_TRUE(f.fakes.dialogs.boxes.empty());
}

TEST_F(MemoryTest, WithoutActuatorLitVersionStopsAtTheFirstFailureWithOneBox) {
    form::Control& version = f.form("Version");
    version.setText("(23) 2.70");
    f.bench.setPlugged(sim::kCurrentMx33Id, false, f.nowMs());
    EXPECT_FALSE(f.screen.fullRead->LitVersion());
    EXPECT_EQ(version.text(), "--");  // not known, rather than what an earlier read found
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{"MXA/MXB Absent (Time Out)"}));
    // This 0 looks the same as a stored 0, so callers of LitEEprom have to look at the link flags
    // to tell them apart.
    EXPECT_EQ(memory.LitEEprom(64), 0);  // a failed read gives 0
}

TEST_F(MemoryTest, AFailedDigitOrMinorReadLeavesTheVersionUnknownAndStopsThere) {
    // With a minor of 5 the digit is needed for the caption, so neither of the two bytes could be
    // left out without a wrong version.
    f.device().internal.set(address::kProductCode, 23);
    f.device().internal.set(address::kVersionMajor, 2);
    f.device().internal.set(address::kVersionDigit, 1);
    f.device().internal.set(address::kVersionMinor, 5);
    for (const uint8_t deaf : {address::kVersionDigit, address::kVersionMinor}) {
        SCOPED_TRACE(int(deaf));
        f.forgetBoxes();
        // A valid caption is put back for each pass, so that the "--" must come from this failure
        // and not from the pass before.
        f.form("Version").setText("(23) 2.70");
        f.access.deafTo = [deaf](const ByteArray& frame) {
            return frame[0] == CmdLitEEprom && frame[1] == deaf;
        };
        EXPECT_FALSE(f.screen.fullRead->LitVersion());
        EXPECT_EQ(f.form("Version").text(), "--");
        EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{"MXA/MXB Absent (Time Out)"}));
        // Nothing is asked after the byte that failed.
        const std::vector<ByteArray> commands = sent();
        ASSERT_FALSE(commands.empty());
        // When the digit fails, the minor must not be requested. The last frame is compared, not
        // the number of frames, so repeated attempts at the same byte do not matter.
        EXPECT_EQ(commands.back(), Command({CmdLitEEprom, deaf}));
    }
}

TEST_F(MemoryTest, LitVersionGivesTheVersionOrTheOutcomeOfTheByteThatFailed) {
    f.device().internal.set(address::kProductCode, 23);
    f.device().internal.set(address::kVersionMajor, 2);
    f.device().internal.set(address::kVersionDigit, 1);
    f.device().internal.set(address::kVersionMinor, 70);
    const Reading<FirmwareVersion> good = memory.LitVersion();
    EXPECT_EQ(good.outcome, Outcome::Read);
    EXPECT_EQ(good.value, (FirmwareVersion{23, 2, 1, 70}));

    f.bench.faults().corruptNext(3);  // every attempt at the product code
    const Reading<FirmwareVersion> corrupt = memory.LitVersion();
    EXPECT_FALSE(corrupt.value);
    EXPECT_EQ(corrupt.outcome, Outcome::CrcError);

    // Here the first three bytes arrive and only the last is lost; still no partial version is
    // given, and the outcome is that of the lost byte.
    f.access.deafTo = [](const ByteArray& frame) {
        return frame[0] == CmdLitEEprom && frame[1] == address::kVersionMinor;
    };
    const Reading<FirmwareVersion> deaf = memory.LitVersion();
    EXPECT_FALSE(deaf.value);
    EXPECT_EQ(deaf.outcome, Outcome::TimeOut);
}

TEST(MemoryWiring, TheTransactionMustPublishItsOutcomeInTheSharedState) {
    FakeServices fakes;
    sim::Bench bench({}, 0);
    sim::InProcessBench access(bench);
    MainState state;
    LinkFlags other;
    // The transaction reports into flags other than state.link. Code that looks at the shared
    // state would then never see a failure, so Memory refuses such a pair when it is constructed.
    Transaction transaction(access, fakes.services, other);
    EXPECT_THROW(Memory(transaction, state, [] { return std::string(); }), std::invalid_argument);
}
