#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mx::history {

// A parameter of a statement or a column of a row: NULL, a whole number or a text.
using Value = std::variant<std::monostate, int64_t, std::string>;
using Row = std::vector<Value>;

// How a statement or a connection failed.
enum class Failure {
    None,
    Busy,         // another program kept the database locked past the retries
    Damaged,      // not a database, or its pages or its tables are broken
    Newer,        // a history of a newer schema than this program knows
    Unreachable,  // the server cannot be reached, or the connection was lost
    Other,        // anything else (a full disk, no right to write): the message says
};

struct Status {
    Failure failure = Failure::None;
    std::string message;  // the database's own words
    bool ok() const { return failure == Failure::None; }
};

// What differs between the SQL of the two databases; every other statement is the same text.
struct Dialect {
    std::string_view sequenceColumn;  // an auto-numbered whole-number primary key
    std::string_view tableNames;      // a query of one column: the tables the history sees
    std::string_view beginWrite;      // a transaction that takes the write lock at once
    std::string_view schemaLock;      // first statement of the one that creates the tables
};

// One open connection. Statements take their parameters as $1, $2, ... in that order.
class Database {
  public:
    virtual ~Database() = default;
    virtual const Dialect& dialect() const = 0;
    // Where the database is, for a message: the file, or the server and database (never a
    // password).
    virtual std::string name() const = 0;
    // Runs `sql` with `parameters`, calling `row` for each row of its result (which may take
    // the values out of it). A text without parameters may hold several statements separated
    // by ";".
    virtual Status run(std::string_view sql, const std::vector<Value>& parameters = {},
                       const std::function<void(Row&)>& row = {}) = 0;
    // Sets the connection up for the history's work, once the database is known to be one.
    virtual Status settle() { return {}; }
};

}  // namespace mx::history
