#pragma once

#include <string>
#include <vector>

#include "history/Event.h"

namespace mx::history {

// The events as others read them, one field each, in the order the list gave them; without
// their documents (`configuration` says whether the history holds one).

// A JSON array of objects: id, time, computer, user, actuator, serialNumber, productCode,
// product, firmware, operation, outcome, step, detail, configuration. A value not known is null.
std::string EventsJson(const std::vector<Event>& events);

// CSV (RFC 4180, comma separated, CRLF line ends, UTF-8): a header line of the same names, then
// one row per event; a value not known is an empty field.
std::string EventsCsv(const std::vector<Event>& events);

// The outcome with its step: "done", "failed at write", "cancelled at confirm the writes".
std::string OutcomeText(const Event& event);

}  // namespace mx::history
