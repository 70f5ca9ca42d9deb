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
    // Digits where the pattern has them, its separators elsewhere; a list reads thousands.
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) {
        return std::nullopt;
    }
    for (size_t k = 0; k < kShape.size(); ++k) {
        const bool digit = text[k] >= '0' && text[k] <= '9';
        if (kShape[k] == 'd' ? !digit : text[k] != kShape[k]) {
            return std::nullopt;
        }
    }
    const auto number = [&](size_t from, size_t length) {
        int value = 0;
        for (size_t k = from; k < from + length; ++k) {
            value = value * 10 + (text[k] - '0');
        }
        return value;
    };
    const LocalDateTime time{number(0, 4),  number(5, 2),  number(8, 2),
                             number(11, 2), number(14, 2), number(17, 2)};
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour > 23 ||
        time.minute > 59 || time.second > 59) {
        return std::nullopt;
    }
    return time;
}

}  // namespace mx::history
