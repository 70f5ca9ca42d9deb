#pragma once

#include <memory>
#include <string>

#include "history/Database.h"

struct sqlite3;

namespace mx::history {

// A history file of this computer through SQLite. A database another program keeps locked is
// waited for, then the statement fails as Busy.
class SqliteDatabase : public Database {
  public:
    // Opens the file at `path`, made when it does not exist; a lock is waited for up to
    // `busyMs` milliseconds. Nothing, and why in `status`, when it cannot be opened.
    static std::unique_ptr<SqliteDatabase> Open(const std::string& path, int busyMs,
                                                Status& status);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const Dialect& dialect() const override;
    std::string name() const override { return path_; }
    Status settle() override;
    Status run(std::string_view sql, const std::vector<Value>& parameters = {},
               const std::function<void(Row&)>& row = {}) override;

  private:
    SqliteDatabase(sqlite3* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    Status failed(int code) const;

    sqlite3* handle_;
    std::string path_;
    int busyMs_ = 0;
};

}  // namespace mx::history
