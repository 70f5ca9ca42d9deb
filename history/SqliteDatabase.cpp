#include "history/SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>

namespace mx::history {

namespace {

constexpr Dialect kSqlite{
    "INTEGER PRIMARY KEY",
    "SELECT name FROM sqlite_master WHERE type = 'table'",
    "BEGIN IMMEDIATE",
    "",
};

// How long a retry of the switch to the write-ahead log waits.
constexpr int kRetryMs = 10;

// Finalizes a statement however its run ends.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

Status Bind(sqlite3_stmt* statement, const std::vector<Value>& parameters) {
    int index = 1;
    for (const Value& value : parameters) {
        int code = SQLITE_OK;
        if (const auto* number = std::get_if<int64_t>(&value)) {
            code = sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            code = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                     SQLITE_STATIC);
        } else {
            code = sqlite3_bind_null(statement, index);
        }
        if (code != SQLITE_OK) {
            return {Failure::Other, "parameter " + std::to_string(index) + " cannot be bound"};
        }
        ++index;
    }
    return {};
}

void ReadRow(sqlite3_stmt* statement, Row& row) {
    const int columns = sqlite3_column_count(statement);
    row.resize(static_cast<size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        switch (sqlite3_column_type(statement, k)) {
            case SQLITE_INTEGER:
                row[k] = static_cast<int64_t>(sqlite3_column_int64(statement, k));
                break;
            case SQLITE_NULL:
                row[k] = std::monostate{};
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, k));
                row[k] = std::string(text ? text : "",
                                     static_cast<size_t>(sqlite3_column_bytes(statement, k)));
            }
        }
    }
}

}  // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::Open(const std::string& path, int busyMs,
                                                     Status& status) {
    sqlite3* handle = nullptr;
    const int code =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(handle, path));
    if (code != SQLITE_OK) {
        status = database->failed(code);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, std::max(busyMs, 0));
    database->busyMs_ = std::max(busyMs, 0);
    status = {};
    return database;
}

Status SqliteDatabase::settle() {
    // The journal is a write-ahead log, so that a reader never waits for a writer. The switch
    // takes the file for itself and is not waited for by SQLite: another program making the
    // same new file at this moment is waited for here.
    for (int waited = 0;; waited += kRetryMs) {
        std::string mode;
        Status status = run("PRAGMA journal_mode", {}, [&](Row& row) {
            mode = std::get_if<std::string>(&row[0]) ? std::get<std::string>(row[0]) : "";
        });
        if (status.ok() && mode != "wal") {
            status = run("PRAGMA journal_mode = WAL");
        }
        if (status.ok() || status.failure != Failure::Busy || waited >= busyMs_) {
            // A commit reaches the disk before it returns.
            return status.ok() ? run("PRAGMA synchronous = FULL") : status;
        }
        sqlite3_sleep(kRetryMs);
    }
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(handle_);
}

const Dialect& SqliteDatabase::dialect() const {
    return kSqlite;
}

Status SqliteDatabase::failed(int code) const {
    const int primary = code & 0xFF;
    Failure failure = Failure::Other;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        failure = Failure::Busy;
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        failure = Failure::Damaged;
    }
    return {failure, handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(code)};
}

Status SqliteDatabase::run(std::string_view sql, const std::vector<Value>& parameters,
                           const std::function<void(Row&)>& row) {
    // SQLite numbers its parameters ?1, ?2, ...: the statements hold no other "$".
    std::string text(sql);
    std::replace(text.begin(), text.end(), '$', '?');
    const char* next = text.c_str();
    Row values;
    while (*next != '\0') {
        Statement statement;
        const char* rest = nullptr;
        if (const int code = sqlite3_prepare_v2(handle_, next, -1, &statement.handle, &rest);
            code != SQLITE_OK) {
            return failed(code);
        }
        next = rest;
        if (statement.handle == nullptr) {  // only blanks or a comment were left
            continue;
        }
        if (Status bound = Bind(statement.handle, parameters); !bound.ok()) {
            return bound;
        }
        int code = SQLITE_OK;
        while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
            if (row) {
                ReadRow(statement.handle, values);
                row(values);
            }
        }
        if (code != SQLITE_DONE) {
            return failed(code);
        }
    }
    return {};
}

}  // namespace mx::history
