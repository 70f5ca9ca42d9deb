#pragma once

#include <memory>
#include <string>

#include "history/Database.h"

struct pg_conn;

namespace mx::history {

// The shared history of a plant on a PostgreSQL server, through libpq.
class PostgresDatabase : public Database {
  public:
    // Connects with the libpq connection string (or URI) `connection`; without a
    // connect_timeout of its own a server that does not answer is given up after
    // `timeoutSeconds`. Nothing, and why in `status`, when there is no connection.
    static std::unique_ptr<PostgresDatabase> Open(const std::string& connection, int timeoutSeconds,
                                                  Status& status);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    const Dialect& dialect() const override;
    std::string name() const override;
    Status run(std::string_view sql, const std::vector<Value>& parameters = {},
               const std::function<void(Row&)>& row = {}) override;

  private:
    explicit PostgresDatabase(pg_conn* connection) : connection_(connection) {}

    pg_conn* connection_;
};

// Why `connection` cannot be used: libpq cannot read it, or it holds a password (which belongs
// in the password file or the service file). Empty when it can be used.
std::string ConnectionProblem(const std::string& connection);

}  // namespace mx::history
