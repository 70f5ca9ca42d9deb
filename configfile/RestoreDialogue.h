#pragma once

#include <functional>
#include <optional>

#include "configfile/Comparison.h"
#include "configfile/ConfigurationJson.h"
#include "configfile/Restore.h"
#include "device/Memory.h"
#include "platform/Services.h"

namespace mx::configfile {

// What a restore asks the user and tells him; the window shows boxes and its table, the console
// writes to the terminal and reads the answers there.
class RestoreQuestions {
  public:
    virtual ~RestoreQuestions() = default;

    // The file must not be written into this actuator (another product, a value it would write
    // outside its limits); nothing was written.
    virtual void refused(const Problem& problem) = 0;
    // The file was saved from another firmware version: true to restore it all the same.
    virtual bool restoreOtherFirmware(const Configuration& file, const Configuration& actuator) = 0;
    // The file was saved from another actuator: true to restore it all the same.
    virtual bool restoreOtherActuator(const Configuration& file, const Configuration& actuator) = 0;
    // Asked in maintenance only, for a file of another actuator: true to write its serial number
    // too.
    virtual bool writeSerialNumberToo(const Configuration& file, const Configuration& actuator) = 0;
    // Nothing to write: the actuator already holds the settings of the file, or all of them but
    // those no restore writes (the travel: plan.leftAlone).
    virtual void nothingToWrite(const RestorePlan& plan) = 0;
    // Shows what will change: true to write it.
    virtual bool writeChanges(const RestorePlan& plan, const Configuration& actuator) = 0;
    // Once the changes are confirmed with the serial number among them: true to write it
    // (false writes the others only).
    virtual bool changeSerialNumber(const Configuration& file, const Configuration& actuator) = 0;
    // The writes stopped at a failure, told in the result.
    virtual void writeFailed(const RestoreResult& result) = 0;
    // Every change of the plan went through.
    virtual void written(const RestoreResult& result) = 0;
    // The actuator read back after the writes, compared with the file.
    virtual void readBack(const RestoreResult& result, const Comparison& comparison) = 0;
};

// Which read of the actuator the restore asks for.
enum class RestoreRead { Before, After };

// How a restore ended.
enum class RestoreEnd {
    NotRead,         // the actuator could not be read before the writes; nothing was written
    Refused,         // the file was refused for this actuator; nothing was written
    NotConfirmed,    // a question was answered no; nothing was written
    NothingToWrite,  // the actuator already held the settings of the file
    WriteFailed,     // the actuator stopped answering, or refused an operation, during the writes
    NotReadBack,     // written; the read back did not complete
    Differs,         // settings still differ from the file: read back after the writes, or the
                     // travel, which no restore writes, when there was nothing else to write
    Done,            // written and read back the same
};

// What a restore works with.
struct RestoreRun {
    const Configuration& file;
    // A whole read of the selected actuator; nothing when it did not complete (the read has told
    // why).
    std::function<std::optional<Configuration>(RestoreRead)> read;
    Memory& memory;
    Services& services;
    Translate translate;       // the texts of the operations' own boxes
    bool maintenance = false;  // the Maintenance setting: the serial number may be written
};

// Restores the file into the actuator: reads it, refuses a file that must not be written, asks
// about another firmware version and another actuator (and then, in maintenance, about the
// serial number), shows the changes and asks, writes them through the window's operations, and
// reads the actuator back to compare it with the file.
RestoreEnd RunRestore(const RestoreRun& run, RestoreQuestions& questions);

}  // namespace mx::configfile
