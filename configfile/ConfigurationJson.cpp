#include "configfile/ConfigurationJson.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "device/Identity.h"
#include "platform/DateFormat.h"
#include "protocol/MemoryMap.h"

namespace mx::configfile {

using Json = nlohmann::ordered_json;
using param::Id;

namespace {

constexpr char kDatePattern[] = "yyyy-MM-dd HH:mm:ss";
constexpr int kBytesPerLine = 16;
constexpr const char* kMemoryNames[] = {"internal", "external"};
constexpr int kMemoryBases[] = {0, address::kExternalBase};
// The member "kind" of a file of version 2: what it holds (FileKind).
constexpr const char* kKindNames[] = {"configuration", "template"};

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

// A value as the file gives it, for a refusal: compact JSON, cut after a few tens of characters.
std::string Shown(const Json& value) {
    constexpr size_t kLongest = 40;
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kLongest) {
        text = text.substr(0, kLongest) + "...";
    }
    return text;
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
    Damaged(where + ": unknown outcome " + Shown(name));
}

// Beside a number outside its entry limits: the limits, "80 to 455".
constexpr char kOutsideLimits[] = "outsideEntryLimits";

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
    // A value the program may not write (Quick Set's dead band, a value stored by another tool)
    // says so, with the limits it breaks: a restore of the file refuses it.
    if (!WithinEntryLimits(configuration, id)) {
        value[kOutsideLimits] = EntryLimitsText(configuration, id);
    }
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

void MustBeObject(const Json& object, const std::string& where) {
    if (!object.is_object()) {
        Damaged(where + ": " + Shown(object) + " is not an object");
    }
}

const Json& Member(const Json& object, const std::string& where, const char* name) {
    MustBeObject(object, where);
    const auto found = object.find(name);
    if (found == object.end()) {
        Damaged(Path(where, name) + ": missing");
    }
    return *found;
}

std::string Text(const Json& json, const std::string& where) {
    if (!json.is_string()) {
        Damaged(where + ": " + Shown(json) + " is not a text");
    }
    return json.get<std::string>();
}

// Only the names given may appear in `object`.
void OnlyMembers(const Json& object, const std::string& where,
                 std::initializer_list<const char*> names) {
    MustBeObject(object, where);
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const char* allowed : names) {
            known = known || name == allowed;
        }
        if (!known) {
            Damaged(Path(where, name) + ": " + Shown(value) + " is not part of a configuration");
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
        Damaged(where + ": " + Shown(text) + " is not a date of the form yyyy-MM-dd HH:mm:ss");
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
        Damaged(where + ": " + Shown(text) + " is not " + std::to_string(count) + " bytes");
    }
    std::vector<std::optional<uint8_t>> bytes;
    for (size_t k = 0; k < count; ++k) {
        const std::string token = text.substr(k * 3, 2);
        const std::optional<uint8_t> byte = HexByte(token);
        if ((k > 0 && text[k * 3 - 1] != ' ') || (!byte && !(unread && token == "--"))) {
            Damaged(where + ": " + Shown(text) + ", byte " + std::to_string(k + 1) +
                    " is not two hex digits");
        }
        bytes.push_back(byte);
    }
    return bytes;
}

// A value that was read has no outcome beside it.
void NoOutcome(const Json& value, const std::string& where) {
    if (const auto outcome = value.find("outcome"); outcome != value.end()) {
        Damaged(where + ".outcome: " + Shown(*outcome) + " beside a value that was read");
    }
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
    OnlyMembers(value, where, {"value", "unit", "outcome", kOutsideLimits});
    const std::string unit = Text(Member(value, where, "unit"), where + ".unit");
    // The limits are this program's own: what the file says of them is only checked to be a text.
    if (const auto limits = value.find(kOutsideLimits); limits != value.end()) {
        Text(*limits, where + "." + kOutsideLimits);
    }
    const std::string expected = UnitOf(configuration, id);
    if (unit != expected) {
        Damaged(where + ": unit \"" + unit + "\", expected \"" + expected + "\"");
    }
    const Json& number = Member(value, where, "value");
    if (number.is_null()) {
        return MissingValue(value, where);
    }
    if (!number.is_number()) {
        Damaged(where + ".value: " + Shown(number) + " is not a number");
    }
    NoOutcome(value, where);
    const double given = number.get<double>();
    if (WholeNumberRow(id) && given != std::floor(given)) {
        Damaged(where + ".value: " + Shown(number) + " is not a whole number");
    }
    const auto stored = StoredOfValue(id, given, RangeUnit(configuration));
    if (!stored) {
        throw Refusal(kTooLarge, std::string(param::Of(id).key) + " = " + Shown(number) +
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
    NoOutcome(value, where);
    SavedValue saved = KnownValue();
    switch (KindOf(id)) {
        case ValueKind::Date:
            saved.date = DateText(given, where + ".value");
            break;
        case ValueKind::Record:
            if (given.is_string() && given.get<std::string>() == "none") {
                break;
            }
            if (!given.is_object()) {
                Damaged(where + ".value: " + Shown(given) +
                        " is neither \"none\" nor a record {\"date\": ..., \"who\": ...}");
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

// The values of `rows` (in the order of the table), each required, and nothing else.
void ParseValues(const Json& values, Configuration& configuration,
                 const std::vector<const param::Parameter*>& rows) {
    MustBeObject(values, "values");
    const bool whole = rows.size() == param::kTable.size();
    for (const auto& [key, value] : values.items()) {
        const param::Parameter* found = param::Find(key);
        if (found == nullptr) {
            Damaged(Path("values", key) + ": " + Shown(value) + " is not a value of this program");
        }
        if (!whole && !IsSetting(found->id)) {
            Damaged(Path("values", key) + ": " + Shown(value) + " is not part of a template");
        }
    }
    // The unit pair first: it gives the units of the range values.
    const auto parse = [&](const param::Parameter& row) {
        const std::string where = "values." + std::string(row.key);
        const Json& value = Member(values, "values", std::string(row.key).c_str());
        MustBeObject(value, where);
        configuration[row.id] = KindOf(row.id) == ValueKind::Number
                                    ? ParseNumber(value, row.id, configuration, where)
                                    : ParseOther(value, row.id, where);
    };
    parse(param::Of(Id::UnitPair));
    for (const param::Parameter* row : rows) {
        if (row->id != Id::UnitPair) {
            parse(*row);
        }
    }
}

std::vector<const param::Parameter*> RowsOf(bool settingsOnly) {
    std::vector<const param::Parameter*> rows;
    for (const param::Parameter& row : param::kTable) {
        if (!settingsOnly || IsSetting(row.id)) {
            rows.push_back(&row);
        }
    }
    return rows;
}

void ParseMemories(const Json& memories, Configuration& configuration) {
    OnlyMembers(memories, "memories", {"internal", "external"});
    for (int m = 0; m < 2; ++m) {
        const std::string where = std::string("memories.") + kMemoryNames[m];
        const Json& lines = Member(memories, "memories", kMemoryNames[m]);
        if (!lines.is_array() || lines.size() != 256 / kBytesPerLine) {
            Damaged(where + ": " + Shown(lines) + " is not 16 lines");
        }
        for (int line = 0; line < 256 / kBytesPerLine; ++line) {
            const std::string text = Text(lines[line], where);
            char prefix[8];
            std::snprintf(prefix, sizeof prefix, "%03d: ", kMemoryBases[m] + line * kBytesPerLine);
            const std::string lineName = where + " line " + std::to_string(line + 1);
            if (text.rfind(prefix, 0) != 0) {
                Damaged(lineName + ": " + Shown(text) + " does not start with \"" + prefix + "\"");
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
            Damaged("identity." + name + " is " + Shown(given) + " but the values give " +
                    Shown(value));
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

// ---- the document ----

// The deepest nesting of objects and arrays a configuration has: the file, "values", a value,
// and a record's date and name.
constexpr size_t kDeepest = 4;

// Builds the document from the parser's events, and refuses, before it is built, what no
// configuration holds: nesting deeper than kDeepest, a member given twice, a number no double
// can hold, and every fault of the JSON itself. It knows where it is, so that every refusal
// names the member; it needs no recursion, however deep the file tries to go.
class DocumentBuilder {
  public:
    explicit DocumentBuilder(size_t length) : length_(length) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(value); }
    bool string(Json::string_t& value) { return add(std::move(value)); }
    bool binary(Json::binary_t&) { return refuse(kDamaged, here() + ": binary data"); }
    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        Level& level = levels_.back();
        if (!level.names.insert(name).second) {
            return refuse(kDamaged, Path(level.where, name) + ": given twice");
        }
        level.key = std::move(name);
        return true;
    }
    bool parse_error(size_t position, const std::string& token, const Json::exception& error) {
        const std::string where = here();
        const std::string in = where.empty() ? "" : ", in " + where;
        if (error.id == kNumberOutOfRange) {
            return refuse(kDamaged, where + ": the number " + Shown(token) + " is out of range");
        }
        if (position > length_) {
            return refuse(kTruncated, "it ends at byte " + std::to_string(length_) + in);
        }
        return refuse(ours_ ? kDamaged : kNotOurs,
                      "not JSON (byte " + std::to_string(position) + " cannot be read" + in + ")");
    }

    Json& document() { return root_; }
    const Problem& problem() const { return problem_; }
    // The file has said it is a configuration of ours.
    bool ours() const { return ours_; }

  private:
    // The parser's code for a number that does not fit a double.
    static constexpr int kNumberOutOfRange = 406;

    struct Level {
        Json* value;
        std::string where;
        std::unordered_set<std::string> names;  // of an object: the members given so far
        std::string key;                        // of an object: the member whose value comes
    };

    // The place of the next value in the file's members.
    std::string here() const {
        if (levels_.empty()) {
            return "";
        }
        const Level& level = levels_.back();
        if (level.value->is_array()) {
            return level.where + "[" + std::to_string(level.value->size()) + "]";
        }
        return level.key.empty() ? level.where : Path(level.where, level.key);
    }

    bool refuse(const char* message, const std::string& detail) {
        problem_ = {message, detail};
        return false;
    }

    // Puts `value` in its place and gives where it went; members are appended without a search,
    // the names having been checked by key().
    Json* put(Json&& value) {
        if (levels_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Level& level = levels_.back();
        if (level.value->is_array()) {
            level.value->push_back(std::move(value));
            return &level.value->back();
        }
        if (levels_.size() == 1 && level.key == "format" && value == kFormatName) {
            ours_ = true;
        }
        auto& members = level.value->get_ref<Json::object_t&>();
        members.Container::emplace_back(std::move(level.key), std::move(value));
        return &members.back().second;
    }

    bool add(Json&& value) {
        put(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        const std::string where = here();
        if (levels_.size() == kDeepest) {
            return refuse(kDamaged, where + ": nested deeper than a configuration can be");
        }
        Json* placed = put(std::move(container));
        levels_.push_back({placed, where, {}, {}});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    size_t length_;
    Json root_;
    std::vector<Level> levels_;
    Problem problem_;
    bool ours_ = false;
};

// A template's product: {"productCode": 23, "product": "MXA-MXB"}, the name the code's.
void ParseProduct(const Json& product, Configuration& configuration) {
    OnlyMembers(product, "product", {"productCode", "product"});
    const Json& code = Member(product, "product", "productCode");
    if (!code.is_number_integer() || code.get<int64_t>() < 0 || code.get<int64_t>() > 255) {
        Damaged("product.productCode: " + Shown(code) + " is not a product code");
    }
    SavedValue saved = KnownValue();
    saved.number = code.get<int64_t>();
    configuration[Id::ProductCode] = saved;
    const Json& name = Member(product, "product", "product");
    const std::string expected = NomProduit(static_cast<int>(saved.number));
    if (name != expected) {
        Damaged("product.product is " + Shown(name) + " but the product code gives " +
                Shown(expected));
    }
}

// {"date": ..., "computer": ..., "user": ...}: who changed the settings in the file, and when.
EditMark ParseEdited(const Json& edited) {
    OnlyMembers(edited, "edited", {"date", "computer", "user"});
    EditMark mark;
    mark.when = *ParseDate(DateText(Member(edited, "edited", "date"), "edited.date"));
    mark.computer = Text(Member(edited, "edited", "computer"), "edited.computer");
    mark.user = Text(Member(edited, "edited", "user"), "edited.user");
    return mark;
}

Json EditedJson(const EditMark& mark) {
    return Json{{"date", FormatDateTime(mark.when, kDatePattern)},
                {"computer", mark.computer},
                {"user", mark.user}};
}

// The version of the file's layout, and what it holds: version 1 files are whole
// configurations, version 2 files say which they are.
FileKind KindOfFile(const Json& json) {
    const Json& version = Member(json, "", "formatVersion");
    if (!version.is_number_integer() || version.get<int64_t>() < 1) {
        Damaged("formatVersion: " + Shown(version) + " is not a version number");
    }
    if (version.get<int64_t>() > kFormatVersion) {
        throw Refusal(kNewer, "format version " + std::to_string(version.get<int64_t>()) +
                                  ", this program reads up to " + std::to_string(kFormatVersion));
    }
    if (version.get<int64_t>() == 1) {
        return FileKind::Configuration;
    }
    const std::string kind = Text(Member(json, "", "kind"), "kind");
    if (kind != kKindNames[0] && kind != kKindNames[1]) {
        Damaged("kind: " + Shown(kind) + " is neither \"configuration\" nor \"template\"");
    }
    return kind == kKindNames[0] ? FileKind::Configuration : FileKind::Template;
}

Configuration Parse(const Json& json) {
    if (!json.is_object() || !json.contains("format") || json.at("format") != kFormatName) {
        throw Refusal(kNotOurs, "");
    }
    const FileKind kind = KindOfFile(json);
    const bool versionOne = json.at("formatVersion") == 1;
    if (kind == FileKind::Template) {
        OnlyMembers(
            json, "",
            {"format", "formatVersion", "kind", "saved", "computer", "user", "product", "values"});
    } else if (versionOne) {
        OnlyMembers(json, "",
                    {"format", "formatVersion", "saved", "computer", "user", "identity", "values",
                     "memories"});
    } else {
        OnlyMembers(json, "",
                    {"format", "formatVersion", "kind", "saved", "computer", "user", "edited",
                     "identity", "values", "memories"});
    }
    Configuration configuration;
    configuration.kind = kind;
    const std::string savedText = Text(Member(json, "", "saved"), "saved");
    const std::optional<LocalDateTime> saved = ParseDate(savedText);
    if (!saved) {
        Damaged("saved: " + Shown(savedText) + " is not a date of the form yyyy-MM-dd HH:mm:ss");
    }
    configuration.saved = *saved;
    configuration.computer = Text(Member(json, "", "computer"), "computer");
    configuration.user = Text(Member(json, "", "user"), "user");
    if (const auto edited = json.find("edited"); edited != json.end()) {
        configuration.edited = ParseEdited(*edited);
    }
    if (kind == FileKind::Template) {
        ParseProduct(Member(json, "", "product"), configuration);
        ParseValues(Member(json, "", "values"), configuration, RowsOf(true));
        return configuration;
    }
    ParseValues(Member(json, "", "values"), configuration, RowsOf(false));
    ParseMemories(Member(json, "", "memories"), configuration);
    CheckIdentity(Member(json, "", "identity"), configuration);
    return configuration;
}

// A template: its product and its settings.
std::string TemplateJson(const Configuration& configuration) {
    Json json = Json::object();
    json["format"] = kFormatName;
    json["formatVersion"] = kFormatVersion;
    json["kind"] = kKindNames[1];
    json["saved"] = FormatDateTime(configuration.saved, kDatePattern);
    json["computer"] = configuration.computer;
    json["user"] = configuration.user;
    if (configuration.edited) {
        json["edited"] = EditedJson(*configuration.edited);
    }
    const Json identity = IdentityJson(configuration);
    json["product"] =
        Json{{"productCode", identity["productCode"]}, {"product", identity["product"]}};
    Json values = Json::object();
    for (const param::Parameter* row : RowsOf(true)) {
        values[std::string(row->key)] = ValueJson(configuration, row->id);
    }
    json["values"] = values;
    return Layout(json);
}

}  // namespace

std::string ToJson(const Configuration& configuration) {
    if (configuration.kind == FileKind::Template) {
        return TemplateJson(configuration);
    }
    // A whole configuration keeps the layout of version 1, which every version reads, until it
    // is edited: version 2 says so.
    Json json = Json::object();
    json["format"] = kFormatName;
    json["formatVersion"] = configuration.edited ? 2 : 1;
    if (configuration.edited) {
        json["kind"] = kKindNames[0];
    }
    json["saved"] = FormatDateTime(configuration.saved, kDatePattern);
    json["computer"] = configuration.computer;
    json["user"] = configuration.user;
    if (configuration.edited) {
        json["edited"] = EditedJson(*configuration.edited);
    }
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
    DocumentBuilder builder(text.size());
    if (!Json::sax_parse(text, &builder)) {
        return {std::nullopt, builder.problem()};
    }
    // The parser takes a NUL for the end of its text.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        return {std::nullopt,
                {builder.ours() ? kDamaged : kNotOurs,
                 "bytes after the end of the document, from byte " + std::to_string(nul + 1)}};
    }
    try {
        return {Parse(builder.document()), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, {refusal.message, refusal.what()}};
    } catch (const Json::exception& error) {
        // A member of an unexpected type that the checks above did not catch.
        return {std::nullopt, {kDamaged, error.what()}};
    }
}

}  // namespace mx::configfile
