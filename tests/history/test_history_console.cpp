// Every console command that reads or writes an actuator adds its event, with the outcome it
// had: the real program against an mx33sim of each test's own, its history in its own folder
// and, for the shared cases, in a PostgreSQL server the test program starts.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "store/ConfigStore.h"
#include "tests/history/HistoryFixture.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/ConsoleProgram.h"

using namespace mx;
using namespace mx::history;
namespace ht = mx::history::test;
using mx::sim::test::ProgramRun;
using mx::sim::test::RunProgram;
using Json = nlohmann::ordered_json;

namespace {

const std::string kActuator = std::to_string(sim::kCurrentMx33Id);

using Texts = std::vector<std::string>;

// The program in a folder of its own, its history there and, for the shared cases, in the case's
// schema of the server.
class ConsoleHistory : public ht::HistoryFixture {
  protected:
    void SetUp() override {
        HistoryFixture::SetUp();
        ConfigStore(dataFolder()).EcritParametre(kSharedSetting, sharedConnection());
        program.start();
    }
    std::string dataFolder() const override { return program.folder.path().string(); }

    ProgramRun run(const std::vector<std::string>& arguments) { return program.run(arguments); }

    // The history's events, newest first, as the program's own history reads them.
    std::vector<Event> events() {
        History reader = history();
        const Listing listing = reader.list({});
        EXPECT_EQ(listing.source, shared() ? Source::Shared : Source::ThisComputer);
        return listing.events;
    }
    std::optional<Event> event(const std::string& id) { return history().get(id); }

    // The kind and outcome of each event, "restore: failed at write (deadBand)".
    static Texts Outcomes(const std::vector<Event>& events) {
        Texts texts;
        for (const Event& event : events) {
            std::string text =
                std::string(TextOf(event.operation)) + ": " + std::string(TextOf(event.outcome));
            texts.push_back(event.step.empty() ? text : text + " at " + event.step);
        }
        return texts;
    }
    static Texts Details(const std::vector<Event>& events) {
        Texts texts;
        for (const Event& event : events) {
            texts.push_back(event.detail);
        }
        return texts;
    }

    mx::test::ConsoleProgram program;
};

INSTANTIATE_TEST_SUITE_P(On, ConsoleHistory, ::testing::ValuesIn(ht::Backends()), ht::BackendName);

}  // namespace

TEST_P(ConsoleHistory, ReadSaveCompareAndReportEachAddAnEventWithWhatWasRead) {
    EXPECT_EQ(run({"read"}).status, 0);
    const std::string file = program.saved();
    EXPECT_EQ(run({"compare", file}).status, 0);
    const ProgramRun report = run({"report", "1234"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(run({"compare", file, file}).status, 0);  // two files: no actuator, no event

    const std::vector<Event> events = this->events();
    EXPECT_EQ(Outcomes(events),
              (Texts{"full read: done", "full read: done", "full read: done", "full read: done"}));
    EXPECT_EQ(Details(events),
              (Texts{"order 1234: report added to " + program.folder.file("1234.log"),
                     "compared with " + file + ": 0 settings differ", "saved to " + file, ""}));
    const Json saved = Json::parse(mx::test::ReadBytes(file));
    for (const Event& event : events) {
        EXPECT_EQ(event.actuator, sim::kCurrentMx33Id);
        EXPECT_EQ(event.serialNumber, 330127);
        EXPECT_EQ(event.productCode, 23);
        EXPECT_EQ(event.product, "MXA-MXB");
        EXPECT_EQ(event.firmware, "2.70");
        EXPECT_EQ(event.computer, saved["computer"]);
        EXPECT_EQ(event.user, saved["user"]);
        EXPECT_TRUE(event.hasConfiguration);
    }
    // The save's event holds the very document the file holds.
    const std::optional<Event> save = event(events[2].id);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->configuration, mx::test::ReadBytes(file));

    // The history command: a table, JSON, CSV, and the events of one serial number.
    const ProgramRun table = run({"history"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5) << table.out;
    EXPECT_EQ(table.out.rfind("TIME                COMPUTER     USER       ACTUATOR SERIAL   "
                              "FIRMWARE OPERATION           OUTCOME                  DETAIL\n",
                              0),
              0u)
        << table.out;
    EXPECT_NE(table.out.find(" 33001    330127   2.70     full read           done         "
                             "            order 1234: report added to "),
              std::string::npos)
        << table.out;
    const ProgramRun json = run({"history", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const Json listed = Json::parse(json.out);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2]["id"], events[2].id);
    EXPECT_EQ(listed[2]["detail"], "saved to " + file);
    EXPECT_EQ(listed[2]["serialNumber"], 330127);
    EXPECT_EQ(listed[2]["configuration"], true);
    EXPECT_EQ(listed[2]["step"], "");

    const ProgramRun csv = run({"history", "--csv", program.folder.file("history.csv")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "4 events written to " + program.folder.file("history.csv") + "\n");
    const std::string rows = mx::test::ReadBytes(program.folder.file("history.csv"));
    EXPECT_EQ(rows.rfind("id,time,computer,user,actuator,serialNumber,productCode,product,"
                         "firmware,operation,outcome,step,detail,configuration\r\n",
                         0),
              0u);
    EXPECT_NE(rows.find("," + kActuator + ",330127,23,MXA-MXB,2.70,full read,done,,saved to " +
                        file + ",yes\r\n"),
              std::string::npos)
        << rows;

    EXPECT_EQ(Json::parse(run({"history", "--serial", "330127", "--json"}).out).size(), 4u);
    EXPECT_EQ(run({"history", "--serial", "330128", "--json"}).out, "[]\n");
    const ProgramRun both = run({"history", "--json", "--csv", program.folder.file("x.csv")});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "eTorqMX33: history takes --json or --csv FILE, not both\n");
}

TEST_P(ConsoleHistory, ARestoreAddsItsEventDoneRefusedOrCancelled) {
    const std::string file = program.saved();
    const std::string changed = program.threeChanged(file);
    EXPECT_EQ(run({"restore", changed}).status, 6);  // standard input at its end: not confirmed
    EXPECT_EQ(run({"restore", file, "--yes"}).status, 0);
    const std::string limits = program.edited(
        file, "limits.mx33", [](Json& json) { json["values"]["deadBand"]["value"] = 500; });
    EXPECT_EQ(run({"restore", limits, "--yes"}).status, 5);
    // A file that cannot be read is refused before an actuator is chosen: no event.
    EXPECT_EQ(run({"restore", program.folder.file("missing.mx33"), "--yes"}).status, 5);

    const std::vector<Event> events = this->events();
    EXPECT_EQ(Outcomes(events),
              (Texts{"restore: failed at check the file", "restore: done",
                     "restore: cancelled at confirm the writes", "full read: done"}));
    EXPECT_EQ(Details(events),
              (Texts{limits + ": A value to be written is outside its entry limits: deadBand = 500 "
                              "tops (80 to 455); nothing was written",
                     file + ": nothing to write", "nothing was written", "saved to " + file}));
    // A restore keeps the document it would write.
    const std::optional<Event> cancelled = event(events[2].id);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(Json::parse(cancelled->configuration)["values"]["maxCurrent"]["value"], 300);
    EXPECT_EQ(cancelled->serialNumber, 330127);
}

TEST_P(ConsoleHistory, AnActuatorUnpluggedHalfWayLeavesAFailedEvent) {
    const std::string file = program.saved();
    const ProgramRun restore = run({"restore", program.threeChanged(file), "--yes"});
    ASSERT_EQ(restore.status, 0) << restore.err;

    // Out with the cable once byte 23 goes back, after the maximum current.
    program.ctl({"delay", "20"});
    std::string told;
    EXPECT_EQ(program.unpluggedAt({"restore", file, "--yes"}, "FF 17", told), 4);
    EXPECT_EQ(told,
              "eTorqMX33: The actuator stopped answering during the restore: Time Out. Written: "
              "maxCurrent. Not written: deadBand, highVoltageThreshold.\n");
    program.ctl({"delay", "0"});
    program.ctl({"plug", kActuator});
    // Out once the read has the serial number.
    told.clear();
    EXPECT_EQ(program.unpluggedAt({"read"}, "FE 43", told), 4);

    const std::vector<Event> events = this->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(Outcomes({events[1], events[2], events[3]}),
              (Texts{"restore: failed at write (deadBand)", "restore: done", "full read: done"}));
    EXPECT_EQ(events[1].detail,
              "The actuator stopped answering during the restore: Time Out. Written: maxCurrent. "
              "Not written: deadBand, highVoltageThreshold.");
    EXPECT_EQ(events[2].detail, program.folder.file("changed.mx33") +
                                    ": written maxCurrent, deadBand, highVoltageThreshold, read "
                                    "back the same");

    // The read that stopped keeps what it read.
    const Event& read = events[0];
    EXPECT_EQ(read.operation, Operation::FullRead);
    EXPECT_EQ(read.outcome, history::Outcome::Failed);
    EXPECT_EQ(read.step.rfind("read (", 0), 0u) << read.step;
    EXPECT_EQ(read.detail.rfind("the read of actuator 33001 stopped at ", 0), 0u) << read.detail;
    EXPECT_NE(told.find("eTorqMX33: " + read.detail + "\n"), std::string::npos) << told;
    EXPECT_EQ(read.serialNumber, 330127);
    const std::optional<Event> document = event(read.id);
    ASSERT_TRUE(document);
    EXPECT_EQ(Json::parse(document->configuration)["identity"]["serialNumber"], 330127);
}

TEST_P(ConsoleHistory, AHistoryThatCannotBeWrittenIsToldAndTheOperationGoesOn) {
    if (!shared()) {
        const std::string garbage(4096, 'x');
        mx::test::WriteBytes(localPath(), garbage);
        const ProgramRun read = run({"read"});
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.err,
                  "eTorqMX33: The history database is damaged and is left as it is; "
                  "the event was not recorded: " +
                      localPath() + ": file is not a database\n");
        const ProgramRun history = run({"history"});
        EXPECT_EQ(history.status, 5);
        EXPECT_EQ(history.err,
                  "eTorqMX33: The history database is damaged and is left as it "
                  "is; no event can be listed: " +
                      localPath() +
                      ": file is not a database\neTorqMX33: the history cannot be "
                      "read\n");
        EXPECT_EQ(mx::test::ReadBytes(localPath()), garbage);
        return;
    }
#ifdef ETORQ_HAS_POSTGRESQL
    // The server is down for the read: its event waits on this computer.
    const ht::RunningAtTheEnd running;
    ASSERT_TRUE(ht::Server().stop());
    const ProgramRun read = run({"read"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.err.rfind("eTorqMX33: The shared history database cannot be reached; the "
                             "events are kept on this computer and sent when it is back: ",
                             0),
              0u)
        << read.err;
    EXPECT_EQ(std::count(read.err.begin(), read.err.end(), '\n'), 1);
    const ProgramRun here = run({"history", "--json"});
    EXPECT_EQ(here.status, 7);
    EXPECT_EQ(Json::parse(here.out).size(), 1u);
    EXPECT_NE(here.err.find("the events listed are this computer's"), std::string::npos);
    ASSERT_TRUE(ht::Server().start());
    const ProgramRun back = run({"history", "--json"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Json::parse(back.out)[0]["id"], Json::parse(here.out)[0]["id"]);
    EXPECT_EQ(Outcomes(events()), Texts{"full read: done"});
#endif
}
