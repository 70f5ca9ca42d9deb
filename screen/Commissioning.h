#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "configfile/Configuration.h"
#include "history/Event.h"
#include "platform/Document.h"
#include "platform/Services.h"

namespace mx {

namespace history {
class History;
}

// What a commissioning report is made of.
struct CommissioningFacts {
    configfile::Configuration configuration;  // the actuator as read for the report
    int32_t actuator = 0;                     // its device id
    // The last firmware update of its serial number in the history; `historyRead` is false when
    // the history could not be read.
    std::optional<history::Event> firmwareUpdate;
    bool historyRead = true;
    std::string order;
    std::string comments;
    std::string technician;  // who made the report: the user, as the records name him
    std::string computer;
    std::string date;     // when, in the locale's format
    std::string program;  // "eTorqMX33 4.7.2"
};

// The report: the identity, every setting with its unit, the range in its unit pair, the
// counters and the actuator's records, the last firmware update and its verification, the order,
// the comments, who made it, where and when, and the places to sign; its texts through
// `translate`, numbers as the window shows them with `separator`.
Document CommissioningDocument(const CommissioningFacts& facts, const Translate& translate,
                               char separator);

// The last firmware update of the actuator of serial number `serial` that the history holds;
// `read` says whether the history could be read.
std::optional<history::Event> LastFirmwareUpdate(history::History& history,
                                                 std::optional<int64_t> serial, bool& read);

// The facts of a report made now, on this computer, by this user, of a configuration read.
CommissioningFacts FactsOfReport(const configfile::Configuration& configuration, int32_t actuator,
                                 history::History* history, Services& services);

}  // namespace mx
