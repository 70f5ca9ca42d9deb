#include "history/EventFormats.h"

#include <nlohmann/json.hpp>

namespace mx::history {

namespace {

using Json = nlohmann::ordered_json;

Json Optional(const std::optional<int64_t>& number) {
    return number ? Json(*number) : Json(nullptr);
}

Json ObjectOf(const Event& event) {
    Json json;
    json["id"] = event.id;
    json["time"] = TimeText(event.time);
    json["computer"] = event.computer;
    json["user"] = event.user;
    json["actuator"] = event.actuator;
    json["serialNumber"] = Optional(event.serialNumber);
    json["productCode"] = event.productCode ? Json(*event.productCode) : Json(nullptr);
    json["product"] = event.product;
    json["firmware"] = event.firmware;
    json["operation"] = std::string(TextOf(event.operation));
    json["outcome"] = std::string(TextOf(event.outcome));
    json["step"] = event.step;
    json["detail"] = event.detail;
    json["configuration"] = event.hasConfiguration;
    return json;
}

// A field as RFC 4180 wants it: quoted, its quotes doubled, when it holds a comma, a quote or a
// line end.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string Number(const std::optional<int64_t>& number) {
    return number ? std::to_string(*number) : "";
}

}  // namespace

std::string EventsJson(const std::vector<Event>& events) {
    Json array = Json::array();
    for (const Event& event : events) {
        array.push_back(ObjectOf(event));
    }
    // Texts the actuator or a file gave that are not UTF-8 are shown with U+FFFD.
    return array.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string EventsCsv(const std::vector<Event>& events) {
    std::string text =
        "id,time,computer,user,actuator,serialNumber,productCode,product,firmware,operation,"
        "outcome,step,detail,configuration\r\n";
    for (const Event& event : events) {
        const std::string fields[] = {
            event.id,
            TimeText(event.time),
            event.computer,
            event.user,
            std::to_string(event.actuator),
            Number(event.serialNumber),
            Number(event.productCode ? std::optional<int64_t>(*event.productCode) : std::nullopt),
            event.product,
            event.firmware,
            std::string(TextOf(event.operation)),
            std::string(TextOf(event.outcome)),
            event.step,
            event.detail,
            event.hasConfiguration ? "yes" : "no",
        };
        for (size_t k = 0; k < std::size(fields); ++k) {
            text += (k == 0 ? "" : ",") + Field(fields[k]);
        }
        text += "\r\n";
    }
    return text;
}

std::string OutcomeText(const Event& event) {
    std::string text(TextOf(event.outcome));
    return event.step.empty() ? text : text + " at " + event.step;
}

}  // namespace mx::history
