#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "configfile/Configuration.h"
#include "platform/Services.h"

namespace mx::history {

// What was done to the actuator. The texts are what the databases hold: a new operation needs a
// new schema version, so that an older program never reads one it does not know.
enum class Operation {
    FullRead,
    ConfigurationWrite,
    RangeWritten,
    CalibrationLeft,
    QuickSet,
    SerialNumber,
    CountersCleared,
    PowerSettings,
    Restore,
    FirmwareUpdate,  // done only once the program memory read back equals the file's
};
inline constexpr Operation kOperations[] = {
    Operation::FullRead,        Operation::ConfigurationWrite, Operation::RangeWritten,
    Operation::CalibrationLeft, Operation::QuickSet,           Operation::SerialNumber,
    Operation::CountersCleared, Operation::PowerSettings,      Operation::Restore,
    Operation::FirmwareUpdate};

enum class Outcome { Done, Failed, Cancelled };

// "full read", "configuration write", ...; "done", "failed", "cancelled".
std::string_view TextOf(Operation operation);
std::string_view TextOf(Outcome outcome);
std::optional<Operation> OperationNamed(std::string_view text);
std::optional<Outcome> OutcomeNamed(std::string_view text);

// One operation that read or changed an actuator, as the history keeps it.
struct Event {
    // Made with the event (NewEventId), the same in every database that holds it, so that an
    // event sent again after a lost answer is still kept once.
    std::string id;
    LocalDateTime time;
    std::string computer;
    std::string user;
    int32_t actuator = 0;  // the device's unique id
    std::optional<int64_t> serialNumber;
    std::optional<int> productCode;
    std::string product;   // "MXA-MXB"; empty when not known
    std::string firmware;  // "2.70"; empty when not known
    Operation operation = Operation::FullRead;
    Outcome outcome = Outcome::Done;
    std::string step;    // where it failed or was cancelled; empty when done
    std::string detail;  // what it was about: a file, an order, what was written, what was told
    // The saved-configuration document of what was read or written; empty when there is none.
    // A list leaves it empty and says in `hasConfiguration` whether the event holds one.
    std::string configuration;
    bool hasConfiguration = false;
    bool operator==(const Event&) const = default;
};

// What a list of events is narrowed to; they come newest first.
struct Filter {
    std::optional<int64_t> serialNumber;
    std::optional<Operation> operation;
    std::optional<int> limit;  // at most this many, the newest
};

// 32 hexadecimal digits drawn from the system's random source.
std::string NewEventId();

// An event of `operation` on the device `actuator`, now, by this computer and user as the
// actuator's records name them.
Event NewEvent(Operation operation, int32_t actuator, Services& services);

// Takes the identity (serial number, product, firmware) of a configuration read; takes its
// whole document.
void TakeIdentity(Event& event, const configfile::Configuration& configuration);
void TakeDocument(Event& event, const configfile::Configuration& configuration);

// "yyyy-MM-dd HH:mm:ss", as the databases hold it (it sorts as time goes), and back.
std::string TimeText(const LocalDateTime& time);
std::optional<LocalDateTime> TimeFromText(std::string_view text);

}  // namespace mx::history
