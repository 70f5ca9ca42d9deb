// Templates and restore --all through the real program against a bench of current actuators:
// what each actuator holds afterwards, by `mx33sim ctl dump`, and what each line says.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "protocol/MemoryMap.h"
#include "sim/FactoryBench.h"
#include "tests/support/ConsoleProgram.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using mx::sim::test::ProgramRun;
using Json = nlohmann::ordered_json;

namespace {

// The bench of five current actuators: the factory bench's (and its legacy actuator and the
// other product, which a batch leaves alone), and four more added to the running simulator.
const std::vector<int32_t> kFive = {33001, 33002, 33003, 33004, 33005};
constexpr int32_t kUnplugged = 33003;

int S16(const sim::StoredDevice& device, int address) {
    return static_cast<int16_t>(device.internal.at(address) | device.internal.at(address + 1) << 8);
}

class ConsoleBatch : public ::testing::Test, public test::ConsoleProgram {
  protected:
    void startFive() {
        start();
        for (int32_t id = 33002; id <= 33005; ++id) {
            ctl({"add", std::to_string(id), std::to_string(id - 33001 + 330127)});
        }
    }
    std::map<int32_t, sim::StoredDevice> dumps(const std::vector<int32_t>& ids) {
        std::map<int32_t, sim::StoredDevice> all;
        for (const int32_t id : ids) {
            all[id] = stored(id);
        }
        return all;
    }
    // The device with the bytes a restore of the three changed settings (and the
    // configuration record it writes) may change put back as they were in `before`.
    static sim::StoredDevice Unchanged(sim::StoredDevice after, const sim::StoredDevice& before) {
        for (const int address :
             {address::kMaxCurrent, address::kDeadBand, address::kHighVoltage}) {
            after.internal.bytes[address] = before.internal.bytes[address];
            after.internal.bytes[address + 1] = before.internal.bytes[address + 1];
        }
        const int record = address::kLastConfiguration - address::kExternalBase;
        for (int k = 0; k < address::kRecordLength; ++k) {
            after.external.bytes[record + k] = before.external.bytes[record + k];
        }
        return after;
    }
    // The lines of a restore --all for each actuator id, from its standard output.
    static std::map<int32_t, std::string> Outcomes(const std::string& out) {
        std::map<int32_t, std::string> lines;
        std::istringstream text(out.substr(out.find("ID         SERIAL NUMBER  OUTCOME\n")));
        std::string line;
        std::getline(text, line);
        while (std::getline(text, line)) {
            lines[std::stoi(line.substr(0, 10))] = line.substr(11);
        }
        return lines;
    }
};

}  // namespace

TEST_F(ConsoleBatch,
       ATemplateGoesIntoEveryActuatorButTheOneUnpluggedHalfWayAndNothingElseIsWritten) {
    startFive();
    const std::string saved = folder.file("line7.mx33");
    const ProgramRun save = run({"save", saved, "--device", "33001", "--template"});
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_NE(save.out.find("saved to " + saved + " as a template (its settings only)"),
              std::string::npos)
        << save.out;
    const std::string file = threeChanged(saved);
    const std::map<int32_t, sim::StoredDevice> before = dumps(kFive);

    // Asked once, with the list; no answer writes nothing.
    const ProgramRun unasked = run({"restore", file, "--all"});
    EXPECT_EQ(unasked.status, 6) << unasked.err;
    EXPECT_NE(unasked.out.find("go into these 5 actuators, each restored in turn:\n"
                               "  ID         SERIAL NUMBER  FIRMWARE\n"
                               "  33001      330127         2.70\n"
                               "  33002      330128         2.70\n"
                               "  33003      330129         2.70\n"
                               "  33004      330130         2.70\n"
                               "  33005      330131         2.70\n"),
              std::string::npos)
        << unasked.out;
    EXPECT_NE(unasked.err.find("into these 5 actuators? [y/N] "), std::string::npos);
    EXPECT_EQ(dumps(kFive), before);
    EXPECT_EQ(run({"restore", file, "--all", "--device", "33002"}).status, 2);

    // Out with the cable of 33003 as the third byte written to it arrives, after the two of its
    // maximum current.
    ctl({"unplug-at-write", std::to_string(kUnplugged), "3"});
    const ProgramRun batch = run({"restore", file, "--all", "--yes"});
    EXPECT_EQ(batch.status, 4) << batch.err;
    const std::map<int32_t, std::string> outcomes = Outcomes(batch.out);
    ASSERT_EQ(outcomes.size(), 5u) << batch.out;
    for (const int32_t id : kFive) {
        if (id == kUnplugged) {
            EXPECT_EQ(outcomes.at(id),
                      "330129         failed at Programmer (deadBand): The actuator stopped "
                      "answering during the restore: Time Out; written: maxCurrent");
        } else {
            EXPECT_EQ(outcomes.at(id),
                      std::to_string(id - 33001 + 330127) + std::string(9, ' ') + "done");
        }
    }

    // Every other actuator holds the template's settings, and nothing else was written: the
    // serial numbers, the counters and the other records are as they were.
    ctl({"plug", std::to_string(kUnplugged)});
    const std::map<int32_t, sim::StoredDevice> after = dumps(kFive);
    for (const int32_t id : kFive) {
        SCOPED_TRACE(id);
        const sim::StoredDevice& now = after.at(id);
        EXPECT_EQ(now.internal.s32(address::kSerialNumber), id - 33001 + 330127);
        const sim::StoredDevice unchanged = Unchanged(now, before.at(id));
        EXPECT_EQ(unchanged.internal, before.at(id).internal);
        EXPECT_EQ(unchanged.external, before.at(id).external);
        // The maximum current went into 33003 before its cable was out, nothing after it.
        const bool whole = id != kUnplugged;
        EXPECT_EQ(S16(now, address::kMaxCurrent), 159);  // 300 mA
        EXPECT_EQ(S16(now, address::kDeadBand), whole ? 150 : 120);
        EXPECT_EQ(S16(now, address::kHighVoltage), (whole ? 28 : 30) * 910);
        if (!whole) {
            continue;
        }
        EXPECT_EQ(run({"compare", file, "--device", std::to_string(id)}).status, 0);
    }
    // The legacy actuator and the other product were left alone.
    EXPECT_EQ(batch.out.find("32907"), std::string::npos) << batch.out;

    // Each restore is an event of its own; the failed one names its step.
    const Json events = Json::parse(run({"history", "--json"}).out);
    std::map<int32_t, std::string> restores;
    for (const Json& event : events) {
        if (event["operation"] == "restore") {
            restores[event["actuator"].get<int32_t>()] = event["outcome"].get<std::string>();
        }
    }
    EXPECT_EQ(restores, (std::map<int32_t, std::string>{{33001, "done"},
                                                        {33002, "done"},
                                                        {33003, "failed"},
                                                        {33004, "done"},
                                                        {33005, "done"}}));

    // Once more: the one that failed is written, the others held the settings already.
    const ProgramRun again = run({"restore", file, "--all", "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    const std::map<int32_t, std::string> second = Outcomes(again.out);
    EXPECT_EQ(second.at(kUnplugged), "330129         done");
    EXPECT_EQ(second.at(33005), "330131         already equal");
}

TEST_F(ConsoleBatch, ATemplateRestoresOnAnotherActuatorAsTheWholeFileDoesWithoutItsIdentity) {
    startFive();
    // The settings of 33001 changed, then saved whole and as a template.
    const std::string whole = folder.file("whole.mx33");
    ASSERT_EQ(run({"save", whole, "--device", "33001"}).status, 0);
    const std::string changed = threeChanged(whole);
    ASSERT_EQ(run({"restore", changed, "--device", "33001", "--yes"}).status, 0);
    const std::string kept = folder.file("kept.mx33");
    ASSERT_EQ(run({"save", whole, "--device", "33001"}).status, 0);
    ASSERT_EQ(run({"save", kept, "--device", "33001", "--template"}).status, 0);
    const Json json = Json::parse(test::ReadBytes(kept));
    EXPECT_EQ(json["kind"], "template");
    EXPECT_FALSE(json.contains("identity"));

    // The whole file asks whether it may go into another actuator; the template does not.
    const ProgramRun wholeAsked = run({"restore", whole, "--device", "33002"});
    EXPECT_EQ(wholeAsked.status, 6);
    EXPECT_NE(wholeAsked.err.find("The file was saved from serial number 330127"),
              std::string::npos);
    const ProgramRun keptAsked = run({"restore", kept, "--device", "33003"});
    EXPECT_EQ(keptAsked.status, 6);
    EXPECT_EQ(keptAsked.err.find("saved from"), std::string::npos) << keptAsked.err;
    EXPECT_NE(keptAsked.err.find("Write these 3 values into actuator 33003? [y/N] "),
              std::string::npos)
        << keptAsked.err;

    const ProgramRun byWhole = run({"restore", whole, "--device", "33002", "--yes"});
    const ProgramRun byTemplate = run({"restore", kept, "--device", "33003", "--yes"});
    EXPECT_EQ(byWhole.status, 0) << byWhole.err;
    EXPECT_EQ(byTemplate.status, 0) << byTemplate.err;
    for (const auto& [run, id] : {std::pair{&byWhole, "33002"}, std::pair{&byTemplate, "33003"}}) {
        EXPECT_NE(run->out.find(std::string("Written into actuator ") + id +
                                ": maxCurrent, deadBand, highVoltageThreshold\n"),
                  std::string::npos)
            << run->out;
    }
    // Both hold the same bytes but their serial numbers and the time of their record.
    sim::StoredDevice one = stored(33002);
    sim::StoredDevice other = stored(33003);
    EXPECT_EQ(other.internal.s32(address::kSerialNumber), 330129);
    for (int k = 0; k < 4; ++k) {
        one.internal.bytes[address::kSerialNumber + k] = 0;
        other.internal.bytes[address::kSerialNumber + k] = 0;
        const int date = address::kLastConfiguration - address::kExternalBase + k;
        one.external.bytes[date] = 0;
        other.external.bytes[date] = 0;
    }
    EXPECT_EQ(one.internal, other.internal);
    EXPECT_EQ(one.external, other.external);

    // Compared with any actuator, a template shows no identity and counts the settings only.
    const ProgramRun compare = run({"compare", kept, "--device", "33004"});
    EXPECT_EQ(compare.status, 1);
    EXPECT_NE(compare.out.find("3 settings differ between"), std::string::npos) << compare.out;
    EXPECT_EQ(run({"compare", kept, "--device", "33003"}).status, 0);

    // A template of another product goes into none.
    const std::string ofOther = edited(kept, "other.mx33", [](Json& j) {
        j["product"] = {{"productCode", 19}, {"product", "e-Rec 33"}};
    });
    const sim::StoredDevice before = stored(33004);
    const ProgramRun refused = run({"restore", ofOther, "--all", "--yes"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.err.find("The file is of another product"), std::string::npos) << refused.err;
    EXPECT_EQ(stored(33004).internal, before.internal);
}
