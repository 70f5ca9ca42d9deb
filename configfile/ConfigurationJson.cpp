#include "configfile/ConfigurationJson.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "device/Identity.h"
#include "platform/DateFormat.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"

namespace mx::configfile {

using Json = nlohmann::ordered_json;
using param::Id;

namespace {

constexpr char kDatePattern[] = "yyyy-MM-dd HH:mm:ss";
constexpr int kBytesPerLine = 16;
constexpr const char* kMemoryNames[] = {"internal", "external"};
constexpr int kMemoryBases[] = {0, address::kExternalBase};

const char* const kNotOurs = "The file is not an e-Torq MX33 configuration";
const char* const kNewer = "The file was saved by a newer version of the program";
const char* const kDamaged = "The file is damaged";
const char* const kTruncated = "The file is cut short";
const char* const kEmpty = "The file is empty";
const char* const kTooLarge = "A value of the file does not fit the actuator's memory";

// A fault of the file's content, found while reading it: what is wrong and where.
struct Refusal : std::runtime_error {
    Refusal(const char* message, const std::string& detail)
        : std::runtime_error(detail), message(message) {}
    const char* message;
};

[[noreturn]] void Damaged(const std::string& detail) {
    throw Refusal(kDamaged, detail);
}

std::string Path(const std::string& where, const std::string& name) {
    return where.empty() ? name : where + "." + name;
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::TimeOut:
            return "time-out";
        case Outcome::CrcError:
            return "CRC error";
        default:
            return "not read";
    }
}

Outcome OutcomeNamed(const std::string& where, const std::string& name) {
    for (const Outcome outcome : {Outcome::NotRead, Outcome::TimeOut, Outcome::CrcError}) {
        if (name == OutcomeName(outcome)) {
            return outcome;
        }
    }
    Damaged(where + ": unknown outcome \"" + name + "\"");
}

bool WholeNumberRow(Id id) {
    return RangeColumn(id) < 0 && param::Of(id).scaling == param::None;
}

// ---- writing ----

Json NumberJson(const Configuration& configuration, Id id) {
    const SavedValue& saved = configuration[id];
    Json value = Json::object();
    if (!saved.known()) {
        value["value"] = nullptr;
    } else if (WholeNumberRow(id)) {
        value["value"] = saved.number;
    } else {
        value["value"] = ValueInUnit(configuration, id);
    }
    value["unit"] = UnitOf(configuration, id);
    return value;
}

Json ValueJson(const Configuration& configuration, Id id) {
    const SavedValue& saved = configuration[id];
    if (KindOf(id) == ValueKind::Number) {
        Json value = NumberJson(configuration, id);
        if (!saved.known()) {
            value["outcome"] = OutcomeName(saved.outcome);
        }
        return value;
    }
    Json value = Json::object();
    if (!saved.known()) {
        value["value"] = nullptr;
        value["outcome"] = OutcomeName(saved.outcome);
        return value;
    }
    switch (KindOf(id)) {
        case ValueKind::Date:
            value["value"] = saved.date;
            break;
        case ValueKind::Record:
            if (saved.date.empty()) {
                value["value"] = "none";
            } else {
                value["value"] = Json{{"date", saved.date}, {"who", saved.who}};
            }
            break;
        default:
            value["value"] = saved.bytes;
            break;
    }
    return value;
}

Json IdentityJson(const Configuration& configuration) {
    const auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? Json(nullptr) : Json(text);
    };
    const std::optional<int> code = ProductCode(configuration);
    Json identity = Json::object();
    identity["productCode"] = orNull(code);
    identity["product"] = code ? Json(NomProduit(*code)) : Json(nullptr);
    identity["firmwareVersion"] = textOrNull(FirmwareVersionText(configuration));
    identity["serialNumber"] = orNull(SerialNumber(configuration));
    identity["bootloaderVersion"] = textOrNull(BootloaderVersion(configuration));
    return identity;
}

std::string MemoryLine(const Configuration& configuration, int base, int line) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d:", base + line * kBytesPerLine);
    std::string out = text;
    for (int k = 0; k < kBytesPerLine; ++k) {
        const auto& byte = configuration.memory[MemoryIndex(base + line * kBytesPerLine + k)];
        char hex[4] = "--";
        if (byte) {
            std::snprintf(hex, sizeof hex, "%02X", *byte);
        }
        out += std::string(" ") + hex;
    }
    return out;
}

// ---- reading ----

const Json& Member(const Json& object, const std::string& where, const char* name) {
    if (!object.is_object()) {
        Damaged(where + ": not an object");
    }
    const auto found = object.find(name);
    if (found == object.end()) {
        Damaged(Path(where, name) + ": missing");
    }
    return *found;
}

std::string Text(const Json& json, const std::string& where) {
    if (!json.is_string()) {
        Damaged(where + ": not a text");
    }
    return json.get<std::string>();
}

// Only the names given may appear in `object`.
void OnlyMembers(const Json& object, const std::string& where,
                 std::initializer_list<const char*> names) {
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const char* allowed : names) {
            known = known || name == allowed;
        }
        if (!known) {
            Damaged(Path(where, name) + ": not part of a configuration");
        }
    }
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<LocalDateTime> ParseDate(const std::string& text) {
    LocalDateTime date;
    char end = 0;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &date.year, &date.month, &date.day,
                    &date.hour, &date.minute, &date.second, &end) != 6) {
        return std::nullopt;
    }
    const bool valid = date.month >= 1 && date.month <= 12 && date.day >= 1 &&
                       date.day <= DaysInMonth(date.year, date.month) && date.hour >= 0 &&
                       date.hour < 24 && date.minute >= 0 && date.minute < 60 && date.second >= 0 &&
                       date.second < 60;
    // The text must also be the date written back, digit for digit.
    if (!valid || FormatDateTime(date, kDatePattern) != text) {
        return std::nullopt;
    }
    return date;
}

std::string DateText(const Json& json, const std::string& where) {
    const std::string text = Text(json, where);
    if (!ParseDate(text)) {
        Damaged(where + ": not a date of the form yyyy-MM-dd HH:mm:ss");
    }
    return text;
}

std::optional<uint8_t> HexByte(const std::string& token) {
    if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
        !std::isxdigit(static_cast<unsigned char>(token[1]))) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(std::stoi(token, nullptr, 16));
}

// "XX XX ..." with exactly `count` bytes, "--" allowed in their place when `unread` is given.
std::vector<std::optional<uint8_t>> HexLine(const std::string& text, size_t count, bool unread,
                                            const std::string& where) {
    if (text.size() != count * 3 - 1) {
        Damaged(where + ": not " + std::to_string(count) + " bytes");
    }
    std::vector<std::optional<uint8_t>> bytes;
    for (size_t k = 0; k < count; ++k) {
        const std::string token = text.substr(k * 3, 2);
        const std::optional<uint8_t> byte = HexByte(token);
        if ((k > 0 && text[k * 3 - 1] != ' ') || (!byte && !(unread && token == "--"))) {
            Damaged(where + ": byte " + std::to_string(k + 1) + " is not two hex digits");
        }
        bytes.push_back(byte);
    }
    return bytes;
}

SavedValue MissingValue(const Json& value, const std::string& where) {
    SavedValue saved;
    const auto outcome = value.find("outcome");
    saved.outcome = outcome == value.end()
                        ? Outcome::NotRead
                        : OutcomeNamed(where, Text(*outcome, where + ".outcome"));
    return saved;
}

SavedValue KnownValue() {
    SavedValue saved;
    saved.outcome = Outcome::Read;
    return saved;
}

SavedValue ParseNumber(const Json& value, Id id, const Configuration& configuration,
                       const std::string& where) {
    OnlyMembers(value, where, {"value", "unit", "outcome"});
    const std::string unit = Text(Member(value, where, "unit"), where + ".unit");
    const std::string expected = UnitOf(configuration, id);
    if (unit != expected) {
        Damaged(where + ": unit \"" + unit + "\", expected \"" + expected + "\"");
    }
    const Json& number = Member(value, where, "value");
    if (number.is_null()) {
        return MissingValue(value, where);
    }
    if (!number.is_number()) {
        Damaged(where + ".value: not a number");
    }
    const double given = number.get<double>();
    if (WholeNumberRow(id) && given != std::floor(given)) {
        Damaged(where + ".value: not a whole number");
    }
    const auto stored = StoredOfValue(id, given, RangeUnit(configuration));
    if (!stored) {
        throw Refusal(kTooLarge, std::string(param::Of(id).key) + " = " + PlainNumber(given, '.') +
                                     (unit.empty() ? "" : " " + unit));
    }
    SavedValue saved = KnownValue();
    saved.number = *stored;
    return saved;
}

SavedValue ParseOther(const Json& value, Id id, const std::string& where) {
    OnlyMembers(value, where, {"value", "outcome"});
    const Json& given = Member(value, where, "value");
    if (given.is_null()) {
        return MissingValue(value, where);
    }
    SavedValue saved = KnownValue();
    switch (KindOf(id)) {
        case ValueKind::Date:
            saved.date = DateText(given, where + ".value");
            break;
        case ValueKind::Record:
            if (given.is_string() && given.get<std::string>() == "none") {
                break;
            }
            OnlyMembers(given, where + ".value", {"date", "who"});
            saved.date = DateText(Member(given, where + ".value", "date"), where + ".value.date");
            saved.who = Text(Member(given, where + ".value", "who"), where + ".value.who");
            break;
        default: {
            saved.bytes = Text(given, where + ".value");
            HexLine(saved.bytes, static_cast<size_t>(param::Of(id).size), false, where + ".value");
            break;
        }
    }
    return saved;
}

void ParseValues(const Json& values, Configuration& configuration) {
    if (!values.is_object()) {
        Damaged("values: not an object");
    }
    for (const auto& [key, value] : values.items()) {
        if (!param::Find(key)) {
            Damaged("values." + key + ": not a value of this program");
        }
    }
    // The unit pair first: it gives the units of the range values.
    const auto parse = [&](const param::Parameter& row) {
        const std::string where = "values." + std::string(row.key);
        const Json& value = Member(values, "values", std::string(row.key).c_str());
        if (!value.is_object()) {
            Damaged(where + ": not an object");
        }
        configuration[row.id] = KindOf(row.id) == ValueKind::Number
                                    ? ParseNumber(value, row.id, configuration, where)
                                    : ParseOther(value, row.id, where);
    };
    parse(param::Of(Id::UnitPair));
    for (const param::Parameter& row : param::kTable) {
        if (row.id != Id::UnitPair) {
            parse(row);
        }
    }
}

void ParseMemories(const Json& memories, Configuration& configuration) {
    OnlyMembers(memories, "memories", {"internal", "external"});
    for (int m = 0; m < 2; ++m) {
        const std::string where = std::string("memories.") + kMemoryNames[m];
        const Json& lines = Member(memories, "memories", kMemoryNames[m]);
        if (!lines.is_array() || lines.size() != 256 / kBytesPerLine) {
            Damaged(where + ": not 16 lines");
        }
        for (int line = 0; line < 256 / kBytesPerLine; ++line) {
            const std::string text = Text(lines[line], where);
            char prefix[8];
            std::snprintf(prefix, sizeof prefix, "%03d: ", kMemoryBases[m] + line * kBytesPerLine);
            const std::string lineName = where + " line " + std::to_string(line + 1);
            if (text.rfind(prefix, 0) != 0) {
                Damaged(lineName + ": does not start with \"" + prefix + "\"");
            }
            const auto bytes = HexLine(text.substr(5), kBytesPerLine, true, lineName);
            for (int k = 0; k < kBytesPerLine; ++k) {
                configuration.memory[MemoryIndex(kMemoryBases[m] + line * kBytesPerLine + k)] =
                    bytes[k];
            }
        }
    }
}

// The identity block must say what the values say.
void CheckIdentity(const Json& identity, const Configuration& configuration) {
    const Json expected = IdentityJson(configuration);
    OnlyMembers(identity, "identity",
                {"productCode", "product", "firmwareVersion", "serialNumber", "bootloaderVersion"});
    for (const auto& [name, value] : expected.items()) {
        const Json& given = Member(identity, "identity", name.c_str());
        if (given != value) {
            Damaged("identity." + name + " is " + given.dump() + " but the values give " +
                    value.dump());
        }
    }
}

// A name that is not UTF-8 must not stop the save: its bad bytes become U+FFFD.
std::string Compact(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The file's layout: one member a line, one value a line in "values", one line of bytes a line
// in "memories", so that a person can read it and compare two files line by line.
std::string Layout(const Json& json) {
    std::string text = "{\n";
    size_t member = 0;
    for (const auto& [name, value] : json.items()) {
        text += "  " + Compact(name) + ": ";
        if (name == "values" || name == "memories") {
            text += "{\n";
            size_t inner = 0;
            for (const auto& [key, item] : value.items()) {
                text += "    " + Compact(key) + ": ";
                if (item.is_array()) {
                    text += "[\n";
                    for (size_t line = 0; line < item.size(); ++line) {
                        text += "      " + Compact(item[line]) +
                                (line + 1 < item.size() ? ",\n" : "\n");
                    }
                    text += "    ]";
                } else {
                    text += Compact(item);
                }
                text += ++inner < value.size() ? ",\n" : "\n";
            }
            text += "  }";
        } else {
            text += Compact(value);
        }
        text += ++member < json.size() ? ",\n" : "\n";
    }
    return text + "}\n";
}

Configuration Parse(const Json& json) {
    if (!json.is_object() || !json.contains("format") || json.at("format") != kFormatName) {
        throw Refusal(kNotOurs, "");
    }
    const Json& version = Member(json, "", "formatVersion");
    if (!version.is_number_integer() || version.get<int64_t>() < 1) {
        Damaged("formatVersion: not a version number");
    }
    if (version.get<int64_t>() > kFormatVersion) {
        throw Refusal(kNewer, "format version " + std::to_string(version.get<int64_t>()) +
                                  ", this program reads up to " + std::to_string(kFormatVersion));
    }
    OnlyMembers(
        json, "",
        {"format", "formatVersion", "saved", "computer", "user", "identity", "values", "memories"});
    Configuration configuration;
    const std::optional<LocalDateTime> saved = ParseDate(Text(Member(json, "", "saved"), "saved"));
    if (!saved) {
        Damaged("saved: not a date of the form yyyy-MM-dd HH:mm:ss");
    }
    configuration.saved = *saved;
    configuration.computer = Text(Member(json, "", "computer"), "computer");
    configuration.user = Text(Member(json, "", "user"), "user");
    ParseValues(Member(json, "", "values"), configuration);
    ParseMemories(Member(json, "", "memories"), configuration);
    CheckIdentity(Member(json, "", "identity"), configuration);
    return configuration;
}

}  // namespace

std::string ToJson(const Configuration& configuration) {
    Json json = Json::object();
    json["format"] = kFormatName;
    json["formatVersion"] = kFormatVersion;
    json["saved"] = FormatDateTime(configuration.saved, kDatePattern);
    json["computer"] = configuration.computer;
    json["user"] = configuration.user;
    json["identity"] = IdentityJson(configuration);
    Json values = Json::object();
    for (const param::Parameter& row : param::kTable) {
        values[std::string(row.key)] = ValueJson(configuration, row.id);
    }
    json["values"] = values;
    Json memories = Json::object();
    for (int m = 0; m < 2; ++m) {
        Json lines = Json::array();
        for (int line = 0; line < 256 / kBytesPerLine; ++line) {
            lines.push_back(MemoryLine(configuration, kMemoryBases[m], line));
        }
        memories[kMemoryNames[m]] = lines;
    }
    json["memories"] = memories;
    return Layout(json);
}

Loaded FromJson(const std::string& text) {
    if (text.empty()) {
        return {std::nullopt, {kEmpty, ""}};
    }
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        if (error.byte > text.size()) {
            return {std::nullopt, {kTruncated, "it ends at byte " + std::to_string(text.size())}};
        }
        return {std::nullopt,
                {kNotOurs, "not JSON (byte " + std::to_string(error.byte) + " cannot be read)"}};
    }
    try {
        return {Parse(json), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, {refusal.message, refusal.what()}};
    } catch (const Json::exception& error) {
        // A member of an unexpected type that the checks above did not catch.
        return {std::nullopt, {kDamaged, error.what()}};
    }
}

}  // namespace mx::configfile
