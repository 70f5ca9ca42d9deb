// The entry limits of the parameter table are what the actuator holds and gives back: the
// smallest and the largest value each row accepts are written into the simulated actuator and
// read back unchanged, and one step beyond either is refused before any frame goes out, through
// the window's boxes and buttons and through a restore of a saved configuration.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "configfile/Configuration.h"
#include "configfile/Restore.h"
#include "device/Parameters.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"
#include "screen/FullRead.h"
#include "tests/changing/ChangingFixture.h"

using namespace mx;
using namespace mx::test;
using param::Id;

namespace {

// How the window writes a value: what is typed into its box (accepted, then shown as typed once
// the actuator has been read again; refused), what the box beside it must hold, the button.
struct Typed {
    const char* box;
    std::string smallest, largest;
    std::string below, above;
    const char* button;
    const char* besideBox = nullptr;
    const char* besideText = nullptr;
};

struct LimitRow {
    Id id;
    int unit;  // the unit pair of a range value, -1 for any other row
    param::Limits limits;
    // The stored numbers of the smallest and the largest value accepted, and the one beside them
    // that a setting needs (the other supply threshold: the low one must stay below the high one).
    int64_t smallest, largest;
    std::optional<std::pair<Id, int64_t>> beside = std::nullopt;
    std::optional<Typed> typed = std::nullopt;  // none for a value no box writes
};

constexpr int kNone = -1;

std::vector<LimitRow> Rows() {
    std::vector<LimitRow> rows = {
        {.id = Id::DeadBand,
         .unit = kNone,
         .limits = {80, 455},
         .smallest = 80,
         .largest = 455,
         .typed = Typed{"BandeMorte", "80", "455", "79", "456", "Programmer"}},
        // 1 count is 1.887 mA, shown as 2; 17366 counts are 32766.04 mA.
        {.id = Id::MaxCurrent,
         .unit = kNone,
         .limits = {2, 32766},
         .smallest = 1,
         .largest = 17366,
         .typed = Typed{"ValeurCourantMax", "2", "32766", "1", "32767", "Programmer"}},
        // Hidden boxes, which programming brings into their limits: only a restore refuses.
        {.id = Id::ActionTime, .unit = kNone, .limits = {0, 3600}, .smallest = 0, .largest = 3600},
        {.id = Id::RestTime, .unit = kNone, .limits = {0, 3600}, .smallest = 0, .largest = 3600},
        // 910 counts a volt; the high threshold stays above the low one.
        {.id = Id::HighVoltage,
         .unit = kNone,
         .limits = {0, 36},
         .smallest = 1,
         .largest = 32760,
         .beside = std::pair{Id::LowVoltage, int64_t{0}},
         .typed = Typed{"ValeurTensionhaute", "0.1", "36.0", "-0.1", "36.1", "CommandPrgVoltage",
                        "ValeurTensionBasse", "0.0"}},
        {.id = Id::LowVoltage,
         .unit = kNone,
         .limits = {0, 36},
         .smallest = 0,
         .largest = 32759,
         .beside = std::pair{Id::HighVoltage, int64_t{32760}},
         .typed = Typed{"ValeurTensionBasse", "0.0", "35.9", "-0.1", "36.1", "CommandPrgVoltage",
                        "ValeurTensionhaute", "36.0"}},
        {.id = Id::HighVoltageDelay,
         .unit = kNone,
         .limits = {0, 32767},
         .smallest = 0,
         .largest = 32767,
         .typed = Typed{"ValeurTempoTension", "0", "32767", "-1", "32768", "CommandPrgVoltage"}},
        {.id = Id::SerialNumber,
         .unit = kNone,
         .limits = {-2147483648.0, 2147483647.0},
         .smallest = INT32_MIN,
         .largest = INT32_MAX,
         .typed = Typed{"ValeurNumeroSerie", "-2147483648", "2147483647", "-2147483649",
                        "2147483648", "ProgNumeroSerie"}},
        {.id = Id::UnitPair, .unit = kNone, .limits = {0, 4}, .smallest = 0, .largest = 4},
    };
    // The range values of every pair: a signed 16-bit word at the column's storage scale.
    for (int unit = 0; unit < static_cast<int>(kUnitPairs.size()); ++unit) {
        for (const Id id :
             {Id::LowValueRight, Id::HighValueRight, Id::LowValueLeft, Id::HighValueLeft}) {
            const double scale = StorageScale(unit, param::RangeColumn(id));
            rows.push_back({.id = id,
                            .unit = unit,
                            .limits = {-32768 / scale, 32767 / scale},
                            .smallest = -32768,
                            .largest = 32767});
        }
    }
    return rows;
}

std::string Named(const LimitRow& row) {
    return std::string(param::Of(row.id).key) +
           (row.unit == kNone ? "" : " in " + std::string(kUnitPairs[row.unit].text));
}

struct EntryLimits : ChangingFixture {
    configfile::Configuration readBack() {
        screen.fullRead->Lire_Click();
        EXPECT_TRUE(screen.image.fullReadDone);
        return configfile::FromImage(screen.image, fakes.services);
    }
    // The configuration just read with the row's value at `stored` (and in its unit pair).
    configfile::Configuration fileWith(const configfile::Configuration& base, const LimitRow& row,
                                       int64_t stored) {
        configfile::Configuration file = base;
        if (row.unit != kNone) {
            file[Id::UnitPair].number = row.unit;
        }
        if (row.beside) {
            file[row.beside->first].number = row.beside->second;
        }
        file[row.id].number = stored;
        return file;
    }
    std::optional<configfile::Problem> restore(const configfile::Configuration& file,
                                               const configfile::Configuration& now) {
        const configfile::RestorePlan plan =
            configfile::PlanRestore(file, now, file[Id::SerialNumber] != now[Id::SerialNumber]);
        if (auto problem = configfile::RefuseRestore(file, now, plan)) {
            return problem;
        }
        const configfile::RestoreResult result = configfile::Restore(
            screen.memory, fakes.services, [](const std::string& key) { return key; }, file, now,
            plan);
        EXPECT_FALSE(result.failure);
        return std::nullopt;
    }
    void typeAndClick(const Typed& typed, const std::string& text) {
        if (typed.besideBox) {
            type(typed.besideBox, -1, typed.besideText);
        }
        type(typed.box, -1, text);
        fakes.dialogs.boxes.clear();
        fakes.dialogs.answers = {BoxAnswer::Ok};  // the serial number's question
        click(typed.button);
    }
};

}  // namespace

TEST_F(EntryLimits, EveryRowTheProgramWritesFromAValueIsInTheTable) {
    std::set<Id> inTable;
    for (const LimitRow& row : Rows()) {
        inTable.insert(row.id);
        EXPECT_EQ(param::EntryLimits(param::Of(row.id), row.unit).minimum, row.limits.minimum)
            << Named(row);
        EXPECT_EQ(param::EntryLimits(param::Of(row.id), row.unit).maximum, row.limits.maximum)
            << Named(row);
    }
    // What the program writes with values of its own: byte 23 as it was read, the date, the
    // layout mark, the records, and the counters it clears.
    const std::set<Id> ownValues = {Id::ActuatorByte23, Id::CalibrationDate, Id::RangeLayoutMark};
    for (const param::Parameter& row : param::kTable) {
        const bool fromAValue = (row.writtenBy & ~(param::kCounterClearing | param::kOverride)) &&
                                row.encoding != param::Record && !ownValues.contains(row.id);
        EXPECT_EQ(inTable.contains(row.id), fromAValue) << row.key;
    }
}

// Through a restore: the file's value at each limit is written and read back as it was; one
// count beyond either is refused before anything is sent.
TEST_F(EntryLimits, ARestoreWritesTheLimitsOfEveryRowAndRefusesOneCountBeyond) {
    for (const LimitRow& row : Rows()) {
        SCOPED_TRACE(Named(row));
        for (const int64_t stored : {row.smallest, row.largest}) {
            const configfile::Configuration now = readBack();
            const configfile::Configuration file = fileWith(now, row, stored);
            const auto refused = restore(file, now);
            EXPECT_FALSE(refused) << stored << ": " << refused->text();
            const configfile::Configuration back = readBack();
            EXPECT_EQ(back[row.id].number, stored);
            EXPECT_EQ(configfile::ValueText(back, row.id), configfile::ValueText(file, row.id));
            EXPECT_TRUE(param::WithinLimits(param::Of(row.id),
                                            configfile::ValueInUnit(back, row.id), row.unit));
        }
        // The limits themselves are values the actuator gives back (the supply thresholds' are
        // shown through the window below).
        const configfile::Configuration now = readBack();
        if (!row.beside) {
            EXPECT_EQ(configfile::ValueInUnit(fileWith(now, row, row.smallest), row.id),
                      row.limits.minimum);
            EXPECT_EQ(configfile::ValueInUnit(fileWith(now, row, row.largest), row.id),
                      row.limits.maximum);
        }
        for (const int64_t beyond : {row.smallest - 1, row.largest + 1}) {
            const size_t sent = framesSent();
            const auto refused = restore(fileWith(now, row, beyond), now);
            ASSERT_TRUE(refused) << beyond;
            EXPECT_TRUE(refused->message == "A value to be written is outside its entry limits" ||
                        (row.beside && refused->message == "Low Value must be < to high value"))
                << refused->text();
            EXPECT_EQ(framesSent(), sent) << beyond;
        }
    }
}

// Through the window: typed at each limit and written by its button, the value is shown again
// as typed once the actuator has been read; one step beyond either is refused with the row's
// message and its limits before any frame goes out.
TEST_F(EntryLimits, TheWindowWritesTheLimitsOfEveryBoxAndRefusesOneStepBeyond) {
    for (const LimitRow& row : Rows()) {
        if (!row.typed) {
            continue;
        }
        SCOPED_TRACE(Named(row));
        form::Control& box = form(row.typed->box);
        for (const std::string& text : {row.typed->smallest, row.typed->largest}) {
            typeAndClick(*row.typed, text);
            EXPECT_NE(box.backColor(), form::colors::kError) << text;
            readBack();
            EXPECT_EQ(box.text(), text);
            EXPECT_EQ(screen.image.stored(row.id).value,
                      param::StoredFor(param::Of(row.id), ToNumber(text, '.')));
        }
        const std::string limits = "The entry must be between " +
                                   PlainNumber(row.limits.minimum, '.') + " and " +
                                   PlainNumber(row.limits.maximum, '.');
        for (const std::string& text : {row.typed->below, row.typed->above}) {
            const size_t sent = framesSent();
            typeAndClick(*row.typed, text);
            // Marked as it is typed, refused when it would be written: in the message line (the
            // dead band, which keeps the focus) or in a box.
            EXPECT_EQ(box.backColor(), form::colors::kError) << text;
            EXPECT_EQ(form("Message").text(), limits) << text;
            for (const std::string& shown : boxTexts()) {
                EXPECT_NE(shown.find(limits), std::string::npos) << shown;
            }
            EXPECT_LE(boxTexts().size(), 1u) << text;
            EXPECT_EQ(framesSent(), sent) << text;
        }
        readBack();
    }
}
