#pragma once

#include <string>

#include "history/Event.h"

namespace mx::history::test {

// An event of actuator 33001 with every field set, at a time of its own for `n` below 43,200;
// its detail "event N" tells it from the others.
inline Event SampleEvent(int n, int64_t serial, Operation operation = Operation::FullRead) {
    Event event;
    event.id = NewEventId();
    event.time = {2025, 3, 14, 8 + n / 3600 % 12, n / 60 % 60, n % 60};
    event.computer = "WS12";
    event.user = "tech";
    event.actuator = 33001;
    event.serialNumber = serial;
    event.productCode = 23;
    event.product = "MXA-MXB";
    event.firmware = "2.70";
    event.operation = operation;
    event.detail = "event " + std::to_string(n);
    return event;
}

}  // namespace mx::history::test
