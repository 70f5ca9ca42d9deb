/*
 * Plans how the settings of a file reach an actuator, runs that plan, and words how it ended.
 * PlanRestore turns the differing rows into changes and operations, RefuseRestore judges the
 * values those operations would write, and Restore runs them and sorts the changes by the bytes
 * that went. Restore checks no value itself, so RefuseRestore has to be asked first, with the same
 * plan and the same two configurations. The checks and the writes both choose their source through
 * SourceOf, so what was checked is what is written.
 */
#include "configfile/Restore.h"

#include <algorithm>
#include <map>

#include "calibration/Configuration.h"
#include "calibration/PowerSettings.h"
#include "calibration/Range.h"
#include "device/Identity.h"
#include "device/Records.h"
#include "device/Requests.h"
#include "device/UnitPairs.h"
#include "device/Writes.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx::configfile {

using param::Id;

namespace {

// The writer of the parameter table that an operation is.
unsigned WriterOf(Operation operation) {
    // PowerSettings and SerialNumber share the factory writer, which is why ValuesOf answers for
    // the serial number before it asks here.
    switch (operation) {
        case Operation::Programmer:
            return param::kConfiguration;
        case Operation::SetRange:
            return param::kCalibration;
        case Operation::PowerSettings:
        case Operation::SerialNumber:
            return param::kFactory;
    }
    return param::kNobody;
}

// The values an operation writes, whether they change or not: the settings its writer writes
// (the exit of a calibration writes the times and the dead band too), or the serial number.
std::vector<Id> ValuesOf(Operation operation) {
    if (operation == Operation::SerialNumber) {
        return {Id::SerialNumber};
    }
    std::vector<Id> values;
    for (const Id id : kSettings) {
        // The writers are bits of one mask, so a setting can be listed for several operations.
        if (param::Of(id).writtenBy & WriterOf(operation)) {
            values.push_back(id);
        }
    }
    return values;
}

// The operation that is run for a change of `id`: the first that writes it (Programmer for the
// times and the dead band).
Operation OperationFor(Id id) {
    // The order decides: the dead band is written by Programmer and by SetRange, and finding
    // Programmer first keeps a changed dead band from putting the actuator in calibration mode.
    // The serial number is what remains after the three; PlanRestore sets aside the rows no
    // restore writes before it calls this.
    for (const Operation operation :
         {Operation::Programmer, Operation::SetRange, Operation::PowerSettings}) {
        const std::vector<Id> values = ValuesOf(operation);
        if (std::find(values.begin(), values.end(), id) != values.end()) {
            return operation;
        }
    }
    return Operation::SerialNumber;
}

// The unit pair and the four values of the range.
bool InRange(Id id) {
    return id == Id::UnitPair || RangeColumn(id) >= 0;
}

// Where a written value comes from: the file where it holds it, else the actuator (whose value
// is then written back unchanged).
const Configuration& SourceOf(Id id, const Configuration& file, const Configuration& actuator) {
    // Chosen value by value, so one operation can mix file and actuator; CheckValues forbids that
    // for the range.
    return file[id].known() ? file : actuator;
}

// Goes through everything the operation writes, not just what differs: an unchanged value is sent
// again, so an unknown one would send a meaningless number.
std::optional<Problem> CheckValues(const Configuration& file, const Configuration& actuator,
                                   Operation operation) {
    for (const Id id : ValuesOf(operation)) {
        const Configuration& source = SourceOf(id, file, actuator);
        // A range value is a number in the units of its pair, so without a usable pair in the same
        // source (RangeUnit below 0) it counts as not known even when its own bytes were read.
        if (!source[id].known() || (RangeColumn(id) >= 0 && RangeUnit(source) < 0)) {
            return Problem{"A value to be written is not known", std::string(param::Of(id).key)};
        }
        if (!WithinEntryLimits(source, id)) {
            return Problem{"A value to be written is outside its entry limits",
                           Described(source, id) + " (" + EntryLimitsText(source, id) + ")"};
        }
    }
    if (operation == Operation::SetRange) {
        // A range is one block in one unit pair: it is not made of two configurations.
        for (const Id id : ValuesOf(Operation::SetRange)) {
            // Values::range() takes the unit from the file alone, so a range value filled in from
            // the actuator could be a number in another unit.
            if (InRange(id) && !file[id].known()) {
                return Problem{"The file does not hold the whole range",
                               std::string(param::Of(id).key)};
            }
        }
    }
    if (operation == Operation::PowerSettings) {
        const Configuration& low = SourceOf(Id::LowVoltage, file, actuator);
        const Configuration& high = SourceOf(Id::HighVoltage, file, actuator);
        // Equal thresholds are refused too: 200 and 200 fails, 199 and 200 passes. The two may
        // come from different sources, so each can be within its own limits and the pair still be
        // the wrong way round.
        if (!(ValueInUnit(low, Id::LowVoltage) < ValueInUnit(high, Id::HighVoltage))) {
            return Problem{
                "Low Value must be < to high value",
                Described(low, Id::LowVoltage) + ", " + Described(high, Id::HighVoltage)};
        }
    }
    return std::nullopt;
}

// The values of the file or the actuator, in their units, as the operations take them.
struct Values {
    // Only references are kept, so both configurations must outlive this object.
    const Configuration& file;
    const Configuration& actuator;

    const Configuration& of(Id id) const { return SourceOf(id, file, actuator); }
    double value(Id id) const { return ValueInUnit(of(id), id); }
    // The number as it is stored, without conversion to a unit; the power settings and the serial
    // number are written from it.
    int64_t stored(Id id) const { return of(id)[id].number; }

    ConfigurationValues configuration() const {
        ConfigurationValues values;
        values.maxCurrent = value(Id::MaxCurrent);
        values.actionTime = value(Id::ActionTime);
        values.restTime = value(Id::RestTime);
        values.deadBand = value(Id::DeadBand);
        return values;
    }
    RangeValues range() const {
        RangeValues range;
        range.unit = RangeUnit(file);
        // In both pairs the right value goes first and the left one second.
        range.low = {value(Id::LowValueRight), value(Id::LowValueLeft)};
        range.high = {value(Id::HighValueRight), value(Id::HighValueLeft)};
        return range;
    }
};

// Holds the failure boxes back and follows every byte written, for as long as it lives.
class WriteWatch {
  public:
    explicit WriteWatch(Memory& memory) : memory_(memory), quiet_(memory) {
        // The callback holds `this`. That is why the destructor clears it and copying is deleted:
        // a write after the watch is gone would otherwise call into a dead object.
        memory_.afterWrite = [this](int address, Outcome outcome) {
            const bool written = outcome == Outcome::Read;
            // The latest write of an address replaces the earlier one. If Programmer writes the
            // dead band and SetRange then fails on the same byte, the byte counts as sent without
            // an answer, because the actuator may hold either value.
            written_[address] = written;
            // Only the first failure is kept, so failures that follow from it do not change the
            // cause that is told.
            if (!written && !firstFailure_) {
                firstFailure_ = outcome;
            }
        };
    }
    ~WriteWatch() { memory_.afterWrite = nullptr; }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    enum class Went { All, Perhaps, Nothing };
    // Whether the bytes from `address` went: all of them, nothing (none was sent), or perhaps (a
    // byte was sent without a reply, or only some went).
    Went went(int address, int size) const {
        // For a value of 2 bytes: both answered gives All; one answered and the other never sent
        // gives Perhaps, as does one sent without an answer; no entry for either gives Nothing.
        int sent = 0;
        int answered = 0;
        for (int k = 0; k < size; ++k) {
            const auto found = written_.find(address + k);
            sent += found != written_.end() ? 1 : 0;
            answered += found != written_.end() && found->second ? 1 : 0;
        }
        return answered == size ? Went::All : sent == 0 ? Went::Nothing : Went::Perhaps;
    }
    // The outcome of the first exchange that failed, that of the last one when no write did.
    Outcome failure() const { return firstFailure_.value_or(OutcomeOf(memory_.state().link)); }

  private:
    Memory& memory_;
    Memory::QuietFailures quiet_;
    std::map<int, bool> written_;
    std::optional<Outcome> firstFailure_;
};

// ExitRefused is kept apart from LinkFailed because the actuator did answer, and FailureOf words
// it differently.
enum class Ran { Done, LinkFailed, ExitRefused };

// A failure of the record alone also gives LinkFailed, although the settings went. Restore still
// lists those as written, since it goes by the bytes and not by this result.
Ran RunProgrammer(Memory& memory, Services& services, const Translate& translate,
                  const Values& values) {
    const WriteResult written =
        WriteConfiguration(memory, services.dialogs, translate, values.configuration());
    // As Programmer does, the record only once everything went.
    if (written != WriteResult::Written ||
        !RecordWriter(memory, services).EcritDateModif(address::kLastConfiguration)) {
        return Ran::LinkFailed;
    }
    return Ran::Done;
}

// Calibration mode is entered and left before the range is stored, and nothing is stored unless
// the exit succeeded. The times and the dead band are handed over again with the range; they come
// from the same Values as in RunProgrammer, so this does not undo what that wrote.
Ran RunSetRange(Memory& memory, Services& services, const Values& values) {
    // Stands for the paths that set nothing: the mode could not be entered, or the exit got no
    // answer.
    Ran ran = Ran::LinkFailed;
    if (EnterCalibrationMode(memory)) {
        switch (LeaveCalibration(memory, services.clock.now())) {
            case CalibrationExit::NoAnswer:
                break;
            case CalibrationExit::Refused:
                ran = Ran::ExitRefused;
                break;
            case CalibrationExit::Left:
                ran = StoreRangeSettings(memory, values.range(), values.configuration())
                          ? Ran::Done
                          : Ran::LinkFailed;
                break;
        }
    }
    // The record says that a range was written: not after an exit the actuator refused.
    if (ran != Ran::Done) {
        return ran;
    }
    return RecordWriter(memory, services).EcritDateModif(address::kLastCalibration)
               ? Ran::Done
               : Ran::LinkFailed;
}

Ran Run(Operation operation, Memory& memory, Services& services, const Translate& translate,
        const Values& values) {
    switch (operation) {
        case Operation::Programmer:
            return RunProgrammer(memory, services, translate, values);
        case Operation::SetRange:
            return RunSetRange(memory, services, values);
        case Operation::PowerSettings:
            // High threshold, low threshold, delay: the three have the same type here, so a swap
            // would compile without a word.
            return WritePowerSettings(memory, values.stored(Id::HighVoltage),
                                      values.stored(Id::LowVoltage),
                                      values.stored(Id::HighVoltageDelay))
                       ? Ran::Done
                       : Ran::LinkFailed;
        case Operation::SerialNumber:
            return WriteStored(memory, Id::SerialNumber, values.stored(Id::SerialNumber))
                       ? Ran::Done
                       : Ran::LinkFailed;
    }
    // Reached only with a value outside the enumeration; the cases above all return.
    return Ran::LinkFailed;
}

// `outcome` counts only for a failed link, where whatever is not a CRC error is told as a time
// out.
Problem FailureOf(Ran ran, Outcome outcome) {
    if (ran == Ran::ExitRefused) {
        return {"The actuator refused to leave calibration mode; the range was not written", ""};
    }
    return {"The actuator stopped answering during the restore",
            outcome == Outcome::CrcError ? "CRC error" : "Time Out"};
}

}  // namespace

RestorePlan PlanRestore(const Configuration& file, const Configuration& actuator,
                        bool serialNumber) {
    RestorePlan plan;
    const Comparison comparison = Compare(file, actuator);
    for (const ComparedRow& row : comparison.rows) {
        // A row can stand for several ids; the serial number's row is the one that holds that id
        // and no other.
        const bool serial = row.ids == std::vector<Id>{Id::SerialNumber};
        if (!row.differs || !(row.kind == RowKind::Setting || (serial && serialNumber))) {
            continue;
        }
        // Such a row goes to leftAlone and adds no operation, so a plan with nothing else is still
        // empty().
        if (!row.restored) {
            plan.leftAlone.push_back(row);
            continue;
        }
        plan.changes.push_back(row);
        const Operation operation = OperationFor(row.ids.front());
        // An operation writes all its values at once, so it is planned once: a changed rest time
        // and a changed dead band together give one Programmer.
        if (std::find(plan.operations.begin(), plan.operations.end(), operation) ==
            plan.operations.end()) {
            plan.operations.push_back(operation);
        }
    }
    // The operations were found in the order of the rows; sorting puts them in the order of the
    // enumeration, which is the order they run in. PowerSettings, Programmer becomes Programmer,
    // PowerSettings. Moving an enumerator therefore changes the sequence sent to the actuator.
    std::sort(plan.operations.begin(), plan.operations.end());
    return plan;
}

namespace {

std::string ProductNamed(const std::optional<int>& code) {
    return code ? std::to_string(*code) + " (" + NomProduit(*code) + ")" : "not known";
}

}  // namespace

std::optional<Problem> OtherProduct(const Configuration& file) {
    const std::optional<int> code = ProductCode(file);
    // An empty code is unequal to the constant, so a file that does not name its product is
    // refused here as well.
    if (code != kEtorqProductCode) {
        return Problem{"The file is of another product", "file: " + ProductNamed(code) +
                                                             ", this program configures " +
                                                             ProductNamed(kEtorqProductCode)};
    }
    return std::nullopt;
}

std::optional<Problem> RefuseRestore(const Configuration& file, const Configuration& actuator,
                                     const RestorePlan& plan) {
    const std::optional<int> ours = ProductCode(file);
    const std::optional<int> theirs = ProductCode(actuator);
    // Both codes must be known before they are compared: two empty ones would be equal and pass
    // for the same product.
    if (!ours || !theirs || *ours != *theirs) {
        return Problem{"The file is of another product",
                       "file: " + ProductNamed(ours) + ", actuator: " + ProductNamed(theirs)};
    }
    // Only the planned operations are checked, so an unknown value that none of them writes does
    // not stand in the way. The first problem found is the one told.
    for (const Operation operation : plan.operations) {
        if (auto problem = CheckValues(file, actuator, operation)) {
            return problem;
        }
    }
    return std::nullopt;
}

bool OtherFirmware(const Configuration& file, const Configuration& actuator) {
    return FirmwareVersionText(file) != FirmwareVersionText(actuator);
}

bool OtherSerialNumber(const Configuration& file, const Configuration& actuator) {
    return SerialNumber(file) != SerialNumber(actuator);
}

RestoreResult Restore(Memory& memory, Services& services, const Translate& translate,
                      const Configuration& file, const Configuration& actuator,
                      const RestorePlan& plan) {
    RestoreResult result;
    const Values values{file, actuator};
    {
        // The watch must exist before the first operation, or its writes would be missed, and the
        // block ends it before the result is returned, which takes its callback off the memory
        // again.
        WriteWatch watch(memory);
        for (const Operation operation : plan.operations) {
            const Ran ran = Run(operation, memory, services, translate, values);
            if (ran != Ran::Done) {
                result.failure = FailureOf(ran, watch.failure());
                result.failedOperation = operation;
                break;
            }
        }
        // Sorted after a failure as well as after success. If PowerSettings stops, the changes
        // Programmer made are still listed as written, and a serial number planned after it, of
        // which nothing was sent, as not written.
        for (const ComparedRow& change : plan.changes) {
            const param::Parameter& row = param::Of(change.ids.front());
            switch (watch.went(row.address, row.size)) {
                case WriteWatch::Went::All:
                    result.written.push_back(change);
                    break;
                case WriteWatch::Went::Perhaps:
                    result.mayBeWritten.push_back(change);
                    break;
                case WriteWatch::Went::Nothing:
                    result.notWritten.push_back(change);
                    break;
            }
        }
        // A record is listed only when its whole length was answered; one that went in part is
        // left out. This holds too when a later operation stopped the restore.
        for (const Id record : {Id::LastConfiguration, Id::LastCalibration}) {
            if (watch.went(param::Of(record).address, address::kRecordLength) ==
                WriteWatch::Went::All) {
                result.records.push_back(record);
            }
        }
    }
    return result;
}

std::string LeftDifferingText(const std::vector<ComparedRow>& rows,
                              const std::function<std::string(const ComparedRow&)>& name,
                              const Translate& translate) {
    std::string text;
    for (const ComparedRow& row : rows) {
        // Tested again because the rows of a whole comparison may be given, not only leftAlone.
        // The unit is said once, after the actuator's value, as in "name (File 3, Actuator 4 s)".
        if (row.differs && !row.restored) {
            text += (text.empty() ? "" : ", ") + name(row) + " (" + translate("File") + " " +
                    row.first + ", " + translate("Actuator") + " " + row.second +
                    (row.unit.empty() ? "" : " " + row.unit) + ")";
        }
    }
    return text.empty() ? "" : translate(kLeftDiffering) + " " + text;
}

std::string RestoreOutcomeText(const RestoreResult& result,
                               const std::function<std::string(const ComparedRow&)>& name,
                               const Translate& translate, const std::string& between) {
    // Points to the vectors of `result` rather than copying them; the English words are the keys
    // given to `translate`.
    const std::pair<const char*, const std::vector<ComparedRow>*> lines[] = {
        {"Written:", &result.written},
        {"May have been written (its reply did not come):", &result.mayBeWritten},
        {"Not written:", &result.notWritten},
    };
    std::string text;
    for (const auto& [words, changes] : lines) {
        if (changes->empty()) {
            continue;
        }
        std::string names;
        for (const ComparedRow& change : *changes) {
            names += (names.empty() ? "" : ", ") + name(change);
        }
        text += (text.empty() ? "" : between) + translate(words) + " " + names;
    }
    return text;
}

}  // namespace mx::configfile
