// The actuator model without a window: a whole actuator read into the image, a failed byte, and
// typed writes, on the simulated bench inside the test process.
#include <gtest/gtest.h>

#include <string>

#include "calibration/Configuration.h"
#include "calibration/Range.h"
#include "device/ActuatorImage.h"
#include "device/Encodings.h"
#include "device/ImageReader.h"
#include "device/Memory.h"
#include "protocol/Commands.h"
#include "sim/FactoryBench.h"
#include "sim/Motion.h"
#include "tests/support/FakeServices.h"
#include "tests/support/InProcessBench.h"
#include "tests/support/RecordingAccess.h"

using namespace mx;
using param::Id;

namespace {

const Translate kSameText = [](const std::string& key) { return key; };

struct ModelTest : ::testing::Test {
    test::FakeServices fakes;
    sim::Bench bench{sim::FactoryBench(), 0};
    sim::InProcessBench inProcess{bench, [this] { return fakes.clock.sleptMs; }};
    test::RecordingAccess access{inProcess};
    MainState state;
    Transaction transaction{access, fakes.services, state.link};
    Memory memory{transaction, state, [] { return std::string("MXA/MXB Absent"); }};
    ActuatorImage image;
    ImageReader reader{memory, image};

    ModelTest() {
        state.UsbId = sim::kCurrentMx33Id;
        image.reset(state.UsbId);
    }
    sim::Device& actuator() { return *bench.find(sim::kCurrentMx33Id); }
    double value(Id id) { return *image.value(id).value; }
    // The actuator gets the frames that read `address` but never answers them.
    void deafToReadsOf(int address) {
        access.deafTo = [address](const ByteArray& frame) {
            return frame[0] == CmdLitEEprom && frame[1] == address;
        };
    }
    // A fresh image of the actuator as it now is.
    ActuatorImage readAgain() {
        ActuatorImage fresh;
        fresh.reset(state.UsbId);
        ImageReader again(memory, fresh);
        EXPECT_TRUE(again.readAll(kPsiBar).complete);
        return fresh;
    }
};

}  // namespace

TEST_F(ModelTest, AWholeActuatorIsReadIntoTheImageInTheUnitsOfItsValues) {
    const ImageReader::WholeRead read = reader.readAll(kPsiBar);
    ASSERT_TRUE(read.complete);
    EXPECT_TRUE(image.fullReadDone);
    // 119 exchanges and 28 more for each record that holds a stamp (two on the factory bench).
    EXPECT_EQ(access.frames.size(), 119u + 2 * 28u);
    EXPECT_TRUE(read.position.position && read.position.measures && read.range.both);
    EXPECT_EQ(image.version.value->caption(), "(23) 2.70");
    EXPECT_EQ(*image.stored(Id::SerialNumber).value, 330127);
    EXPECT_EQ(value(Id::MotorCommands), 1523);
    EXPECT_EQ(value(Id::MaxCurrent), 106 * param::kMilliampsPerCurrentCount);
    EXPECT_EQ(value(Id::HighVoltage), 30.0);
    EXPECT_EQ(value(Id::LowVoltage), 18.0);
    EXPECT_EQ(value(Id::HighVoltageDelay), 5);
    EXPECT_EQ(value(Id::DeadBand), 120);
    EXPECT_EQ(value(Id::HighPoint), 10.0);  // turns
    EXPECT_EQ(value(Id::PowerOnResets), 42);
    EXPECT_EQ(value(Id::LowPowerCount), 5);
    EXPECT_EQ(value(Id::BootloaderHigh) * 10 + value(Id::BootloaderLow), 24);
    EXPECT_EQ(read.range.unit, kPsiBar);
    EXPECT_EQ(value(Id::HighValueRight) / RangeDivisor(read.range.mark, kPsiBar, kRightColumn),
              13.79);
    const Reading<ModificationRecord> calibration = image.record(Id::LastCalibration);
    ASSERT_TRUE(calibration.value && calibration.value->present());
    EXPECT_EQ(calibration.value->who, "KORVEL-LINE3_production     ");
    EXPECT_FALSE(image.record(Id::LastOverride).value->present());
    EXPECT_FALSE(image.record(Id::LastOverride).value->who);  // no record, no stamp read
    ASSERT_TRUE(image.measures.value);
    EXPECT_EQ(DecodeMeasures(*image.measures.value).motorCurrent, sim::kIdleCurrentMa);
}

TEST_F(ModelTest, AFailedByteLeavesItsValueWithoutAValueAndEndsTheRead) {
    deafToReadsOf(address::kMaxCurrent + 1);
    EXPECT_FALSE(reader.readAll(kPsiBar).complete);
    EXPECT_FALSE(image.fullReadDone);
    const Reading<double> current = image.value(Id::MaxCurrent);
    EXPECT_FALSE(current.value);
    EXPECT_EQ(current.outcome, Outcome::TimeOut);
    EXPECT_EQ(image.cell(address::kMaxCurrent).outcome, Outcome::Read);
    EXPECT_EQ(image.cell(address::kMaxCurrent + 1).outcome, Outcome::TimeOut);
    // What came before it is there; nothing was asked after it.
    EXPECT_EQ(value(Id::MotorCommands), 1523);
    EXPECT_EQ(image.value(Id::ActionTime).outcome, Outcome::NotRead);
    EXPECT_EQ(image.value(Id::DeadBand).outcome, Outcome::NotRead);
    // The failed byte's three attempts were the last frames sent.
    ASSERT_GE(access.frames.size(), 3u);
    for (size_t k = access.frames.size() - 3; k < access.frames.size(); ++k) {
        EXPECT_EQ(access.frames[k][1], address::kMaxCurrent + 1);
    }
    // Exactly one box, for the byte that did not come.
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (Time Out)");
}

TEST_F(ModelTest, AFailedSerialNumberEndsTheReadWithNothingMore) {
    deafToReadsOf(address::kSerialNumber + 2);
    EXPECT_FALSE(reader.readAll(kPsiBar).complete);
    EXPECT_FALSE(image.fullReadDone);
    EXPECT_EQ(image.stored(Id::SerialNumber).outcome, Outcome::TimeOut);
    EXPECT_EQ(image.cell(address::kSerialNumber + 3).outcome, Outcome::NotRead);
    EXPECT_EQ(image.value(Id::MaxCurrent).outcome, Outcome::NotRead);
}

TEST_F(ModelTest, AConfigurationWrittenFromTypedValuesReadsBackTheSameAndKeepsByte23) {
    ConfigurationValues values;
    values.maxCurrent = 300;
    values.actionTime = 30;
    values.restTime = 600;
    values.deadBand = 150;
    EXPECT_EQ(WriteConfiguration(memory, fakes.dialogs, kSameText, values), WriteResult::Written);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(actuator().internal.at(address::kActuatorByte23), 0x5A);

    ActuatorImage after = readAgain();
    EXPECT_EQ(*after.stored(Id::MaxCurrent).value, 159);  // 300 / (100/53) = 159
    EXPECT_EQ(*after.value(Id::ActionTime).value, 30);
    EXPECT_EQ(*after.value(Id::RestTime).value, 600);
    EXPECT_EQ(*after.value(Id::DeadBand).value, 150);
}

TEST_F(ModelTest, AConfigurationWithAnInvalidCurrentIsToldAndTheRestIsWritten) {
    ConfigurationValues values;
    values.actionTime = 10;
    values.restTime = 20;
    EXPECT_EQ(WriteConfiguration(memory, fakes.dialogs, kSameText, values), WriteResult::Written);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "Le Courant Max n'est pas valide");
    ActuatorImage after = readAgain();
    EXPECT_EQ(*after.stored(Id::MaxCurrent).value, 106);  // as it was
    EXPECT_EQ(*after.value(Id::RestTime).value, 20);
    EXPECT_EQ(*after.value(Id::DeadBand).value, 120);  // no dead band given: left alone
}

TEST_F(ModelTest, NothingIsConfiguredWhenByte23CannotBeRead) {
    deafToReadsOf(address::kActuatorByte23);
    ConfigurationValues values;
    values.maxCurrent = 300;
    EXPECT_EQ(WriteConfiguration(memory, fakes.dialogs, kSameText, values),
              WriteResult::NotStarted);
    EXPECT_TRUE(access.framesOf(CmdEcritEEprom).empty());
}

TEST_F(ModelTest, ARangeWrittenFromTypedValuesIsStoredInTheScalesOfItsPair) {
    RangeValues range;
    range.unit = kPsiBar;
    range.high = {6.89, 100};  // bar, PSI
    range.low = {0.69, 10};
    EXPECT_TRUE(WriteRangeBlock(memory, range));
    ActuatorImage after = readAgain();
    EXPECT_EQ(*after.stored(Id::HighValueRight).value, 689);
    EXPECT_EQ(*after.stored(Id::HighValueLeft).value, 1000);
    EXPECT_EQ(*after.stored(Id::LowValueRight).value, 69);
    EXPECT_EQ(*after.stored(Id::LowValueLeft).value, 100);
    EXPECT_EQ(*after.stored(Id::UnitPair).value, kPsiBar);
    EXPECT_EQ(*after.stored(Id::RangeLayoutMark).value, address::kRangeLayoutWritten);
}
