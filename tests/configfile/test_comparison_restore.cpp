// A saved configuration compared with the actuator and written back to it, on the simulated
// bench: only the settings that differ, through the window's own write sequences, and a link
// that fails half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "configfile/Comparison.h"
#include "configfile/Restore.h"
#include "device/Encodings.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "tests/configfile/ConfigFixture.h"

using namespace mx;
using namespace mx::configfile;
using param::Id;

namespace {

struct RestoreTest : test::ConfigFixture {
    const Translate translate = [](const std::string& key) { return key; };
    // Three settings changed since the file was saved: two of Programmer, one of the power
    // settings; and counters that moved on as the actuator worked.
    void changeThreeSettings() {
        sim::Eeprom& memory = actuator().internal;
        memory.setS16(address::kMaxCurrent, 159);  // 300 mA
        memory.setS16(address::kDeadBand, 150);
        memory.setS16(address::kHighVoltage, 28 * 910);
        memory.setS32(address::kMotorCommands, 1600);
        actuator().external.setS32(0, 43);  // power-on resets
    }
    static std::vector<std::string> KeysOf(const std::vector<ComparedRow>& rows) {
        std::vector<std::string> keys;
        for (const ComparedRow& row : rows) {
            keys.push_back(row.key);
        }
        return keys;
    }
    static std::vector<std::string> Differing(const Comparison& comparison, bool settings) {
        std::vector<ComparedRow> rows;
        std::copy_if(comparison.rows.begin(), comparison.rows.end(), std::back_inserter(rows),
                     [&](const ComparedRow& row) {
                         return row.differs && (row.kind == RowKind::Setting) == settings;
                     });
        return KeysOf(rows);
    }
    // The addresses of the byte writes to internal memory since frame `from`, in order.
    std::vector<int> internalWrites(size_t from) const {
        std::vector<int> addresses;
        for (const ByteArray& frame : access.framesOf(CmdEcritEEprom, from)) {
            addresses.push_back(frame[1]);
        }
        return addresses;
    }
    std::string stamp(int address) {
        std::string who;
        for (int k = 0; k < address::kStampLength; ++k) {
            who += static_cast<char>(actuator().external.at(address - 512 + 4 + k));
        }
        return who;
    }
    using Strings = std::vector<std::string>;
};

}  // namespace

TEST_F(RestoreTest, TheComparisonCountsTheSettingsThatDifferAndShowsTheRest) {
    const Configuration saved = read();
    EXPECT_EQ(Compare(saved, read()).differences(), 0);
    changeThreeSettings();
    const Comparison comparison = Compare(saved, read());
    EXPECT_EQ(comparison.differences(), 3);
    EXPECT_EQ(Differing(comparison, true),
              (Strings{"maxCurrent", "deadBand", "highVoltageThreshold"}));
    EXPECT_EQ(Differing(comparison, false), (Strings{"motorCommands", "powerOnResets"}));
    const ComparedRow& current = comparison.rows.front();
    EXPECT_EQ(current.label, "Maximum current");
    EXPECT_EQ(current.first + " / " + current.second + " " + current.unit, "200 / 300 mA");
}

// A calibration that changed the travel (10 to 5.11 turns) makes the actuator differ from the
// file: counted, said to be changed by a calibration only, and never written by a restore.
TEST_F(RestoreTest, ATravelThatDiffersIsCountedAndLeftToACalibration) {
    const Configuration saved = read();
    actuator().internal.setS32(address::kHighPoint, 27901);  // 5.11 turns
    const Configuration now = read();
    const Comparison comparison = Compare(saved, now);
    EXPECT_EQ(comparison.differences(), 1);
    EXPECT_EQ(comparison.otherDifferences(), 0);
    EXPECT_EQ(Differing(comparison, true), Strings{"travel"});
    const auto travel = std::find_if(comparison.rows.begin(), comparison.rows.end(),
                                     [](const ComparedRow& row) { return row.key == "travel"; });
    ASSERT_NE(travel, comparison.rows.end());
    EXPECT_EQ(travel->label, "Travel (by calibration only)");
    EXPECT_EQ(travel->first + " / " + travel->second + " " + travel->unit, "10 / 5.11 turns");
    EXPECT_FALSE(travel->restored);
    // Not differing, it keeps its plain label.
    EXPECT_EQ(RowsOf(now)[12].key, "travel");
    EXPECT_EQ(RowsOf(now)[12].label, "Travel");

    RestorePlan plan = PlanRestore(saved, now, false);
    EXPECT_TRUE(plan.empty());
    EXPECT_TRUE(plan.operations.empty());
    EXPECT_EQ(KeysOf(plan.leftAlone), Strings{"travel"});
    const auto named = [](const ComparedRow& row) { return row.label; };
    EXPECT_EQ(LeftDifferingText(plan.leftAlone, named, translate),
              "The actuator still differs from the file in what only a calibration changes, which "
              "a restore never writes: Travel (by calibration only) (File 10, Actuator "
              "5.11 turns)");

    // With another change the restore writes that one and leaves the travel as it is.
    actuator().internal.setS16(address::kDeadBand, 150);
    const Configuration changed = read();
    plan = PlanRestore(saved, changed, false);
    EXPECT_EQ(KeysOf(plan.changes), Strings{"deadBand"});
    EXPECT_EQ(KeysOf(plan.leftAlone), Strings{"travel"});
    const size_t from = access.frames.size();
    const RestoreResult result = Restore(memory, fakes.services, translate, saved, changed, plan);
    EXPECT_FALSE(result.failure);
    EXPECT_TRUE(access.framesOf(CmdCourse, from).empty());
    EXPECT_EQ(actuator().internal.s32(address::kHighPoint), 27901);
    const Comparison after = Compare(saved, read());
    EXPECT_EQ(after.differences(), 1);
    EXPECT_NE(LeftDifferingText(after.rows, named, translate), "");
}

TEST_F(RestoreTest, ARestoreWritesTheDifferencesThroughProgrammerAndThePowerSettings) {
    const Configuration saved = read();
    changeThreeSettings();
    const Configuration now = read();
    const RestorePlan plan = PlanRestore(saved, now, false);
    EXPECT_EQ(KeysOf(plan.changes), (Strings{"maxCurrent", "deadBand", "highVoltageThreshold"}));
    EXPECT_EQ(plan.operations, (std::vector{Operation::Programmer, Operation::PowerSettings}));
    ASSERT_FALSE(RefuseRestore(saved, now, plan));

    const size_t from = access.frames.size();
    const RestoreResult result = Restore(memory, fakes.services, translate, saved, now, plan);
    EXPECT_FALSE(result.failure) << result.failure->text();
    EXPECT_EQ(KeysOf(result.written), KeysOf(plan.changes));
    EXPECT_TRUE(result.notWritten.empty());
    EXPECT_EQ(result.records, std::vector{Id::LastConfiguration});
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    // Programmer's sequence (byte 23 read and written back), then the three power settings.
    EXPECT_EQ(access.framesOf(CmdLitEEprom, from).size(), 1u);
    EXPECT_EQ(internalWrites(from),
              (std::vector{48, 49, 23, 51, 50, 53, 52, 0, 1, 54, 55, 56, 57, 58, 59}));
    EXPECT_EQ(actuator().internal.at(address::kMaxCurrent), 106);
    EXPECT_EQ(stamp(address::kLastConfiguration), "WS12_tech" + std::string(19, ' '));
    EXPECT_EQ(Compare(saved, read()).differences(), 0);
}

TEST_F(RestoreTest, ARangeIsRestoredByTheExitOfACalibrationWithItsRecord) {
    const Configuration saved = read();
    sim::Eeprom& memory = actuator().internal;
    memory.set(address::kUnitIndex, 3);  // Feet-Meter, 5 m to 40 m
    memory.setS16(address::kLowValueRight, 5);
    memory.setS16(address::kHighValueRight, 40);
    memory.setS16(address::kLowValueLeft, 16);
    memory.setS16(address::kHighValueLeft, 131);
    const Configuration now = read();
    const RestorePlan plan = PlanRestore(saved, now, false);
    EXPECT_EQ(plan.operations, std::vector{Operation::SetRange});
    EXPECT_EQ(plan.changes.size(), 5u);

    const size_t from = access.frames.size();
    const int32_t before = DateVersSecondes(fakes.clock.now());
    const RestoreResult result = Restore(this->memory, fakes.services, translate, saved, now, plan);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.written.size(), 5u);
    EXPECT_EQ(result.records, std::vector{Id::LastCalibration});
    const auto modes = access.framesOf(CmdModeEtalonnage, from);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0][1], 1);  // in, then out
    EXPECT_EQ(modes[1][1], 0);
    EXPECT_TRUE(access.framesOf(CmdCourse, from).empty());  // the travel is left alone
    EXPECT_EQ(internalWrites(from), (std::vector{68, 69, 70, 71, 74, 75, 79, 80, 72, 73,
                                                 77, 78, 76, 81, 51, 50, 53, 52, 0,  1}));
    // The exit's date is the time it was written.
    const int32_t date =
        OctetsVersEntier({memory.at(68), memory.at(69), memory.at(70), memory.at(71)});
    EXPECT_GE(date, before);
    EXPECT_LE(date, DateVersSecondes(fakes.clock.now()));
    EXPECT_FALSE(actuator().ram.calibrating);
    EXPECT_EQ(stamp(address::kLastCalibration), "WS12_tech" + std::string(19, ' '));
    EXPECT_EQ(Compare(saved, read()).differences(), 0);
}

TEST_F(RestoreTest, ARestoreThatWouldBreakTheWindowsRulesIsRefusedBeforeItWrites) {
    const Configuration actuatorNow = read();
    const auto with = [&](Id id, int64_t number) {
        Configuration file = actuatorNow;
        file[id].number = number;
        return file;
    };
    const struct {
        const char* name;
        Configuration file;
        const char* message;
        const char* detail;
    } cases[] = {
        {"another product", with(Id::ProductCode, 19), "The file is of another product",
         "file: 19 (e-Rec 33), actuator: 23 (MXA-MXB)"},
        {"a dead band below its limits", with(Id::DeadBand, 1),
         "A value to be written is outside its entry limits", "deadBand = 1 tops (80 to 455)"},
        {"an on-time beyond an hour", with(Id::ActionTime, 4000),
         "A value to be written is outside its entry limits", "actionTime = 4000 s (0 to 3600)"},
        {"a unit pair of none of the five", with(Id::UnitPair, 7),
         "A value to be written is outside its entry limits", "unitPair = 7 (0 to 4)"},
        {"a low threshold above the high one", with(Id::LowVoltage, 31 * 910),
         "Low Value must be < to high value",
         "lowVoltageThreshold = 31 V, highVoltageThreshold = 30 V"},
    };
    for (const auto& c : cases) {
        const RestorePlan plan = PlanRestore(c.file, actuatorNow, false);
        const auto problem = RefuseRestore(c.file, actuatorNow, plan);
        ASSERT_TRUE(problem) << c.name;
        EXPECT_EQ(problem->message, c.message) << c.name;
        EXPECT_EQ(problem->detail, c.detail) << c.name;
    }
}

TEST_F(RestoreTest, TheSerialNumberIsPartOfARestoreOnlyOnRequest) {
    const Configuration actuatorNow = read();
    Configuration file = actuatorNow;
    file[Id::SerialNumber].number = 330200;
    EXPECT_TRUE(OtherSerialNumber(file, actuatorNow));
    EXPECT_FALSE(OtherFirmware(file, actuatorNow));
    EXPECT_TRUE(PlanRestore(file, actuatorNow, false).empty());
    const RestorePlan plan = PlanRestore(file, actuatorNow, true);
    EXPECT_EQ(KeysOf(plan.changes), Strings{"serialNumber"});
    const RestoreResult result =
        Restore(memory, fakes.services, translate, file, actuatorNow, plan);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(actuator().internal.s32(address::kSerialNumber), 330200);
    EXPECT_TRUE(result.records.empty());  // the factory button leaves no record
}

TEST_F(RestoreTest, AnActuatorUnpluggedHalfWayGivesOneFailureAndTheNextCompareShowsTheTruth) {
    const Configuration saved = read();
    changeThreeSettings();
    const Configuration now = read();
    const RestorePlan plan = PlanRestore(saved, now, false);
    // The cable comes out at the fifth byte written: the maximum current has gone.
    int writes = 0;
    access.deafTo = [&](const ByteArray& frame) {
        if (frame[0] == CmdEcritEEprom && ++writes == 5) {
            bench.setPlugged(sim::kCurrentMx33Id, false, fakes.clock.sleptMs);
        }
        return !bench.isPlugged(sim::kCurrentMx33Id);
    };
    const RestoreResult result = Restore(memory, fakes.services, translate, saved, now, plan);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->text(),
              "The actuator stopped answering during the restore: Time Out");
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(KeysOf(result.written), Strings{"maxCurrent"});
    EXPECT_EQ(KeysOf(result.notWritten), (Strings{"deadBand", "highVoltageThreshold"}));
    EXPECT_TRUE(result.records.empty());
    // Nothing was tried after the operation that failed.
    EXPECT_EQ(std::count_if(access.frames.begin(), access.frames.end(),
                            [](const ByteArray& f) {
                                return f[0] == CmdEcritEEprom && f[1] == address::kHighVoltage;
                            }),
              0);

    access.deafTo = nullptr;
    bench.setPlugged(sim::kCurrentMx33Id, true, fakes.clock.sleptMs);
    const Comparison after = Compare(saved, read());
    EXPECT_EQ(Differing(after, true), KeysOf(result.notWritten));
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    // The boxes of the exchanges are back once the restore is over.
    memory.readByte(address::kSerialNumber);
    bench.setPlugged(sim::kCurrentMx33Id, false, fakes.clock.sleptMs);
    memory.readByte(address::kSerialNumber);
    EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
}

TEST_F(RestoreTest, AChangeWhoseWriteGotNoReplyMayHaveBeenWritten) {
    const Configuration saved = read();
    changeThreeSettings();
    const Configuration now = read();
    const RestorePlan plan = PlanRestore(saved, now, false);
    // The reply to the second byte of the maximum current does not come, nor any after it.
    int writes = 0;
    access.deafTo = [&](const ByteArray& frame) {
        return frame[0] == CmdEcritEEprom && ++writes >= 2;
    };
    const RestoreResult result = Restore(memory, fakes.services, translate, saved, now, plan);
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(KeysOf(result.mayBeWritten), Strings{"maxCurrent"});
    EXPECT_EQ(KeysOf(result.notWritten), (Strings{"deadBand", "highVoltageThreshold"}));
    const auto named = [](const ComparedRow& row) { return row.label; };
    EXPECT_EQ(RestoreOutcomeText(result, named, translate, "\n"),
              "May have been written (its reply did not come): Maximum current\n"
              "Not written: Dead band, High voltage threshold");
    RestoreResult whole;
    whole.written = plan.changes;
    EXPECT_EQ(RestoreOutcomeText(
                  whole, named, [](const std::string& key) { return "<" + key + ">"; }, "; "),
              "<Written:> Maximum current, Dead band, High voltage threshold");
}

TEST_F(RestoreTest, AnExitTheActuatorRefusesLeavesTheRangeUnwrittenAndIsTold) {
    const Configuration saved = read();
    actuator().internal.set(address::kUnitIndex, 3);
    const Configuration now = read();
    bench.refuseExits(sim::kCurrentMx33Id, 1);
    const RestorePlan plan = PlanRestore(saved, now, false);
    const RestoreResult result = Restore(memory, fakes.services, translate, saved, now, plan);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->message,
              "The actuator refused to leave calibration mode; the range was not written");
    EXPECT_EQ(KeysOf(result.notWritten), KeysOf(plan.changes));
    // As Write Set Range does, the record that would say a range was written is left alone.
    EXPECT_TRUE(result.records.empty());
    EXPECT_EQ(actuator().external.at(address::kLastCalibration - address::kExternalBase),
              saved.memory[MemoryIndex(address::kLastCalibration)].value_or(0));
    EXPECT_EQ(actuator().internal.at(address::kUnitIndex), 3);
}
