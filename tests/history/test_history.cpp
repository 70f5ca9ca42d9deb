// The history on this computer's SQLite file and on a PostgreSQL server of the test's own: what
// an event keeps, two programs writing at once, a server that stops and comes back, databases
// that are refused and a file that stays locked.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "history/EventStore.h"
#include "tests/history/HistoryFixture.h"
#include "tests/history/SampleEvent.h"
#include "tests/support/Spawn.h"

using namespace mx;
using namespace mx::history;
namespace ht = mx::history::test;
using mx::history::test::Backend;
using mx::history::test::HistoryFixture;
using mx::history::test::SampleEvent;

namespace {

std::vector<std::string> Details(const std::vector<Event>& events) {
    std::vector<std::string> details;
    for (const Event& event : events) {
        details.push_back(event.detail);
    }
    return details;
}

using Texts = std::vector<std::string>;

class Store : public HistoryFixture {};
INSTANTIATE_TEST_SUITE_P(On, Store, ::testing::ValuesIn(ht::Backends()), ht::BackendName);
#ifdef ETORQ_HAS_POSTGRESQL
class Shared : public HistoryFixture {};
INSTANTIATE_TEST_SUITE_P(On, Shared, ::testing::Values(Backend::Postgres), ht::BackendName);
#endif

}  // namespace

TEST_P(Store, AnEventKeepsEveryFieldAndListsComeNewestFirst) {
    History store = history();
    Event read = SampleEvent(1, 330127);
    read.configuration = "{\n  \"format\": \"e-Torq MX33 configuration\"\n}\n";
    read.hasConfiguration = true;
    Event restore = SampleEvent(2, 330128, Operation::Restore);
    restore.outcome = history::Outcome::Failed;
    restore.step = "write (deadBand)";
    restore.detail = "Written: maxCurrent. Not written: deadBand, \"highVoltage\"";
    restore.serialNumber.reset();
    restore.productCode.reset();
    restore.product.clear();
    Event quick = SampleEvent(3, 330127, Operation::QuickSet);
    quick.outcome = history::Outcome::Cancelled;
    quick.step = "confirm";
    quick.user = "Hélène";
    quick.detail = "two lines,\nwith a comma";
    Event sameSecond =
        SampleEvent(3, 330127, Operation::CountersCleared);  // after quick, same time
    for (const Event& event : {read, restore, quick, sameSecond}) {
        ASSERT_TRUE(store.add(event));
    }
    ASSERT_TRUE(store.add(read));  // sent again: kept once

    const Listing all = store.list({});
    EXPECT_EQ(all.source, shared() ? Source::Shared : Source::ThisComputer);
    EXPECT_EQ(Details(all.events), (Texts{"event 3", quick.detail, restore.detail, "event 1"}));
    EXPECT_EQ(all.events[1].id, quick.id);
    Event listed = read;
    listed.configuration.clear();  // a list leaves the documents out, and says there is one
    EXPECT_EQ(all.events.back(), listed);
    EXPECT_EQ(all.events[2], restore);
    EXPECT_EQ(all.events[1], quick);

    const struct {
        Filter filter;
        Texts details;
    } filters[] = {
        {{330127, std::nullopt, std::nullopt}, {"event 3", quick.detail, "event 1"}},
        {{330127, Operation::FullRead, std::nullopt}, {"event 1"}},
        {{std::nullopt, Operation::Restore, std::nullopt}, {restore.detail}},
        {{std::nullopt, std::nullopt, 2}, {"event 3", quick.detail}},
        {{4242, std::nullopt, std::nullopt}, {}},
    };
    for (const auto& f : filters) {
        EXPECT_EQ(Details(store.list(f.filter).events), f.details);
    }
    EXPECT_EQ(store.get(read.id), read);
    EXPECT_EQ(store.get(quick.id), quick);
    EXPECT_EQ(store.get("0123"), std::nullopt);
    EXPECT_EQ(boxTexts(), Texts{});

    // The database holds the schema version and nothing waits to be sent.
    std::unique_ptr<Database> database = this->database();
    ASSERT_TRUE(database);
    EXPECT_EQ(Column(*database, "SELECT version FROM history_schema"), Texts{"1"});
    EXPECT_EQ(Column(*OpenFile(localPath()), "SELECT count(*) FROM deliveries"), Texts{"0"});
    EXPECT_EQ(Column(*OpenFile(localPath()), "SELECT count(*) FROM events"), Texts{"4"});
}

TEST_P(Store, TwoProgramsWritingAtOnceLoseNothing) {
    // Two programs of one computer: the same file, and with a server the same shared database.
    constexpr int kEach = 150;
    std::vector<pid_t> writers;
    for (const char* tag : {"A", "B"}) {
        writers.push_back(mx::test::Spawn(
            HISTORY_WRITER_PATH, {localPath(), sharedConnection(), std::to_string(kEach), tag},
            {folder.file(std::string(tag) + ".out")}, {folder.file(std::string(tag) + ".err")}));
        ASSERT_GT(writers.back(), 0);
    }
    for (size_t k = 0; k < writers.size(); ++k) {
        int status = 0;
        ::waitpid(writers[k], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << mx::test::ReadBytes(folder.file(k == 0 ? "A.err" : "B.err"));
    }
    // Every event once, each program's in the order it wrote them.
    std::unique_ptr<Database> database = this->database();
    ASSERT_TRUE(database);
    const Texts details = Column(*database, "SELECT detail FROM events ORDER BY sequence");
    EXPECT_EQ(details.size(), 2u * kEach);
    std::map<std::string, int> next;
    for (const std::string& detail : details) {
        const std::string tag = detail.substr(0, 1);
        EXPECT_EQ(detail, tag + " " + std::to_string(next[tag]++));
    }
    EXPECT_EQ(next["A"], kEach);
    EXPECT_EQ(next["B"], kEach);
    EXPECT_EQ(Column(*OpenFile(localPath()), "SELECT count(*) FROM deliveries"), Texts{"0"});
}

// Each case spoils a history that holds two events, then adds a third: the database is refused
// with its reason, told once, and nothing in it changes.
TEST_P(Store, ADamagedOrNewerDatabaseIsRefusedAndKeptAsItIs) {
    const struct {
        const char* name;
        const char* spoil;
        const char* subject;  // after "The history database" or "The shared history database"
        const char* detail;
    } cases[] = {
        {"newer", "UPDATE history_schema SET version = 2",
         "was written by a newer version of the program and is left as it is",
         "schema version 2, this program knows 1"},
        {"no version", "DELETE FROM history_schema", "is damaged and is left as it is",
         "the history's schema version is not readable"},
        {"a table missing", "DROP TABLE deliveries", "is damaged and is left as it is",
         "some of the history's tables are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a new schema for the shared case
        std::filesystem::remove(localPath());
        services.dialogs.boxes.clear();
        History store = history();
        ASSERT_TRUE(store.add(SampleEvent(1, 330127)));
        ASSERT_TRUE(store.add(SampleEvent(2, 330127)));
        std::unique_ptr<Database> database = this->database();
        ASSERT_TRUE(database->run(c.spoil).ok());
        const Texts before = Column(*database, "SELECT event_key FROM events ORDER BY sequence");
        database.reset();
        const std::string bytes = mx::test::ReadBytes(localPath());

        // This computer's file alone: the event is not recorded. With a server, the file keeps
        // it until the server's database takes it.
        EXPECT_EQ(store.add(SampleEvent(3, 330127)), shared());
        EXPECT_EQ(store.add(SampleEvent(4, 330127)), shared());
        const std::string told =
            shared() ? std::string("The shared history database ") + c.subject +
                           "; the events are kept on this computer until it takes them: " + c.detail
                     : std::string("The history database ") + c.subject +
                           "; the event was not recorded: " + localPath() + ": " + c.detail;
        EXPECT_EQ(boxTexts(), Texts{told});

        database = this->database();
        EXPECT_EQ(Column(*database, "SELECT event_key FROM events ORDER BY sequence"), before);
        if (shared()) {
            EXPECT_EQ(Column(*OpenFile(localPath()), "SELECT count(*) FROM deliveries"),
                      Texts{"2"});
        } else {
            database.reset();
            EXPECT_EQ(mx::test::ReadBytes(localPath()), bytes);
            const Listing none = store.list({});
            EXPECT_EQ(none.source, Source::None);
            EXPECT_TRUE(none.events.empty());
        }
    }
}

// A file that is no database, and a history cut short: refused, told once for the events and
// once for the list, and left as it was, with nothing beside it.
TEST(LocalStore, AFileThatIsNoHistoryOrIsCutShortIsRefusedAndKeptAsItIs) {
    mx::test::TempFolder folder;
    const std::string path = folder.file(kLocalFile);
    std::string notes;
    for (int i = 0; i < 200; ++i) {
        notes += "pump 4: 200 mA, dead band 120\n";
    }
    std::string whole;
    {
        mx::test::FakeServices services;
        History made({path, "", "", 1000, 5}, services.dialogs,
                     [](const std::string& key) { return key; });
        for (int n = 0; n < 300; ++n) {
            Event event = SampleEvent(n, 330127);
            event.configuration = std::string(5000, 'x');
            ASSERT_TRUE(made.add(event));
        }
        whole = mx::test::ReadBytes(path);
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"not a database", notes, "file is not a database"},
        {"cut short", whole.substr(0, whole.size() / 2), "database disk image is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mx::test::FakeServices services;
        mx::test::WriteBytes(path, c.bytes);
        History store({path, "", "", 1000, 5}, services.dialogs,
                      [](const std::string& key) { return key; });
        EXPECT_FALSE(store.add(SampleEvent(1000, 330127)));
        EXPECT_FALSE(store.add(SampleEvent(1001, 330127)));
        EXPECT_EQ(store.list({}).source, Source::None);
        ASSERT_EQ(services.dialogs.boxes.size(), 2u);
        EXPECT_EQ(services.dialogs.boxes[0].text,
                  "The history database is damaged and is left as it is; the event was not "
                  "recorded: " +
                      path + ": " + c.reason);
        EXPECT_EQ(services.dialogs.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(services.dialogs.boxes[1].text,
                  "The history database is damaged and is left as it is; no event can be "
                  "listed: " +
                      path + ": " + c.reason);
        EXPECT_TRUE(mx::test::ReadBytes(path) == c.bytes);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
}

TEST(LocalStore, ALockedFileIsWaitedForThenToldOnceAndTheNextEventGoesIn) {
    mx::test::TempFolder folder;
    mx::test::FakeServices services;
    const std::string path = folder.file(kLocalFile);
    History store({path, "", "", 200, 5}, services.dialogs,
                  [](const std::string& key) { return key; });
    ASSERT_TRUE(store.add(SampleEvent(1, 330127)));
    const auto lock = [&] {
        Status status;
        std::unique_ptr<Database> other = SqliteDatabase::Open(path, 0, status);
        EXPECT_TRUE(other && other->run("BEGIN EXCLUSIVE").ok());
        return other;
    };
    const std::string told = "The history database is busy; the event was not recorded: " + path +
                             ": database is locked";
    std::unique_ptr<Database> other = lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.add(SampleEvent(2, 330127)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_FALSE(store.add(SampleEvent(3, 330127)));
    EXPECT_EQ(services.dialogs.boxes.size(), 1u);
    EXPECT_EQ(services.dialogs.boxes.at(0).text, told);

    // A reader is never kept waiting by the lock.
    EXPECT_EQ(Details(store.list({}).events), Texts{"event 1"});
    other.reset();  // the other program ends without committing
    EXPECT_TRUE(store.add(SampleEvent(4, 330127)));
    EXPECT_EQ(Details(store.list({}).events), (Texts{"event 4", "event 1"}));
    // Told again when it comes back after an event went in.
    other = lock();
    EXPECT_FALSE(store.add(SampleEvent(5, 330127)));
    EXPECT_EQ(services.dialogs.boxes.size(), 2u);
}

#ifdef ETORQ_HAS_POSTGRESQL
TEST_P(Shared, AStoppedServerGetsTheEventsKeptHereOnceAndInOrderWhenItIsBack) {
    const ht::RunningAtTheEnd running;
    History store = history();
    int n = 0;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ++n;
            EXPECT_TRUE(store.add(SampleEvent(n, 330127))) << n;
        }
    };
    const auto onServer = [&] {
        return Column(*Connect(sharedConnection()), "SELECT detail FROM events ORDER BY sequence");
    };
    const auto waiting = [&] {
        return Column(*OpenFile(localPath()), "SELECT count(*) FROM deliveries");
    };
    add(3);
    ASSERT_TRUE(ht::Server().stop());
    add(3);
    EXPECT_EQ(waiting(), Texts{"3"});
    // Listed meanwhile from this computer.
    const Listing here = store.list({});
    EXPECT_EQ(here.source, Source::ThisComputer);
    EXPECT_EQ(here.events.size(), 6u);
    const Texts told = boxTexts();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind("The shared history database cannot be reached; the events are kept "
                            "on this computer and sent when it is back: connection to server on "
                            "socket ",
                            0),
              0u)
        << told[0];
    EXPECT_EQ(told[1].rfind("The shared history database cannot be reached; the events listed "
                            "are this computer's: ",
                            0),
              0u)
        << told[1];

    ASSERT_TRUE(ht::Server().start());
    add(1);
    EXPECT_EQ(onServer(),
              (Texts{"event 1", "event 2", "event 3", "event 4", "event 5", "event 6", "event 7"}));
    EXPECT_EQ(waiting(), Texts{"0"});
    EXPECT_EQ(boxTexts(), told);

    // The server took event 5 but its answer was lost: sent again, it is kept once.
    ASSERT_TRUE(OpenFile(localPath())
                    ->run("INSERT INTO deliveries SELECT sequence FROM events "
                          "WHERE detail = 'event 5'")
                    .ok());
    add(1);
    EXPECT_EQ(onServer(), (Texts{"event 1", "event 2", "event 3", "event 4", "event 5", "event 6",
                                 "event 7", "event 8"}));
    EXPECT_EQ(waiting(), Texts{"0"});
    EXPECT_EQ(store.list({}).source, Source::Shared);

    // A second outage is told again.
    ASSERT_TRUE(ht::Server().stop());
    add(1);
    EXPECT_EQ(boxTexts().size(), 3u);
}

TEST_P(Shared, TheSettingNamesAServiceOrAConnectionButNeverAPassword) {
    const std::string config = folder.file("config.xml");
    std::filesystem::copy_file(ETORQ_DATA_DIR "/config.xml", config);
    ConfigStore store(folder.path().string());
    const struct {
        std::string setting;
        std::string shared;
        const char* problem;  // what the refusal says; empty when the setting is used
    } cases[] = {
        {"", "", ""},
        {"  ", "", ""},
        {"plant", "service=plant", ""},
        {" host=db.plant dbname=etorq user=svc ", "host=db.plant dbname=etorq user=svc", ""},
        {"postgresql://svc@db.plant/etorq", "postgresql://svc@db.plant/etorq", ""},
        {"host=db.plant password=s3cret dbname=etorq", "host=db.plant password=s3cret dbname=etorq",
         "it holds a password: put the password in the password file (~/.pgpass) or the "
         "connection in the service file (~/.pg_service.conf) instead"},
        {"postgresql://svc:s3cret@db.plant/etorq", "postgresql://svc:s3cret@db.plant/etorq",
         "it holds a password"},
        {"host='db.plant password=s3cret", "host='db.plant password=s3cret",
         "libpq cannot read it as a connection string"},
    };
    for (const auto& c : cases) {
        store.EcritParametre(kSharedSetting, c.setting);
        ASSERT_EQ(store.LitParametre(kSharedSetting), c.setting);
        const Settings settings = SettingsOf(store, folder.path().string());
        EXPECT_EQ(settings.localPath, localPath());
        EXPECT_EQ(settings.shared, c.shared) << c.setting;
        EXPECT_EQ(settings.sharedProblem.rfind(c.problem, 0), 0u) << settings.sharedProblem;
        EXPECT_EQ(settings.sharedProblem.empty(), std::string(c.problem).empty());
        EXPECT_EQ(settings.sharedProblem.find("s3cret"), std::string::npos);
    }

    // A setting with a password is never used: the events stay here, and the box says why
    // without the password.
    const Settings refused = SettingsOf(store, folder.path().string());
    History history(refused, services.dialogs, [](const std::string& key) { return key; });
    EXPECT_TRUE(history.add(SampleEvent(1, 330127)));
    EXPECT_TRUE(history.add(SampleEvent(2, 330127)));
    EXPECT_EQ(history.list({}).source, Source::ThisComputer);
    EXPECT_EQ(boxTexts(), Texts{"The setting HistoryDatabase of config.xml cannot be used; the "
                                "history stays on this computer: libpq cannot read it as a "
                                "connection string"});

    // A service of the service file reaches the shared history.
    mx::test::WriteBytes(folder.file("pg_service.conf"),
                         ht::Server().serviceSection("plant", schema));
    ::setenv("PGSERVICEFILE", folder.file("pg_service.conf").c_str(), 1);
    store.EcritParametre(kSharedSetting, "plant");
    History plant(SettingsOf(store, folder.path().string()), services.dialogs,
                  [](const std::string& key) { return key; });
    EXPECT_TRUE(plant.add(SampleEvent(3, 330127)));
    ::unsetenv("PGSERVICEFILE");
    EXPECT_EQ(Column(*database(), "SELECT detail FROM events"), Texts{"event 3"});
    EXPECT_EQ(boxTexts().size(), 1u) << boxTexts().back();
}
#else
TEST(LocalStore, ASharedHistoryNamedToAProgramBuiltWithoutPostgresqlIsToldOnce) {
    mx::test::TempFolder folder;
    mx::test::FakeServices services;
    std::filesystem::copy_file(ETORQ_DATA_DIR "/config.xml", folder.file("config.xml"));
    ConfigStore config(folder.path().string());
    config.EcritParametre(kSharedSetting, "plant");
    History store(SettingsOf(config, folder.path().string()), services.dialogs,
                  [](const std::string& key) { return key; });
    EXPECT_TRUE(store.add(SampleEvent(1, 330127)));
    EXPECT_TRUE(store.add(SampleEvent(2, 330127)));
    EXPECT_EQ(store.list({}).events.size(), 2u);
    ASSERT_EQ(services.dialogs.boxes.size(), 1u);
    EXPECT_EQ(services.dialogs.boxes[0].text,
              "The setting HistoryDatabase of config.xml cannot be used; the history stays on "
              "this computer: this program is built without PostgreSQL");
}
#endif
