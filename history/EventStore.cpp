#include "history/EventStore.h"

#include <algorithm>
#include <array>

namespace mx::history {

namespace {

constexpr std::array<std::string_view, 4> kTables = {"history_schema", "events", "configurations",
                                                     "deliveries"};

// The tables of schema version 1; "$KEY" is the dialect's auto-numbered key. The events are
// listed by serial number or by time, newest first.
constexpr std::string_view kSchema[] = {
    "CREATE TABLE history_schema (version BIGINT NOT NULL)",
    "CREATE TABLE events ("
    "sequence $KEY, "
    "event_key TEXT NOT NULL UNIQUE, "
    "event_time TEXT NOT NULL, "
    "computer TEXT NOT NULL, "
    "user_name TEXT NOT NULL, "
    "actuator BIGINT NOT NULL, "
    "serial_number BIGINT, "
    "product_code BIGINT, "
    "product TEXT NOT NULL, "
    "firmware TEXT NOT NULL, "
    "operation TEXT NOT NULL, "
    "outcome TEXT NOT NULL, "
    "step TEXT NOT NULL, "
    "detail TEXT NOT NULL)",
    "CREATE INDEX events_by_serial ON events (serial_number, event_time, sequence)",
    "CREATE INDEX events_by_time ON events (event_time, sequence)",
    "CREATE TABLE configurations ("
    "sequence BIGINT PRIMARY KEY REFERENCES events (sequence), "
    "document TEXT NOT NULL)",
    "CREATE TABLE deliveries (sequence BIGINT PRIMARY KEY REFERENCES events (sequence))",
};

constexpr char kColumns[] =
    "e.sequence, e.event_key, e.event_time, e.computer, e.user_name, e.actuator, "
    "e.serial_number, e.product_code, e.product, e.firmware, e.operation, e.outcome, e.step, "
    "e.detail";
constexpr size_t kColumnCount = 14;

std::optional<int64_t> Number(const Value& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
        return *number;
    }
    return std::nullopt;
}

const std::string& Text(const Value& value) {
    static const std::string none;
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : none;
}

Value Optional(const std::optional<int64_t>& number) {
    return number ? Value(*number) : Value();
}

// The values of the event's columns, as the INSERT of EventStore::add lists them.
std::vector<Value> ValuesOf(const Event& event) {
    std::vector<Value> values;
    values.emplace_back(event.id);
    values.emplace_back(TimeText(event.time));
    values.emplace_back(event.computer);
    values.emplace_back(event.user);
    values.emplace_back(int64_t{event.actuator});
    values.push_back(Optional(event.serialNumber));
    values.push_back(
        Optional(event.productCode ? std::optional<int64_t>(*event.productCode) : std::nullopt));
    values.emplace_back(event.product);
    values.emplace_back(event.firmware);
    values.emplace_back(std::string(TextOf(event.operation)));
    values.emplace_back(std::string(TextOf(event.outcome)));
    values.emplace_back(event.step);
    values.emplace_back(event.detail);
    return values;
}

std::string Taken(Value& value) {
    auto* text = std::get_if<std::string>(&value);
    return text ? std::move(*text) : std::string();
}

// The event of a row of kColumns and one more column: the document, or whether there is one.
// False when a value is not what the schema holds. The texts are taken out of the row.
bool ReadEvent(Row& row, Event& event) {
    if (row.size() != kColumnCount + 1) {
        return false;
    }
    const auto time = TimeFromText(Text(row[2]));
    const auto actuator = Number(row[5]);
    const auto operation = OperationNamed(Text(row[10]));
    const auto outcome = OutcomeNamed(Text(row[11]));
    if (!time || !actuator || !operation || !outcome) {
        return false;
    }
    event.id = Taken(row[1]);
    event.time = *time;
    event.computer = Taken(row[3]);
    event.user = Taken(row[4]);
    event.actuator = static_cast<int32_t>(*actuator);
    event.serialNumber = Number(row[6]);
    const auto productCode = Number(row[7]);
    event.productCode =
        productCode ? std::optional<int>(static_cast<int>(*productCode)) : std::nullopt;
    event.product = Taken(row[8]);
    event.firmware = Taken(row[9]);
    event.operation = *operation;
    event.outcome = *outcome;
    event.step = Taken(row[12]);
    event.detail = Taken(row[13]);
    Value& last = row[kColumnCount];
    event.hasConfiguration = std::holds_alternative<std::string>(last) || Number(last) == 1;
    event.configuration = Taken(last);
    return true;
}

Status Unreadable(const Row& row) {
    return {Failure::Damaged,
            "event " + std::to_string(Number(row.empty() ? Value() : row[0]).value_or(0)) +
                " holds values that are not of its kind"};
}

}  // namespace

Status EventStore::open() {
    std::vector<std::string> tables;
    const auto collect = [&](Row& row) { tables.push_back(Text(row[0])); };
    if (Status listed = database_.run(database_.dialect().tableNames, {}, collect); !listed.ok()) {
        return listed;
    }
    const auto ours = std::count_if(kTables.begin(), kTables.end(), [&](std::string_view table) {
        return std::find(tables.begin(), tables.end(), table) != tables.end();
    });
    if (ours != 0 && ours != static_cast<long>(kTables.size())) {
        return {Failure::Damaged, "some of the history's tables are missing"};
    }
    if (ours != 0) {
        if (Status version = checkVersion(); !version.ok()) {
            return version;
        }
    }
    if (Status settled = database_.settle(); !settled.ok()) {
        return settled;
    }
    return ours == 0 ? makeTables() : Status{};
}

Status EventStore::makeTables() {
    const Dialect& dialect = database_.dialect();
    return inTransaction([&]() -> Status {
        if (!dialect.schemaLock.empty()) {
            if (Status locked = database_.run(dialect.schemaLock, {}, [](Row&) {}); !locked.ok()) {
                return locked;
            }
        }
        // Another program may have made them while this one waited for the lock.
        int64_t found = 0;
        const Status listed = database_.run(dialect.tableNames, {}, [&](Row& row) {
            found += std::find(kTables.begin(), kTables.end(), Text(row[0])) != kTables.end();
        });
        if (!listed.ok() || found == static_cast<int64_t>(kTables.size())) {
            return listed.ok() ? checkVersion() : listed;
        }
        if (found != 0) {
            return {Failure::Damaged, "some of the history's tables are missing"};
        }
        for (std::string_view statement : kSchema) {
            std::string text(statement);
            if (const size_t key = text.find("$KEY"); key != std::string::npos) {
                text.replace(key, 4, dialect.sequenceColumn);
            }
            if (Status made = database_.run(text); !made.ok()) {
                return made;
            }
        }
        return database_.run("INSERT INTO history_schema (version) VALUES ($1)",
                             {int64_t{kSchemaVersion}});
    });
}

Status EventStore::checkVersion() {
    std::vector<std::optional<int64_t>> versions;
    const Status read = database_.run("SELECT version FROM history_schema", {},
                                      [&](Row& row) { versions.push_back(Number(row[0])); });
    if (!read.ok()) {
        return read;
    }
    if (versions.size() != 1 || !versions[0] || *versions[0] < 1) {
        return {Failure::Damaged, "the history's schema version is not readable"};
    }
    if (*versions[0] > kSchemaVersion) {
        return {Failure::Newer, "schema version " + std::to_string(*versions[0]) +
                                    ", this program knows " + std::to_string(kSchemaVersion)};
    }
    return {};
}

Status EventStore::inTransaction(const std::function<Status()>& work) {
    if (Status begun = database_.run(database_.dialect().beginWrite); !begun.ok()) {
        return begun;
    }
    Status done = work();
    if (done.ok()) {
        done = database_.run("COMMIT");
    }
    if (!done.ok()) {
        database_.run("ROLLBACK");
    }
    return done;
}

Status EventStore::add(const Event& event, bool toDeliver) {
    return inTransaction([&]() -> Status {
        std::optional<int64_t> sequence;
        const Status added = database_.run(
            "INSERT INTO events (event_key, event_time, computer, user_name, actuator, "
            "serial_number, product_code, product, firmware, operation, outcome, step, detail) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
            "ON CONFLICT (event_key) DO NOTHING RETURNING sequence",
            ValuesOf(event), [&](Row& row) { sequence = Number(row[0]); });
        if (!added.ok() || !sequence) {
            return added;  // or already held
        }
        if (!event.configuration.empty()) {
            if (Status document =
                    database_.run("INSERT INTO configurations (sequence, document) VALUES ($1, $2)",
                                  {*sequence, event.configuration});
                !document.ok()) {
                return document;
            }
        }
        return toDeliver
                   ? database_.run("INSERT INTO deliveries (sequence) VALUES ($1)", {*sequence})
                   : Status{};
    });
}

Status EventStore::list(const Filter& filter, std::vector<Event>& events) {
    std::string sql = std::string("SELECT ") + kColumns +
                      ", EXISTS (SELECT 1 FROM configurations c WHERE c.sequence = e.sequence) "
                      "FROM events e";
    std::vector<Value> parameters;
    // The condition on the parameter just added.
    const auto where = [&](const char* column) {
        sql += std::string(parameters.size() == 1 ? " WHERE " : " AND ") + column + " = $" +
               std::to_string(parameters.size());
    };
    if (filter.serialNumber) {
        parameters.emplace_back(*filter.serialNumber);
        where("e.serial_number");
    }
    if (filter.operation) {
        parameters.emplace_back(std::string(TextOf(*filter.operation)));
        where("e.operation");
    }
    sql += " ORDER BY e.event_time DESC, e.sequence DESC";
    if (filter.limit) {
        parameters.push_back(int64_t{std::max(*filter.limit, 0)});
        sql += " LIMIT $" + std::to_string(parameters.size());
    }
    events.clear();
    return readEvents(sql, parameters,
                      [&](int64_t, Event&& event) { events.push_back(std::move(event)); });
}

Status EventStore::get(const std::string& id, std::optional<Event>& event) {
    event.reset();
    return readEvents(
        std::string("SELECT ") + kColumns +
            ", c.document FROM events e LEFT JOIN configurations c ON c.sequence = e.sequence "
            "WHERE e.event_key = $1",
        {id}, [&](int64_t, Event&& read) { event = std::move(read); });
}

Status EventStore::waiting(int most, std::vector<Waiting>& events) {
    events.clear();
    return readEvents(
        std::string("SELECT ") + kColumns +
            ", c.document FROM deliveries d JOIN events e ON e.sequence = d.sequence "
            "LEFT JOIN configurations c ON c.sequence = e.sequence ORDER BY d.sequence LIMIT $1",
        {int64_t{most}}, [&](int64_t sequence, Event&& event) {
            events.push_back({sequence, std::move(event)});
        });
}

Status EventStore::readEvents(const std::string& sql, const std::vector<Value>& parameters,
                              const std::function<void(int64_t, Event&&)>& take) {
    Status bad;
    const Status read = database_.run(sql, parameters, [&](Row& row) {
        Event event;
        if (!ReadEvent(row, event)) {
            bad = Unreadable(row);
        }
        take(Number(row[0]).value_or(0), std::move(event));
    });
    return read.ok() ? bad : read;
}

Status EventStore::delivered(int64_t sequence) {
    return database_.run("DELETE FROM deliveries WHERE sequence = $1", {sequence});
}

}  // namespace mx::history
