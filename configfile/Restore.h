#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configfile/Comparison.h"
#include "configfile/ConfigurationJson.h"
#include "device/Memory.h"
#include "platform/Services.h"

namespace mx::configfile {

// The window's operations a restore runs, in this order, each as its button runs it.
enum class Operation {
    Programmer,     // maximum current, times, dead band; the "Last config prog." record
    SetRange,       // calibration mode, the exit with the range, times and dead band; the "Last
                    // calibration" record
    PowerSettings,  // the three power settings of the factory frame
    SerialNumber,   // the serial number of the factory frame
};

// What a restore of a file onto an actuator would change.
struct RestorePlan {
    std::vector<ComparedRow> changes;   // the settings that differ, and the serial number
    std::vector<Operation> operations;  // what writes them
    // The settings that differ and that no restore writes (the travel): the actuator still
    // differs from the file after it.
    std::vector<ComparedRow> leftAlone;
    bool empty() const { return changes.empty(); }
};

// The settings of `file` that differ from `actuator`'s and the operations that write them; with
// `serialNumber` the serial number too when it differs. Identity, counters and records are never
// part of it.
RestorePlan PlanRestore(const Configuration& file, const Configuration& actuator,
                        bool serialNumber);

// Why a file is not compared with anything: it is not of the product this program configures,
// or does not say which it is. Nothing when it is.
std::optional<Problem> OtherProduct(const Configuration& file);

// Why the plan must not run: the file is of another product than the actuator, or a value one of
// its operations would write is not known, breaks its entry limits, or is a power setting with the
// low threshold not below the high one. Nothing when it may run.
std::optional<Problem> RefuseRestore(const Configuration& file, const Configuration& actuator,
                                     const RestorePlan& plan);

// What is asked before a restore: the file was saved from another firmware version, or from an
// actuator with another serial number.
bool OtherFirmware(const Configuration& file, const Configuration& actuator);
bool OtherSerialNumber(const Configuration& file, const Configuration& actuator);

// How a restore ended.
struct RestoreResult {
    std::vector<ComparedRow> written;  // the changes of the plan whose bytes all went
    // Those of which a byte was sent and no reply came (the actuator may have taken it), or
    // which went in part.
    std::vector<ComparedRow> mayBeWritten;
    std::vector<ComparedRow> notWritten;  // those of which nothing was sent
    std::vector<param::Id> records;       // the modification records written whole
    // The one failure that stopped it: the actuator stopped answering, or refused to leave
    // calibration mode. Nothing when every operation went through.
    std::optional<Problem> failure;
    std::optional<Operation> failedOperation;  // the operation the failure stopped
};

// Runs the plan's operations on the selected actuator, the values of `file` going where it
// holds them and the actuator's own (`actuator`) elsewhere; `translate` gives the texts of the
// operations' own boxes. The exchanges show no box of their own: the first failure stops the
// restore after the operation it happened in and is told once, in the result.
RestoreResult Restore(Memory& memory, Services& services, const Translate& translate,
                      const Configuration& file, const Configuration& actuator,
                      const RestorePlan& plan);

// What is said of the settings a restore leaves differing (`rows`, as RestorePlan::leftAlone or
// the rows of a comparison after a restore): each named by `name`, with the file's value and the
// actuator's, and that only a calibration changes them; empty when there is none.
std::string LeftDifferingText(const std::vector<ComparedRow>& rows,
                              const std::function<std::string(const ComparedRow&)>& name,
                              const Translate& translate);
inline constexpr char kLeftDiffering[] =
    "The actuator still differs from the file in what only a calibration changes, which a "
    "restore never writes:";

// What a restore that stopped tells after its failure: the changes written, those that may have
// been, those that were not (each part only where there are some, the parts joined by
// `between`), each change named by `name`, the words translated by `translate`.
std::string RestoreOutcomeText(const RestoreResult& result,
                               const std::function<std::string(const ComparedRow&)>& name,
                               const Translate& translate, const std::string& between);

}  // namespace mx::configfile
