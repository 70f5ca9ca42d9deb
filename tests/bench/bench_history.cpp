// The history on this computer's SQLite file: an event written as an operation adds it (the file
// opened and checked, one transaction, closed), and the 10,000 events of one actuator listed
// from a file that holds as many of other actuators. Each beside its yardstick, the same work
// through SQLite's C API alone on the same file: one connection, the statements prepared
// once, the rows stepped over without being kept. With PostgreSQL built in, an event written
// with a shared history on a server of the bench's own, for information.

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "configfile/ConfigurationJson.h"
#include "history/EventStore.h"
#include "history/History.h"
#include "history/SqliteDatabase.h"
#include "tests/bench/BenchSupport.h"
#include "tests/history/SampleEvent.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"
#ifdef ETORQ_HAS_POSTGRESQL
#include "tests/support/PostgresServer.h"
#endif

namespace {

using mx::bench::Median;
using mx::bench::NowMs;
using mx::history::Event;

constexpr int kWrites = 200;
constexpr int kListed = 10000;
constexpr int64_t kSerial = 330127;
constexpr int kListRuns = 11;

// An event as a full read leaves it, with the document of a configuration.
Event FullRead(int n, int64_t serial, const std::string& document) {
    Event event = mx::history::test::SampleEvent(n, serial);
    event.configuration = document;
    event.hasConfiguration = true;
    return event;
}

mx::history::History Local(const std::string& path, mx::test::FakeServices& services) {
    mx::history::Settings settings;
    settings.localPath = path;
    return mx::history::History(settings, services.dialogs,
                                [](const std::string& key) { return key; });
}

sqlite3* OpenRaw(const std::string& path) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(handle, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return handle;
}

// The yardstick of a write: the two rows of an event in one transaction, statements prepared
// once, on a connection that stays open.
double RawWriteMs(const std::string& path, const std::string& document) {
    sqlite3* handle = OpenRaw(path);
    sqlite3_stmt* event = nullptr;
    sqlite3_stmt* configuration = nullptr;
    sqlite3_prepare_v2(handle,
                       "INSERT INTO events (event_key, event_time, computer, user_name, actuator, "
                       "serial_number, product_code, product, firmware, operation, outcome, step, "
                       "detail) VALUES (?1, '2025-03-14 09:00:00', 'WS12', 'tech', 33001, 1, 23, "
                       "'MXA-MXB', '2.70', 'full read', 'done', '', 'raw') RETURNING sequence",
                       -1, &event, nullptr);
    sqlite3_prepare_v2(handle, "INSERT INTO configurations (sequence, document) VALUES (?1, ?2)",
                       -1, &configuration, nullptr);
    std::vector<double> times;
    for (int i = 0; i < kWrites; ++i) {
        const std::string key = mx::history::NewEventId();
        const double start = NowMs();
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(event, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(event);
        const sqlite3_int64 sequence = sqlite3_column_int64(event, 0);
        sqlite3_reset(event);
        sqlite3_bind_int64(configuration, 1, sequence);
        sqlite3_bind_text(configuration, 2, document.data(), static_cast<int>(document.size()),
                          SQLITE_STATIC);
        sqlite3_step(configuration);
        sqlite3_reset(configuration);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        times.push_back(NowMs() - start);
    }
    sqlite3_finalize(event);
    sqlite3_finalize(configuration);
    sqlite3_close_v2(handle);
    return Median(times);
}

// The yardstick of a list: the same rows and columns stepped over, nothing kept.
double RawListMs(const std::string& path, int& rows) {
    sqlite3* handle = OpenRaw(path);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT e.sequence, e.event_key, e.event_time, e.computer, e.user_name, "
                       "e.actuator, e.serial_number, e.product_code, e.product, e.firmware, "
                       "e.operation, e.outcome, e.step, e.detail, EXISTS (SELECT 1 FROM "
                       "configurations c WHERE c.sequence = e.sequence) FROM events e WHERE "
                       "e.serial_number = ?1 ORDER BY e.event_time DESC, e.sequence DESC",
                       -1, &list, nullptr);
    std::vector<double> times;
    for (int run = 0; run < kListRuns; ++run) {
        const double start = NowMs();
        sqlite3_bind_int64(list, 1, kSerial);
        rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(list) == SQLITE_ROW) {
            for (int k = 0; k < sqlite3_column_count(list); ++k) {
                bytes += static_cast<size_t>(sqlite3_column_bytes(list, k));
            }
            ++rows;
        }
        sqlite3_reset(list);
        times.push_back(NowMs() - start);
        rows = bytes > 0 ? rows : 0;
    }
    sqlite3_finalize(list);
    sqlite3_close_v2(handle);
    return Median(times);
}

// Fills the file with `count` events of `serial` and as many of others, through the store on
// one connection (each event its own transaction, without waiting for the disk).
bool Fill(const std::string& path, const std::string& document) {
    mx::history::Status status;
    auto database = mx::history::SqliteDatabase::Open(path, 1000, status);
    mx::history::EventStore store(*database);
    if (!status.ok() || !store.open().ok() || !database->run("PRAGMA synchronous = OFF").ok()) {
        return false;
    }
    for (int n = 0; n < 2 * kListed; ++n) {
        if (!store.add(FullRead(n / 2, n % 2 == 0 ? kSerial : 400000 + n, document), false).ok()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    mx::test::TempFolder folder;
    mx::test::FakeServices services;
    const std::string document = mx::configfile::ToJson(mx::configfile::Configuration{});
    std::printf("The history on SQLite (%s), events with a %zu-byte configuration\n",
                SQLITE_VERSION, document.size());

    // Writes, each as an operation adds it.
    const std::string path = folder.file(mx::history::kLocalFile);
    mx::history::History history = Local(path, services);
    std::vector<double> writes;
    bool written = true;
    for (int i = 0; i < kWrites; ++i) {
        const Event event = FullRead(i, kSerial, document);
        const double start = NowMs();
        written = history.add(event) && written;
        writes.push_back(NowMs() - start);
    }
    const double writeMs = Median(writes);
    std::sort(writes.begin(), writes.end());
    const double rawWriteMs = RawWriteMs(path, document);
    std::printf(
        "  %d events written: median %.3f ms, 99th percentile %.3f ms; yardstick (the "
        "rows alone, on a connection kept open) %.3f ms\n",
        kWrites, writeMs, writes[writes.size() * 99 / 100], rawWriteMs);

    // Lists of one actuator's events.
    const std::string big = folder.file("big.sqlite");
    const double fillMs = mx::bench::TimeMs([&] { written = Fill(big, document) && written; });
    mx::history::History listing = Local(big, services);
    size_t listed = 0;
    const double listMs = mx::bench::MedianMs(kListRuns, [&] {
        listed = listing.list({kSerial, std::nullopt, std::nullopt}).events.size();
    });
    int rawRows = 0;
    const double rawListMs = RawListMs(big, rawRows);
    std::printf(
        "  %zu of %d events listed: median %.3f ms; yardstick (the rows stepped over) "
        "%.3f ms for %d rows (file filled in %.0f ms)\n",
        listed, 2 * kListed, listMs, rawListMs, rawRows, fillMs);

#ifdef ETORQ_HAS_POSTGRESQL
    mx::test::PostgresServer server;
    if (server.ready() && server.start()) {
        mx::history::Settings settings;
        settings.localPath = folder.file("outbox.sqlite");
        settings.shared = server.connection();
        mx::history::History shared(settings, services.dialogs,
                                    [](const std::string& key) { return key; });
        std::vector<double> sharedWrites;
        for (int i = 0; i < kWrites; ++i) {
            const Event event = FullRead(i, kSerial, document);
            const double start = NowMs();
            written = shared.add(event) && written;
            sharedWrites.push_back(NowMs() - start);
        }
        std::printf(
            "  with a shared history on PostgreSQL (a server of the bench's own, a Unix "
            "socket, the file as the outbox): median %.3f ms an event\n",
            Median(sharedWrites));
    } else {
        std::printf("  the PostgreSQL server did not start:\n%s\n", server.log().c_str());
        written = false;
    }
#endif

    mx::bench::Result("event written on SQLite, median, ms", writeMs, 5.0);
    mx::bench::Result("10,000 events of one actuator listed, median, ms", listMs, 50.0);
    const bool whole = written && listed == static_cast<size_t>(kListed) && rawRows == kListed &&
                       services.dialogs.boxes.empty();
    if (!whole) {
        std::printf("  an event was not written or not listed%s\n",
                    services.dialogs.boxes.empty()
                        ? ""
                        : (": " + services.dialogs.boxes.front().text).c_str());
    }
    return whole ? 0 : 1;
}
