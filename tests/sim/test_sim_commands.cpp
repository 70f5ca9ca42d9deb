#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/MemoryMap.h"
#include "sim/ActuatorCommands.h"
#include "sim/Motion.h"
#include "tests/sim/SimTestSupport.h"

using namespace mx;
using namespace mx::sim;
using mx::sim::test::BenchFixture;

namespace {

int Word(const ByteArray& reply, int offset) {
    return reply[offset] | (reply[offset + 1] << 8);
}

// Measures block element k is reply offset k + 1.
int Measure(BenchFixture& f, int element) {
    const auto reply = f.send({CmdMesures});
    EXPECT_TRUE(reply.has_value());
    return reply ? Word(*reply, element + 1) : -1;
}

void EnterCalibration(BenchFixture& f) {
    ASSERT_EQ(f.send({CmdModeEtalonnage, 1})->at(0), 1);
}

}  // namespace

TEST(ActuatorCommands, EveryCommandAnswersItsLengthWithAValidCrc) {
    const std::vector<ByteArray> commands = {
        {CmdModeEtalonnage, 1},
        {CmdPointHaut, 20},
        {CmdPointBas, 4},
        {CmdMoteur, 0},
        {CmdCourse, 0, 0, 0, 0, 4, 20},
        {CmdAutotest},
        {CmdIdentite},
        {CmdMesures},
        {CmdEEpromEXT, 0, 254},
        {CmdForcage, 0, 0, 0},
        {CmdLitEEprom, 32},
        {CmdEcritEEprom, 200, 7},
        {CmdModeEtalonnage, 0},
    };
    BenchFixture f;
    for (const ByteArray& command : commands) {
        const auto code = static_cast<CommandCode>(command[0]);
        SCOPED_TRACE("code " + std::to_string(command[0]));
        const auto reply = f.send(command);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->size(), static_cast<size_t>(ReplyLength(code) + 2));
        EXPECT_TRUE(ReplyIsIntact(*reply));
        EXPECT_EQ(reply->at(0), command[0]);
    }
}

TEST(ActuatorCommands, SilentOnBadFrames) {
    BenchFixture f;
    ByteArray badCrc = AssembleFrame({CmdLitEEprom, 32});
    badCrc[15] ^= 0x40;
    ByteArray fifteen = AssembleFrame({CmdLitEEprom, 32});
    fifteen.pop_back();
    const std::vector<ByteArray> frames = {badCrc, AssembleFrame({0x10}), AssembleFrame({0xF1}),
                                           LegacyIdentityFrame(), fifteen};
    for (const ByteArray& frame : frames) {
        EXPECT_FALSE(f.sendRaw(frame).has_value());
    }
}

TEST(ActuatorCommands, BadCrcBumpsTheCrcErrorCounterUnlessReloaded) {
    BenchFixture f;
    const int crcErrors = address::CpuCounter(kCrcErrorCounter);
    ASSERT_EQ(f.external32(crcErrors), 3);
    ByteArray bad = AssembleFrame({CmdIdentite});
    bad[14] ^= 1;
    f.sendRaw(bad);
    EXPECT_EQ(f.external32(crcErrors), 4);

    // Cleared in memory only: the firmware's working copy writes the old count back.
    for (int i = 0; i < 4; ++i) {
        f.send({CmdEEpromEXT, 1, static_cast<uint8_t>(crcErrors - 512 + i), 0});
    }
    f.sendRaw(bad);
    EXPECT_EQ(f.external32(crcErrors), 5);

    // Cleared and reloaded: counting starts again from 0.
    for (int i = 0; i < 4; ++i) {
        f.send({CmdEEpromEXT, 1, static_cast<uint8_t>(crcErrors - 512 + i), 0});
    }
    const auto reload = f.send({CmdEEpromEXT, 0, 0, 0, 1});
    ASSERT_TRUE(reload.has_value());
    EXPECT_EQ(reload->at(1), 42);  // the byte at 512, power-on resets
    f.sendRaw(bad);
    EXPECT_EQ(f.external32(crcErrors), 1);
}

TEST(ActuatorCommands, ByteReadAndWriteInBothMemories) {
    BenchFixture f;
    EXPECT_EQ(f.send({CmdLitEEprom, 32})->at(1), 23);
    EXPECT_EQ(f.send({CmdLitEEprom, 35})->at(1), 70);
    EXPECT_EQ(f.send({CmdEcritEEprom, 200, 0xAB})->at(1), 0xAB);
    EXPECT_EQ(f.send({CmdLitEEprom, 200})->at(1), 0xAB);
    EXPECT_EQ(f.internal(200), 0xAB);

    EXPECT_EQ(f.send({CmdEEpromEXT, 0, 254})->at(1), 4);  // 766, bootloader low
    EXPECT_EQ(f.send({CmdEEpromEXT, 0, 255})->at(1), 2);  // 767, bootloader high
    EXPECT_EQ(f.send({CmdEEpromEXT, 1, 0, 0x5C})->at(1), 0x5C);
    EXPECT_EQ(f.send({CmdEEpromEXT, 1, 255, 0x11})->at(1), 0x11);
    EXPECT_EQ(f.send({CmdEEpromEXT, 0, 0})->at(1), 0x5C);
    EXPECT_EQ(f.send({CmdEEpromEXT, 0, 255})->at(1), 0x11);
    // The other device keeps its own memory.
    EXPECT_EQ(f.bench.find(kLegacyMx33Id)->external.at(0), 42);
}

TEST(ActuatorCommands, FactoryContentsFollowTheMemoryMap) {
    BenchFixture f;
    using namespace address;
    EXPECT_EQ(f.internal32(kSerialNumber), 330127);
    EXPECT_EQ(f.internal(kRangeLayoutMark), 214);
    EXPECT_EQ(f.internal(kUnitIndex), 1);
    EXPECT_EQ(f.internal(kDeadBand), 120);
    EXPECT_EQ(f.internal(kHighVoltage) | f.internal(kHighVoltage + 1) << 8, 30 * 910);
    EXPECT_EQ(f.internal(kLowVoltage) | f.internal(kLowVoltage + 1) << 8, 18 * 910);
    EXPECT_EQ(f.internal32(kHighPoint), 10 * kCountsPerTurn);
    EXPECT_NE(f.external32(kLastCalibration), 0);
    EXPECT_EQ(f.external32(kLastOverride), -1);  // no record yet
}

TEST(ActuatorCommands, IdentityOfEachKindOfDevice) {
    BenchFixture f;
    const ByteArray current = *f.send({CmdIdentite});
    EXPECT_EQ(ByteArray(current.begin(), current.begin() + 5), (ByteArray{0xF0, 2, 23, 70, 0}));
    EXPECT_FALSE(f.sendRaw(LegacyIdentityFrame()).has_value());

    EXPECT_EQ(f.sendRaw(LegacyIdentityFrame(), kLegacyMx33Id), (ByteArray{0xF0, 2, 23, 65, 0}));
    EXPECT_FALSE(f.send({CmdIdentite}, kLegacyMx33Id).has_value());
    EXPECT_FALSE(f.send({CmdLitEEprom, 32}, kLegacyMx33Id).has_value());

    const auto other = f.send({CmdIdentite}, kOtherProductId);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(ReplyIsIntact(*other));
    EXPECT_EQ(ByteArray(other->begin(), other->begin() + 5), (ByteArray{0xF0, 1, 19, 5, 0}));
    EXPECT_FALSE(f.sendRaw(LegacyIdentityFrame(), kOtherProductId).has_value());
    EXPECT_FALSE(f.send({CmdLitEEprom, 32}, kOtherProductId).has_value());
}

TEST(ActuatorCommands, LiveMeasuresAtRest) {
    BenchFixture f;
    const auto reply = f.send({CmdMesures});
    ASSERT_EQ(reply->size(), 31u);
    EXPECT_EQ(reply->at(0), 0xF2);
    EXPECT_EQ(Word(*reply, 1), 24 * 91);
    EXPECT_EQ(Word(*reply, 3), kIdleCurrentMa);
    EXPECT_EQ(Word(*reply, 5), 2);
    EXPECT_EQ(Word(*reply, 13), 0);
    EXPECT_EQ(Word(*reply, 15), 0);
}

TEST(ActuatorCommands, CalibrationExitCanBeRefused) {
    BenchFixture f;
    EnterCalibration(f);
    ASSERT_TRUE(f.bench.refuseExits(kCurrentMx33Id, 1));
    EXPECT_EQ(f.send({CmdModeEtalonnage, 0})->at(0), 0);
    // Still in calibration: the motor runs by hand.
    f.send({CmdMoteur, 1});
    f.advanceMs(100);
    f.send({CmdMoteur, 0});
    EXPECT_EQ(f.internal32(address::kPresentPosition), 5 * kCountsPerTurn + 546);
    EXPECT_EQ(f.send({CmdModeEtalonnage, 0})->at(0), 1);
}

TEST(Motion, MotorRunsOnlyInCalibrationMode) {
    BenchFixture f;
    const int32_t start = f.internal32(address::kPresentPosition);
    f.send({CmdMoteur, 1});
    f.advanceMs(1000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), start);
    EXPECT_EQ(Measure(f, 14), 0);
}

TEST(Motion, ManualDriveMovesThePositionAndTheCountersFollow) {
    BenchFixture f;
    EnterCalibration(f);
    const int32_t start = f.internal32(address::kPresentPosition);
    const int32_t commands = f.internal32(address::kMotorCommands);
    const int32_t duration = f.internal32(address::kMotorDuration);

    f.send({CmdMoteur, 1});
    f.advanceMs(100);
    const int early = Measure(f, 2);
    f.advanceMs(400);
    const int running = Measure(f, 2);
    EXPECT_GT(early, kIdleCurrentMa);
    EXPECT_GT(running, early);
    EXPECT_EQ(running, kRunningCurrentMa);
    f.advanceMs(1500);
    f.send({CmdMoteur, 0});
    EXPECT_EQ(f.internal32(address::kPresentPosition), start + 2 * kCountsPerTurn);
    EXPECT_EQ(Measure(f, 2), kIdleCurrentMa);

    f.send({CmdMoteur, 2});
    f.advanceMs(3000);
    f.send({CmdMoteur, 0});
    EXPECT_EQ(f.internal32(address::kPresentPosition), start - kCountsPerTurn);
    EXPECT_EQ(Measure(f, 14), 1);  // increases
    EXPECT_EQ(Measure(f, 12), 1);  // decreases
    EXPECT_EQ(f.internal32(address::kMotorCommands), commands + 2);
    EXPECT_EQ(f.internal32(address::kMotorDuration), duration + 5);
}

TEST(Motion, ManualDriveStopsAtTheMechanicalStop) {
    BenchFixture f;
    EnterCalibration(f);
    f.send({CmdMoteur, 2});
    f.advanceMs(3600 * 1000);
    EXPECT_EQ(Measure(f, 2), kIdleCurrentMa);
    EXPECT_EQ(f.internal32(address::kPresentPosition), -kMechanicalStop);
}

TEST(Motion, LeavingCalibrationStopsTheMotor) {
    BenchFixture f;
    EnterCalibration(f);
    f.send({CmdMoteur, 1});
    f.advanceMs(250);
    f.send({CmdModeEtalonnage, 0});
    const int32_t stopped = f.internal32(address::kPresentPosition);
    f.advanceMs(1000);
    f.send({CmdLitEEprom, 2});
    EXPECT_EQ(f.internal32(address::kPresentPosition), stopped);
    EXPECT_EQ(stopped, 5 * kCountsPerTurn + kCountsPerTurn / 4);
}

TEST(Calibration, PointsRescaleTheTravel) {
    struct Case {
        const char* name;
        ByteArray command;
        int32_t position;  // expected afterwards
        int32_t highPoint;
    };
    const int32_t start = 5 * kCountsPerTurn;
    const int32_t travel = 10 * kCountsPerTurn;
    const std::vector<Case> cases = {
        {"low point at 4 mA", {CmdPointBas, 4}, 0, travel - start},
        {"low point at 12 mA", {CmdPointBas, 12}, start, 2 * start},
        {"high point at 20 mA", {CmdPointHaut, 20}, start, start},
        {"high point at 12 mA", {CmdPointHaut, 12}, start, 2 * start},
        {"signal out of range", {CmdPointHaut, 21}, start, travel},
        {"static travel", {CmdCourse, 0x01, 0xC7, 0x11, 0xC6, 4, 20}, start, 4550 * 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BenchFixture f;
        EnterCalibration(f);
        ASSERT_TRUE(f.send(c.command).has_value());
        EXPECT_EQ(f.internal32(address::kPresentPosition), c.position);
        EXPECT_EQ(f.internal32(address::kHighPoint), c.highPoint);
    }
}

TEST(Calibration, PointsAreIgnoredOutsideCalibrationMode) {
    BenchFixture f;
    ASSERT_TRUE(f.send({CmdPointBas, 4}).has_value());
    ASSERT_TRUE(f.send({CmdCourse, 0, 0, 0, 1, 4, 20}).has_value());
    EXPECT_EQ(f.internal32(address::kPresentPosition), 5 * kCountsPerTurn);
    EXPECT_EQ(f.internal32(address::kHighPoint), 10 * kCountsPerTurn);
}

TEST(Override, DrivesToTheSetPointAndHolds) {
    BenchFixture f;
    const auto reply = f.send({CmdForcage, 1, 25, 0});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 5u);
    f.advanceMs(1000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), 4 * kCountsPerTurn);
    EXPECT_EQ(Measure(f, 2), kRunningCurrentMa);
    f.advanceMs(10000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), 10 * kCountsPerTurn / 4);
    EXPECT_EQ(Measure(f, 2), kIdleCurrentMa);
    EXPECT_EQ(Measure(f, 12), 1);
}

TEST(Override, SetPointIsKeptWithinTheTravel) {
    BenchFixture f;
    f.send({CmdForcage, 1, 150, 0});
    f.advanceMs(60000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), 10 * kCountsPerTurn);
    f.send({CmdForcage, 1, 0, 0});
    f.advanceMs(60000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), 0);
}

TEST(Override, SwitchingOffStopsWhereItIs) {
    BenchFixture f;
    f.send({CmdForcage, 1, 100, 0});
    f.advanceMs(500);
    f.send({CmdForcage, 0, 0, 0});
    f.advanceMs(5000);
    EXPECT_EQ(f.internal32(address::kPresentPosition), 5 * kCountsPerTurn + kCountsPerTurn / 2);
}
