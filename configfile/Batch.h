#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configfile/RestoreDialogue.h"

namespace mx::configfile {

// One actuator of a batch: its device id, and its serial number as it was listed.
struct BatchActuator {
    int32_t id = 0;
    std::optional<int64_t> serialNumber;
    std::string firmware;  // "2.70"
};

// How the restore of one actuator of a batch ended.
enum class BatchOutcome {
    Done,          // written and read back the same
    AlreadyEqual,  // it held the settings of the file already: nothing written
    Differs,       // settings still differ from the file (the travel, which no restore writes)
    Refused,       // the file must not be written into it; nothing written
    Failed,        // the actuator stopped answering or refused an operation
};

struct BatchLine {
    BatchActuator actuator;
    BatchOutcome outcome = BatchOutcome::Failed;
    // Failed: what the restore was doing: "read", the operation ("Programmer (deadBand)", with
    // the first change not known to have gone), "read back".
    std::string step;
    std::string reason;                // Refused, Failed, Differs: why, in English
    std::vector<ComparedRow> written;  // Done, Failed: what went
};

// The questions of one restore of a batch, asked once for the whole batch before it starts:
// each is answered yes but the one to write the serial number, which a batch never writes.
// What the restore tells is kept for its line.
class BatchQuestions : public RestoreQuestions {
  public:
    void refused(const Problem& problem) override { reason_ = problem.text(); }
    bool restoreOtherFirmware(const Configuration&, const Configuration&) override { return true; }
    bool restoreOtherActuator(const Configuration&, const Configuration&) override { return true; }
    bool writeSerialNumberToo(const Configuration&, const Configuration&) override { return false; }
    void nothingToWrite(const RestorePlan& plan) override { left_ = plan.leftAlone; }
    bool writeChanges(const RestorePlan&, const Configuration&) override { return true; }
    bool changeSerialNumber(const Configuration&, const Configuration&) override { return false; }
    void writeFailed(const RestoreResult& result) override { result_ = result; }
    void written(const RestoreResult& result) override { result_ = result; }
    void readBack(const RestoreResult&, const Comparison& comparison) override {
        left_.clear();
        for (const ComparedRow& row : comparison.rows) {
            if (row.differs && row.kind == RowKind::Setting) {
                left_.push_back(row);
            }
        }
    }

    // The line of `actuator` for a restore that ended with `end`.
    BatchLine lineOf(const BatchActuator& actuator, RestoreEnd end) const;

  private:
    std::string reason_;
    std::vector<ComparedRow> left_;
    RestoreResult result_;
};

// The current e-Torq actuators attached (firmware 2.70 and later), in the order of the device
// list, each with its serial number; the selected actuator (the state's UsbId) is kept.
std::vector<BatchActuator> CurrentActuators(Memory& memory);

// Restores a file into each actuator in turn, through `restoreOne` (which selects the actuator
// and runs RunRestore with the questions given), and hands each line to `finished` as soon as
// its restore has ended; one failure does not stop the others.
std::vector<BatchLine> RestoreEach(
    const std::vector<BatchActuator>& actuators,
    const std::function<RestoreEnd(const BatchActuator&, RestoreQuestions&)>& restoreOne,
    const std::function<void(const BatchLine&)>& finished);

// "done", "already equal", "refused: ...", "failed at Programmer (deadBand): ...",
// "still differs: ..."; the words in English.
std::string OutcomeText(const BatchLine& line);

// The serial number as a line shows it, "--" when it is not known.
std::string SerialText(const BatchActuator& actuator);

}  // namespace mx::configfile
