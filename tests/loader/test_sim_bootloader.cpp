#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protocol/BootProtocol.h"
#include "sim/Bench.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"

using namespace mx;
using namespace mx::sim;

namespace {

std::vector<uint8_t> Request(uint8_t code, const std::vector<uint8_t>& guard, uint8_t high,
                             uint8_t low) {
    std::vector<uint8_t> request = {code};
    for (uint8_t byte : guard) {
        request.push_back(byte);
    }
    for (uint8_t byte : {high, low, uint8_t{0}, uint8_t{42}, uint8_t{0}}) {
        request.push_back(byte);
    }
    return request;
}

const std::vector<uint8_t> kGuard(boot::kBootloadGuard.begin(), boot::kBootloadGuard.end());

std::vector<uint8_t> Head(uint8_t command, uint8_t count, uint32_t address) {
    return {command, count, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16)};
}

std::vector<uint8_t> With(std::vector<uint8_t> head, const std::vector<uint8_t>& data) {
    for (uint8_t byte : data) {
        head.push_back(byte);
    }
    return head;
}

class SimBootloader : public ::testing::Test {
  protected:
    std::optional<ByteArray> send(const std::vector<uint8_t>& packet,
                                  int32_t uid = kCurrentMx33Id) {
        const auto delivery =
            bench.exchange(Protocol::Picboot, uid, packet.data(), packet.size(), 0);
        return delivery ? std::optional<ByteArray>(delivery->bytes) : std::nullopt;
    }
    Device& device(int32_t uid = kCurrentMx33Id) { return *bench.find(uid); }
    void enterBootloader(int32_t uid = kCurrentMx33Id) {
        EXPECT_FALSE(send(Request(23, kGuard, 2, 71), uid));
        ASSERT_EQ(device(uid).mode, RunMode::Bootloader);
    }

    Bench bench{FactoryBench(), 0};
};

}  // namespace

TEST_F(SimBootloader, FactoryChipsRunTheirApplication) {
    EXPECT_EQ(device().mode, RunMode::Application);
    EXPECT_EQ(device().chip.chipId, 0x5163);
    EXPECT_EQ(device(kOtherProductId).chip.chipId, 672 * 32 + 1);
    EXPECT_EQ(FlashByte(device().chip, 0x201), 0xEF);
    EXPECT_EQ(device().chip.eeprom[0xFF], 0x00);
    // The end marker of the loader run that programmed them, on the last line of the chip.
    for (const auto& [uid, last] :
         {std::pair{kCurrentMx33Id, 0x1FFFFu}, std::pair{kOtherProductId, 0xFFFFu}}) {
        EXPECT_EQ(FlashByte(device(uid).chip, last - 15), 0x55);
        EXPECT_EQ(FlashByte(device(uid).chip, last), 0x55);
        EXPECT_EQ(FlashByte(device(uid).chip, last - 16), 0xFF);
    }
}

TEST_F(SimBootloader, BootloadRequestNeedsItsCodeAndGuard) {
    EXPECT_FALSE(send(Request(22, kGuard, 2, 71)));
    EXPECT_FALSE(send(Request(23, {0xA5, 0x5A, 0x00}, 2, 71)));
    EXPECT_FALSE(send({23, 0xA5}));
    EXPECT_EQ(device().mode, RunMode::Application);

    bench.refuseBootloads(kCurrentMx33Id, 1);
    EXPECT_EQ(send(Request(23, kGuard, 2, 71)), (ByteArray{23, 2, 23, 0, 7, 2, 5, 0}));
    EXPECT_EQ(device().mode, RunMode::Application);

    enterBootloader();
    EXPECT_EQ(device().chip.eeprom[0xFF], 0xFF);
    EXPECT_EQ(device().chip.requestedMajor, 2);
    EXPECT_EQ(device().chip.requestedMinor, 71);
    // The bootloader takes the request for an unknown command and stays silent.
    EXPECT_FALSE(send(Request(23, kGuard, 2, 71)));
    // Actuator frames get no answer from the bootloader.
    const std::vector<uint8_t> identity(16, 0);
    EXPECT_FALSE(bench.exchange(Protocol::Krv, kCurrentMx33Id, identity.data(), 16, 0));
}

TEST_F(SimBootloader, RequestsOfTheBootloader) {
    enterBootloader();
    EXPECT_EQ(send(Head(1, 2, 0x3FFFFE)), With(Head(1, 2, 0x3FFFFE), {0x63, 0x51}));
    EXPECT_EQ(send(Head(6, 1, 0x201)), With(Head(6, 1, 0x201), {0xEF}));
    EXPECT_EQ(send(Head(6, 1, 0x300003)), With(Head(6, 1, 0x300003), {0x1F}));

    EXPECT_EQ(send(Head(3, 1, 0x210)), Head(3, 1, 0x210));  // erases the block 0x200-0x23F
    EXPECT_EQ(send(Head(6, 1, 0x201)), With(Head(6, 1, 0x201), {0xFF}));

    const std::vector<uint8_t> data = {0x00, 0xEF, 0x02, 0xF0, 0x12, 0x34, 0x56, 0x78,
                                       0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xF0, 0x55, 0xAA};
    EXPECT_EQ(send(With(Head(2, 16, 0x200), data)), Head(2, 16, 0x200));
    EXPECT_EQ(send(Head(1, 16, 0x200)), With(Head(1, 16, 0x200), data));
    // Programming without erasing only clears bits.
    send(With(Head(2, 1, 0x204), {0x0F}));
    EXPECT_EQ(send(Head(6, 1, 0x204)), With(Head(6, 1, 0x204), {0x02}));

    // The bootloader's own block and addresses past the chip are not written.
    EXPECT_FALSE(send(With(Head(2, 1, 0x1F0), {0})));
    EXPECT_FALSE(send(Head(3, 1, 0x1C0)));
    EXPECT_FALSE(send(Head(3, 1, 0x20000)));
    EXPECT_TRUE(send(Head(3, 1, 0x1FFC0)));

    EXPECT_EQ(send(With(Head(7, 1, 0x300002), {0x0D})), Head(7, 1, 0x300002));
    EXPECT_EQ(device().chip.config[2], 0x0D);
    EXPECT_FALSE(send(With(Head(7, 1, 0x300010), {0})));

    EXPECT_TRUE(send(With(Head(5, 1, 0x7FFF), {0x42})));  // the top of data EEPROM
    EXPECT_EQ(device().chip.eeprom[0x3FF], 0x42);
    EXPECT_FALSE(send(Head(9, 0, 0)));
    EXPECT_FALSE(send({6, 1}));
}

TEST_F(SimBootloader, OneByteReadsOfAnAddressCanBeDroppedOrCutShort) {
    enterBootloader();
    Device& chip = device();
    chip.boot.faultyRead = 0x201;
    chip.boot.readsToDrop = 1;
    EXPECT_FALSE(send(Head(6, 1, 0x201)));
    EXPECT_EQ(send(Head(6, 1, 0x202)), With(Head(6, 1, 0x202), {0x02}));        // other addresses
    EXPECT_EQ(send(Head(1, 2, 0x200)), With(Head(1, 2, 0x200), {0x00, 0xEF}));  // other reads
    chip.boot.readsToShorten = 2;
    EXPECT_EQ(send(Head(6, 1, 0x201)), Head(6, 1, 0x201));
    EXPECT_EQ(send(Head(6, 1, 0x201)), Head(6, 1, 0x201));
    EXPECT_EQ(send(Head(6, 1, 0x201)), With(Head(6, 1, 0x201), {0xEF}));
}

TEST_F(SimBootloader, ClosingTheLinkStartsTheApplicationWhenTheChipAllows) {
    enterBootloader(kLegacyMx33Id);
    bench.bootLinkClosed(kLegacyMx33Id, 0);  // run-mode byte still says stay
    EXPECT_EQ(device(kLegacyMx33Id).mode, RunMode::Bootloader);

    send(Head(3, 1, 0x200), kLegacyMx33Id);
    send(With(Head(5, 1, 0xFF), {0x00}), kLegacyMx33Id);
    bench.bootLinkClosed(kLegacyMx33Id, 0);  // no GOTO at the reset vector any more
    EXPECT_EQ(device(kLegacyMx33Id).mode, RunMode::Bootloader);

    send(With(Head(2, 4, 0x200), {0x00, 0xEF, 0x02, 0xF0}), kLegacyMx33Id);
    bench.bootLinkClosed(kLegacyMx33Id, 0);
    const Device& updated = device(kLegacyMx33Id);
    EXPECT_EQ(updated.mode, RunMode::Application);
    EXPECT_EQ(updated.identity, (Identity{2, 23, 71, 0}));
    EXPECT_EQ(updated.kind, DeviceKind::Current);
    EXPECT_EQ(updated.internal.at(35), 71);
}

TEST_F(SimBootloader, ConfigurationOnlyRunKeepsTheVersion) {
    enterBootloader();
    send(With(Head(7, 1, 0x300002), {0x1F}));
    send(With(Head(5, 1, 0xFF), {0x55}));
    bench.bootLinkClosed(kCurrentMx33Id, 0);
    EXPECT_EQ(device().mode, RunMode::Application);
    EXPECT_EQ(device().identity, (Identity{2, 23, 70, 0}));
}

TEST(SimChipState, ChipLinesSurviveTheStateFile) {
    Bench bench(FactoryBench(), 0);
    Device& device = *bench.find(kCurrentMx33Id);
    device.chip.flash.set(0x1FFE5, 0x12);
    device.chip.eeprom[0x3FF] = 0x00;
    device.chip.requestedMajor = 3;
    const std::string text = FormatBench(bench.stored());
    EXPECT_NE(text.find("flash 0x01FFE0: FF FF FF FF FF 12 FF"), std::string::npos);
    EXPECT_NE(text.find("eeprom 0x3F0: FF"), std::string::npos);
    const ParsedBench parsed = ParseBench(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.devices, bench.stored());

    // An erased chip powers on in its bootloader.
    StoredDevice erased = parsed.devices[0];
    erased.chip.flash.erase(0, erased.chip.flash.size());
    EXPECT_EQ(PowerOn(erased, 0).mode, RunMode::Bootloader);
}

TEST(SimChipState, BenchWithoutChipLinesGetsFactoryChipsAndBadLinesAreRefused) {
    std::string text = FormatBench(FactoryBench());
    std::string old;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string keyword = line.substr(0, line.find(' '));
        if (!IsChipKeyword(keyword)) {
            old += line + "\n";
        }
    }
    const ParsedBench parsed = ParseBench(old);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.devices, FactoryBench());

    struct Case {
        std::string from, to, error;
    };
    const std::vector<Case> cases = {
        {"chip 20835", "chip 70000", "chip needs the chip ID word"},
        {"chip 20835\n", "", "flash lines must come after the chip line"},
        {"flash 0x000200: 00 EF", "flash 0x000201: 00 EF", "multiple of 16"},
        {"flash 0x000200: 00 EF", "flash 0x000200: 0G EF", "16 bytes of two hex digits"},
        {"config 0x300000:", "config 0x300010:", "hex address"},
        {"requested 0 0", "requested 0", "requested needs two numbers"},
    };
    for (const Case& c : cases) {
        std::string broken = text;
        broken.replace(broken.find(c.from), c.from.size(), c.to);
        const ParsedBench refused = ParseBench(broken);
        EXPECT_NE(refused.error.find(c.error), std::string::npos)
            << c.from << ": " << refused.error;
    }
}
