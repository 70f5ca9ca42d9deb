#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/History.h"
#include "history/SqliteDatabase.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"
#ifdef ETORQ_HAS_POSTGRESQL
#include "history/PostgresDatabase.h"
#include "tests/support/PostgresServer.h"
#endif

namespace mx::history::test {

// Where the history under test is: this computer's SQLite file alone, or a shared PostgreSQL
// database (with the file as its outbox).
enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

inline std::vector<Backend> Backends() {
#ifdef ETORQ_HAS_POSTGRESQL
    return {Backend::Sqlite, Backend::Postgres};
#else
    return {Backend::Sqlite};
#endif
}

#ifdef ETORQ_HAS_POSTGRESQL
// The server every case of a test program shares, made and started at the first one; each case
// has a schema of its own in it.
inline mx::test::PostgresServer& Server() {
    static mx::test::PostgresServer server;
    static const bool started = server.ready() && server.start();
    EXPECT_TRUE(started) << server.log();
    return server;
}

// Starts the server again at the end of a case that stops it, whatever becomes of the case.
struct RunningAtTheEnd {
    ~RunningAtTheEnd() {
        if (!Server().running()) {
            Server().start();
        }
    }
};
#endif

class HistoryFixture : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
#ifdef ETORQ_HAS_POSTGRESQL
        if (GetParam() == Backend::Postgres) {
            static int cases = 0;
            schema = "case_" + std::to_string(++cases);
            ASSERT_TRUE(Server().ready());
            std::unique_ptr<Database> database = Connect(Server().connection());
            ASSERT_TRUE(database);
            ASSERT_TRUE(
                database
                    ->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema)
                    .ok());
        }
#endif
    }

    bool shared() const {
        return GetParam() == Backend::Postgres;
    }

    // The folder of the program's files, where its history file is.
    virtual std::string dataFolder() const {
        return folder.path().string();
    }
    std::string localPath() const {
        return dataFolder() + "/" + kLocalFile;
    }

    // The connection string of the case's shared database; empty for SQLite alone.
    std::string sharedConnection() const {
#ifdef ETORQ_HAS_POSTGRESQL
        return shared() ? Server().connection(schema) : "";
#else
        return "";
#endif
    }

    Settings settings(int busyMs = 1000) const {
        Settings settings;
        settings.localPath = localPath();
        settings.shared = sharedConnection();
        settings.busyMs = busyMs;
        return settings;
    }

    History history(int busyMs = 1000) {
        return History(settings(busyMs), services.dialogs,
                       [](const std::string& key) { return key; });
    }

    // A connection to the database that holds the history: the server's, or the file.
    std::unique_ptr<Database> database() const {
        return shared() ? Connect(sharedConnection()) : OpenFile(localPath());
    }

    static std::unique_ptr<Database> OpenFile(const std::string& path) {
        Status status;
        std::unique_ptr<Database> database = SqliteDatabase::Open(path, 1000, status);
        EXPECT_TRUE(status.ok()) << status.message;
        return database;
    }

    static std::unique_ptr<Database> Connect(const std::string& connection) {
#ifdef ETORQ_HAS_POSTGRESQL
        Status status;
        std::unique_ptr<Database> database = PostgresDatabase::Open(connection, 5, status);
        EXPECT_TRUE(status.ok()) << status.message;
        return database;
#else
        (void)connection;
        return nullptr;
#endif
    }

    // One column of a query's rows, as texts ("NULL" for none).
    static std::vector<std::string> Column(Database& database, const std::string& sql) {
        std::vector<std::string> values;
        const Status status = database.run(sql, {}, [&](Row& row) {
            if (const auto* text = std::get_if<std::string>(&row[0])) {
                values.push_back(*text);
            } else if (const auto* number = std::get_if<int64_t>(&row[0])) {
                values.push_back(std::to_string(*number));
            } else {
                values.push_back("NULL");
            }
        });
        EXPECT_TRUE(status.ok()) << status.message << ": " << sql;
        return values;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const mx::test::ShownBox& box : services.dialogs.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    mx::test::TempFolder folder;
    mx::test::FakeServices services;
    std::string schema;
};

}  // namespace mx::history::test
