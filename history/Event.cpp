#include "history/Event.h"

#include <cstdio>
#include <random>

#include "configfile/ConfigurationJson.h"
#include "device/Identity.h"
#include "device/Records.h"
#include "platform/DateFormat.h"

namespace mx::history {

namespace {

constexpr char kTimePattern[] = "yyyy-MM-dd HH:mm:ss";

struct Named {
    Operation operation;
    std::string_view text;
};
constexpr Named kOperationTexts[] = {
    {Operation::FullRead, "full read"},
    {Operation::ConfigurationWrite, "configuration write"},
    {Operation::RangeWritten, "range written"},
    {Operation::CalibrationLeft, "calibration left"},
    {Operation::QuickSet, "Quick Set"},
    {Operation::SerialNumber, "serial number"},
    {Operation::CountersCleared, "counters cleared"},
    {Operation::PowerSettings, "power settings"},
    {Operation::Restore, "restore"},
    {Operation::FirmwareUpdate, "firmware update"},
};
constexpr std::string_view kOutcomeTexts[] = {"done", "failed", "cancelled"};

}  // namespace

std::string_view TextOf(Operation operation) {
    for (const Named& named : kOperationTexts) {
        if (named.operation == operation) {
            return named.text;
        }
    }
    return "";
}

std::string_view TextOf(Outcome outcome) {
    return kOutcomeTexts[static_cast<int>(outcome)];
}

std::optional<Operation> OperationNamed(std::string_view text) {
    for (const Named& named : kOperationTexts) {
        if (named.text == text) {
            return named.operation;
        }
    }
    return std::nullopt;
}

std::optional<Outcome> OutcomeNamed(std::string_view text) {
    for (int i = 0; i < 3; ++i) {
        if (kOutcomeTexts[i] == text) {
            return static_cast<Outcome>(i);
        }
    }
    return std::nullopt;
}

std::string NewEventId() {
    std::random_device source;
    std::string id;
    char digits[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(source()));
        id += digits;
    }
    return id;
}

Event NewEvent(Operation operation, int32_t actuator, Services& services) {
    Event event;
    event.id = NewEventId();
    event.time = services.clock.now();
    event.computer = ComputerName(services.names);
    event.user = UserName(services.names);
    event.actuator = actuator;
    event.operation = operation;
    return event;
}

void TakeIdentity(Event& event, const configfile::Configuration& configuration) {
    event.serialNumber = configfile::SerialNumber(configuration);
    event.productCode = configfile::ProductCode(configuration);
    event.product = event.productCode ? NomProduit(*event.productCode) : "";
    event.firmware = configfile::FirmwareVersionText(configuration);
}

void TakeDocument(Event& event, const configfile::Configuration& configuration) {
    event.configuration = configfile::ToJson(configuration);
    event.hasConfiguration = true;
}

std::string TimeText(const LocalDateTime& time) {
    return FormatDateTime(time, kTimePattern);
}

std::optional<LocalDateTime> TimeFromText(std::string_view text) {
    LocalDateTime time;
    char rest = 0;
    const std::string whole(text);
    if (std::sscanf(whole.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &time.year, &time.month, &time.day,
                    &time.hour, &time.minute, &time.second, &rest) != 6 ||
        TimeText(time) != whole) {
        return std::nullopt;
    }
    return time;
}

}  // namespace mx::history
