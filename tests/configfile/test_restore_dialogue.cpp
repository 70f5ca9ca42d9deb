// The restore's dialogue on the simulated bench, its questions answered by a script: what is
// asked in which order, what each answer leads to, and what reaches the actuator.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "configfile/RestoreDialogue.h"
#include "configfile/Template.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "tests/configfile/ConfigFixture.h"

using namespace mx;
using namespace mx::configfile;
using param::Id;

namespace {

// Runs RunRestore against the simulated actuator and checks the whole dialogue as a list of
// strings. ScriptedQuestions logs the calls it receives and answers from a set of refused
// questions, while the fixture's run() supplies the reads and notes which ones were asked for. A
// test reads a Configuration to stand for the file, then usually changes the simulated memory so
// that the restore has differences to write. That order matters: a file read after the change
// would match the actuator and lead to nothingToWrite.
std::string Keys(const std::vector<ComparedRow>& rows) {
    std::string keys;
    for (const ComparedRow& row : rows) {
        keys += (keys.empty() ? "" : ",") + row.key;
    }
    return keys;
}

// Answers yes but to the questions named in `no`; keeps every call, with what it was shown.
struct ScriptedQuestions : RestoreQuestions {
    // The names must match the strings given to answer() exactly; a name that matches none of them
    // leaves its question answered yes.
    std::set<std::string> no;
    std::vector<std::string> calls;

    bool answer(const std::string& question) {
        calls.push_back(question);
        return no.count(question) == 0;
    }
    void refused(const Problem& problem) override { calls.push_back("refused " + problem.text()); }
    bool restoreOtherFirmware(const Configuration&, const Configuration&) override {
        return answer("restoreOtherFirmware");
    }
    bool restoreOtherActuator(const Configuration&, const Configuration&) override {
        return answer("restoreOtherActuator");
    }
    bool writeSerialNumberToo(const Configuration&, const Configuration&) override {
        return answer("writeSerialNumberToo");
    }
    void nothingToWrite(const RestorePlan& plan) override {
        calls.push_back("nothingToWrite" +
                        (plan.leftAlone.empty() ? "" : ", left differing " + Keys(plan.leftAlone)));
    }
    // Logs two entries, the rows of the plan and then the bare question name. A script can
    // therefore refuse writeChanges without knowing which rows the plan holds.
    bool writeChanges(const RestorePlan& plan, const Configuration&) override {
        calls.push_back("changes " + Keys(plan.changes));
        return answer("writeChanges");
    }
    bool changeSerialNumber(const Configuration&, const Configuration&) override {
        return answer("changeSerialNumber");
    }
    void writeFailed(const RestoreResult& result) override {
        calls.push_back("writeFailed written " + Keys(result.written) + ", not written " +
                        Keys(result.notWritten));
    }
    void written(const RestoreResult& result) override {
        calls.push_back("written " + Keys(result.written));
    }
    void readBack(const RestoreResult&, const Comparison& comparison) override {
        calls.push_back("readBack " + std::to_string(comparison.differences()));
    }
};

using Calls = std::vector<std::string>;
// Calls are compared as text, so the order of the keys counts: it is the order of the plan's rows,
// and a serial number to be written comes after them, as in kThree + ",serialNumber".
const std::string kThree = "maxCurrent,deadBand,highVoltageThreshold";

struct RestoreDialogueTest : test::ConfigFixture {
    ScriptedQuestions questions;
    std::vector<RestoreRead> reads;
    // What the read before the writes and the read back give; the actuator by default.
    std::function<std::optional<Configuration>(RestoreRead)> reader = [this](RestoreRead) {
        // Reads at the moment of the call, so the After read sees what the writes left in memory.
        return std::optional<Configuration>(read());
    };

    // Maintenance is off unless a test asks for it; in the tests below, writing the serial number
    // is put to the user only with it on.
    RestoreEnd run(const Configuration& file, bool maintenance = false) {
        return RunRestore(
            {file,
             [this](RestoreRead which) {
                 reads.push_back(which);
                 return reader(which);
             },
             memory, fakes.services, [](const std::string& key) { return key; }, maintenance},
            questions);
    }
    // Sets the memory directly instead of sending frames, so these changes do not add to writes().
    void changeThreeSettings() {
        sim::Eeprom& internal = actuator().internal;
        // These are stored forms, not typed ones: 159 stands for 300 mA and 28 * 910 = 25480 for a
        // typed 28, as the template tests show for the same settings.
        internal.setS16(address::kMaxCurrent, 159);
        internal.setS16(address::kDeadBand, 150);
        internal.setS16(address::kHighVoltage, 28 * 910);
    }
    // Bytes written to either memory so far.
    size_t writes() const {
        // A CmdEEpromEXT frame counts only when its second byte is 1, whereas each CmdEcritEEprom
        // frame counts as one written byte.
        const auto external = access.framesOf(CmdEEpromEXT);
        return access.framesOf(CmdEcritEEprom).size() +
               std::count_if(external.begin(), external.end(),
                             [](const ByteArray& frame) { return frame[1] == 1; });
    }
};

}  // namespace

TEST_F(RestoreDialogueTest, EachAnswerLeadsWhereItShouldAndOnlyAConfirmedPlanIsWritten) {
    const struct {
        const char* name;
        std::function<void(Configuration&)> fileEdit;  // on the actuator as the file holds it
        bool threeChanged;  // the actuator changed three settings since the file was saved
        bool maintenance;
        std::set<std::string> no;
        Calls calls;
        RestoreEnd end;
        int32_t serialAfter;
    } cases[] = {
        {"the same settings",
         nullptr,
         false,
         false,
         {},
         {"nothingToWrite"},
         RestoreEnd::NothingToWrite,
         330127},
        {"three settings written and read back",
         nullptr,
         true,
         false,
         {},
         {"changes " + kThree, "writeChanges", "written " + kThree, "readBack 0"},
         RestoreEnd::Done,
         330127},
        {"the changes not confirmed",
         nullptr,
         true,
         false,
         {"writeChanges"},
         {"changes " + kThree, "writeChanges"},
         RestoreEnd::NotConfirmed,
         330127},
        // A calibration changed the travel since the file was saved: never written by a restore,
        // it still differs.
        {"only the travel differs",
         [](Configuration& file) { file[Id::HighPoint].number = 27900; },
         false,
         false,
         {},
         {"nothingToWrite, left differing travel"},
         RestoreEnd::Differs,
         330127},
        {"the travel differs beside three settings",
         [](Configuration& file) { file[Id::HighPoint].number = 27900; },
         true,
         false,
         {},
         {"changes " + kThree, "writeChanges", "written " + kThree, "readBack 1"},
         RestoreEnd::Differs,
         330127},
        {"a value outside its limits",
         [](Configuration& file) { file[Id::DeadBand].number = 500; },
         false,
         false,
         {},
         {"refused A value to be written is outside its entry limits: deadBand = 500 tops (80 "
          "to 455)"},
         RestoreEnd::Refused,
         330127},
        {"another firmware declined",
         [](Configuration& file) { file[Id::VersionMinor].number += 1; },
         true,
         false,
         {"restoreOtherFirmware"},
         {"restoreOtherFirmware"},
         RestoreEnd::NotConfirmed,
         330127},
        {"another firmware accepted",
         [](Configuration& file) { file[Id::VersionMinor].number += 1; },
         true,
         false,
         {},
         {"restoreOtherFirmware", "changes " + kThree, "writeChanges", "written " + kThree,
          "readBack 0"},
         RestoreEnd::Done,
         330127},
        {"another actuator declined",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         true,
         false,
         {"restoreOtherActuator"},
         {"restoreOtherActuator"},
         RestoreEnd::NotConfirmed,
         330127},
        {"another actuator outside maintenance: its serial number is not asked about",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         true,
         false,
         {},
         {"restoreOtherActuator", "changes " + kThree, "writeChanges", "written " + kThree,
          "readBack 0"},
         RestoreEnd::Done,
         330127},
        {"in maintenance, the serial number not asked for",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         false,
         true,
         {"writeSerialNumberToo"},
         {"restoreOtherActuator", "writeSerialNumberToo", "nothingToWrite"},
         RestoreEnd::NothingToWrite,
         330127},
        {"in maintenance, the serial number written after two more yes",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         false,
         true,
         {},
         {"restoreOtherActuator", "writeSerialNumberToo", "changes serialNumber", "writeChanges",
          "changeSerialNumber", "written serialNumber", "readBack 0"},
         RestoreEnd::Done,
         330200},
        {"in maintenance, the serial number alone and the second question no",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         false,
         true,
         {"changeSerialNumber"},
         {"restoreOtherActuator", "writeSerialNumberToo", "changes serialNumber", "writeChanges",
          "changeSerialNumber"},
         RestoreEnd::NotConfirmed,
         330127},
        {"in maintenance, the second question no writes the other changes",
         [](Configuration& file) { file[Id::SerialNumber].number = 330200; },
         true,
         true,
         {"changeSerialNumber"},
         {"restoreOtherActuator", "writeSerialNumberToo", "changes " + kThree + ",serialNumber",
          "writeChanges", "changeSerialNumber", "written " + kThree, "readBack 0"},
         RestoreEnd::Done,
         330127},
    };
    sim::Device& device = actuator();
    const sim::Eeprom internal = device.internal;
    const sim::Eeprom external = device.external;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back before the file is read; otherwise the case that writes serial number 330200
        // would pass it on to the next, which expects 330127.
        device.internal = internal;
        device.external = external;
        // The file is read before threeChanged alters the actuator, so it holds the old values and
        // the restore has three rows to write back.
        Configuration file = read();
        if (c.fileEdit) {
            c.fileEdit(file);
        }
        if (c.threeChanged) {
            changeThreeSettings();
        }
        const Configuration before = read();
        questions = ScriptedQuestions{};
        questions.no = c.no;
        reads.clear();
        // writes() counts the frames of earlier cases too, so only what is added to this figure
        // belongs to the case.
        const size_t writtenBefore = writes();

        EXPECT_EQ(run(file, c.maintenance), c.end);
        EXPECT_EQ(questions.calls, c.calls);
        // Read straight from the simulated memory, because Compare does not count the serial
        // number: with 330200 in the file and 330127 in the actuator, the restore outside
        // maintenance still expects 0 differences.
        EXPECT_EQ(device.internal.s32(address::kSerialNumber), c.serialAfter);
        // No write fails in this table, so a last call of readBack marks exactly the cases that
        // wrote.
        const bool wrote =
            !questions.calls.empty() && questions.calls.back().starts_with("readBack");
        EXPECT_EQ(reads, wrote ? (std::vector{RestoreRead::Before, RestoreRead::After})
                               : std::vector{RestoreRead::Before});
        if (wrote) {
            // A case that wrote and still ends in Differs has one difference, the travel: the
            // file's high point is 27900, and the restore leaves the actuator's own in place.
            EXPECT_EQ(Compare(file, read()).differences(), c.end == RestoreEnd::Done ? 0 : 1);
        } else {
            // Two checks, since a byte rewritten with its old value would show in the frame count
            // but not in the comparison.
            EXPECT_EQ(writes(), writtenBefore);
            EXPECT_EQ(Compare(before, read()).differences(), 0);
        }
    }
}

TEST_F(RestoreDialogueTest, AReadThatFailsEndsTheRestoreWhereItStands) {
    const Configuration file = read();
    changeThreeSettings();

    // Before the writes: nothing asked, nothing written.
    reader = [](RestoreRead) { return std::optional<Configuration>(); };
    const size_t before = writes();
    EXPECT_EQ(run(file), RestoreEnd::NotRead);
    EXPECT_TRUE(questions.calls.empty());
    EXPECT_EQ(writes(), before);

    // After them: the writes were told, no comparison.
    questions.calls.clear();
    // The three changes are still pending here, so this run gets as far as writing them before its
    // second read gives nothing.
    reader = [this](RestoreRead which) {
        return which == RestoreRead::Before ? std::optional<Configuration>(read()) : std::nullopt;
    };
    EXPECT_EQ(run(file), RestoreEnd::NotReadBack);
    EXPECT_EQ(questions.calls, (Calls{"changes " + kThree, "writeChanges", "written " + kThree}));
    // Reads through the fixture and not through reader, which shows that the settings did arrive
    // although the restore could not confirm it.
    EXPECT_EQ(Compare(file, read()).differences(), 0);
}

TEST_F(RestoreDialogueTest, ARestoreThatStopsIsToldOnceAndNotReadBack) {
    const Configuration file = read();
    changeThreeSettings();
    // The cable comes out at the fifth byte written: the maximum current has gone.
    int written = 0;
    access.deafTo = [&](const ByteArray& frame) {
        // The && keeps the count to CmdEcritEEprom frames. At the fifth the cable is pulled before
        // the return value is worked out, so that same frame is already lost, and so is each one
        // after it.
        if (frame[0] == CmdEcritEEprom && ++written == 5) {
            bench.setPlugged(sim::kCurrentMx33Id, false, fakes.clock.sleptMs);
        }
        return !bench.isPlugged(sim::kCurrentMx33Id);
    };
    EXPECT_EQ(run(file), RestoreEnd::WriteFailed);
    EXPECT_EQ(questions.calls,
              (Calls{"changes " + kThree, "writeChanges",
                     "writeFailed written maxCurrent, not written deadBand,highVoltageThreshold"}));
    EXPECT_EQ(reads, std::vector{RestoreRead::Before});
}

// The writes do reach the simulated actuator and only the reader gives old values, so the test
// shows that the result rests on the read back and not on the writes having gone through.
TEST_F(RestoreDialogueTest, SettingsThatDoNotStickAreFoundByTheReadBack) {
    const Configuration file = read();
    changeThreeSettings();
    // Must be taken after the changes: a copy from before them would equal the file and leave
    // nothing to write.
    const Configuration changed = read();
    // The actuator reads back as it was before the writes.
    reader = [&](RestoreRead) { return std::optional<Configuration>(changed); };
    EXPECT_EQ(run(file), RestoreEnd::Differs);
    EXPECT_EQ(questions.calls.back(), "readBack 3");
}

// Runs the same settings in maintenance first as a whole configuration and then as its template,
// so the questions that disappear do so because of the template alone.
TEST_F(RestoreDialogueTest, ATemplateAsksNothingOfItsOriginAndNeverWritesTheSerialNumber) {
    Configuration whole = read();
    // Saved from another actuator, of another firmware.
    whole[Id::SerialNumber].number = 330999;
    whole[Id::VersionMinor].number = 65;
    changeThreeSettings();
    // Stopping at writeChanges leaves the actuator unwritten, so the template run below starts
    // with the same three differences.
    questions.no = {"writeChanges"};
    EXPECT_EQ(run(whole, true), RestoreEnd::NotConfirmed);
    EXPECT_EQ(questions.calls,
              (Calls{"restoreOtherFirmware", "restoreOtherActuator", "writeSerialNumberToo",
                     "changes " + kThree + ",serialNumber", "writeChanges"}));

    questions.calls.clear();
    questions.no.clear();
    // The template carries neither serial number 330999 nor the firmware version, so the three
    // questions about them are gone even with maintenance on.
    EXPECT_EQ(run(TemplateOf(whole), true), RestoreEnd::Done);
    EXPECT_EQ(questions.calls,
              (Calls{"changes " + kThree, "writeChanges", "written " + kThree, "readBack 0"}));
    EXPECT_EQ(actuator().internal.s32(address::kSerialNumber), 330127);
    EXPECT_EQ(read()[Id::MaxCurrent], whole[Id::MaxCurrent]);

    // Held already: nothing to write, and nothing asked.
    questions.calls.clear();
    EXPECT_EQ(run(TemplateOf(whole)), RestoreEnd::NothingToWrite);
    EXPECT_EQ(questions.calls, Calls{"nothingToWrite"});
}
