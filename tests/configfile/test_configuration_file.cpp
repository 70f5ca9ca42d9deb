// The saved configuration file: what it holds, that it reads back exactly, which files it
// refuses and why, and that a save replaces a file whole or not at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "configfile/ConfigurationFile.h"
#include "configfile/ConfigurationJson.h"
#include "device/UnitPairs.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "tests/configfile/ConfigFixture.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using namespace mx::configfile;
using param::Id;
using Json = nlohmann::ordered_json;

namespace {

struct FileTest : test::ConfigFixture {};

Json Parsed(const Configuration& configuration) {
    return Json::parse(ToJson(configuration));
}

void ExpectSame(const Configuration& a, const Configuration& b) {
    EXPECT_EQ(a.saved, b.saved);
    EXPECT_EQ(a.computer, b.computer);
    EXPECT_EQ(a.user, b.user);
    for (const param::Parameter& row : param::kTable) {
        EXPECT_EQ(a[row.id], b[row.id]) << row.key;
    }
    EXPECT_EQ(a.memory, b.memory);
}

}  // namespace

TEST_F(FileTest, TheFileHoldsTheIdentityEveryValueInItsUnitAndBothMemoriesAsRead) {
    const Json json = Parsed(read());
    EXPECT_EQ(json["format"], kFormatName);
    EXPECT_EQ(json["formatVersion"], 1);
    EXPECT_EQ(json["saved"], "2024-05-17 14:30:05");
    EXPECT_EQ(json["computer"], "WS12");
    EXPECT_EQ(json["user"], "tech");
    EXPECT_EQ(json["identity"], Json::parse(R"({"productCode": 23, "product": "MXA-MXB",
        "firmwareVersion": "2.70", "serialNumber": 330127, "bootloaderVersion": "204"})"));
    const Json& values = json["values"];
    EXPECT_EQ(values.size(), param::kTable.size());
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"maxCurrent", R"({"value": 200, "unit": "mA"})"},
        {"deadBand", R"({"value": 120, "unit": "tops"})"},
        {"highVoltageThreshold", R"({"value": 30, "unit": "V"})"},
        {"highVoltageDelay", R"({"value": 5, "unit": "s"})"},
        {"unitPair", R"({"value": 1, "unit": ""})"},
        {"lowValueRight", R"({"value": 1.38, "unit": "bar"})"},
        {"highValueRight", R"({"value": 13.79, "unit": "bar"})"},
        {"highValueLeft", R"({"value": 200, "unit": "PSI"})"},
        {"travel", R"({"value": 10, "unit": "turns"})"},
        {"serialNumber", R"({"value": 330127, "unit": ""})"},
        // Dates as the window shows them.
        {"modificationDate", R"({"value": "2024-06-03 09:30:00"})"},
        {"lastCalibration",
         R"({"value": {"date": "2024-06-03 09:30:00", "who": "KORVEL-LINE3_production"}})"},
        {"lastOverride", R"({"value": "none"})"},
        {"setAt46", R"({"value": null, "outcome": "not read"})"},  // a read never asks for it
        {"powerOnResets", R"({"value": 42, "unit": ""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values[c.key], Json::parse(c.expected)) << c.key;
    }
    // Sixteen bytes a line; what the read never asked for is marked.
    const Json& internal = json["memories"]["internal"];
    ASSERT_EQ(internal.size(), 16u);
    EXPECT_EQ(internal[0], "000: 78 00 A4 6A 00 00 48 D5 00 00 -- -- -- -- -- --");
    EXPECT_EQ(internal[2], "032: 17 02 00 46 F3 05 00 00 64 47 00 00 -- -- -- --");
    EXPECT_EQ(json["memories"]["external"][15],
              "752: -- -- -- -- -- -- -- -- -- -- -- -- -- -- 04 02");
}

TEST_F(FileTest, AFileReadsBackAsTheConfigurationSavedWithTheValuesThatWereNotRead) {
    // The high byte of the maximum current never comes.
    access.deafTo = [](const ByteArray& frame) {
        return frame[0] == CmdLitEEprom && frame[1] == address::kMaxCurrent + 1;
    };
    const Configuration saved = read(false);
    ASSERT_EQ(saved[Id::MaxCurrent].outcome, Outcome::TimeOut);
    EXPECT_EQ(saved[Id::ActionTime].outcome, Outcome::NotRead);  // the read stops there
    EXPECT_EQ(Parsed(saved)["values"]["maxCurrent"],
              Json::parse(R"({"value": null, "unit": "mA", "outcome": "time-out"})"));
    EXPECT_EQ(Parsed(saved)["memories"]["internal"][3].get<std::string>().substr(0, 11),
              "048: 6A -- ");

    const Loaded loaded = FromJson(ToJson(saved));
    ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
    ExpectSame(*loaded.configuration, saved);
}

TEST(FileValues, EveryStoredNumberComesBackFromTheValueTheFileWrites) {
    for (const Id id : {Id::MaxCurrent, Id::HighVoltage, Id::HighVoltageDelay, Id::DeadBand}) {
        for (int64_t stored = -32768; stored <= 32767; stored += 7) {
            const double value = ValueOfStored(id, stored, -1);
            ASSERT_EQ(StoredOfValue(id, value, -1), stored) << param::Of(id).key << " " << stored;
        }
    }
    for (int unit = 0; unit < 5; ++unit) {
        for (const Id id : {Id::LowValueRight, Id::HighValueLeft}) {
            for (int64_t stored = -32768; stored <= 32767; stored += 13) {
                const double value = ValueOfStored(id, stored, unit);
                ASSERT_EQ(StoredOfValue(id, value, unit), stored) << unit << " " << stored;
            }
        }
    }
    // ... and with no more decimals than it needs.
    EXPECT_EQ(ValueOfStored(Id::HighVoltage, 22000, -1), 24.176);
    EXPECT_EQ(ValueOfStored(Id::HighVoltage, 22295, -1), 24.5);
    EXPECT_EQ(ValueOfStored(Id::MaxCurrent, 11, -1), 21);
}

TEST_F(FileTest, RangesOfEveryLayoutAreSavedAtTheScaleTheProgramWrites) {
    struct Case {
        int mark;
        int code;
        int16_t low, high;          // internal 72 and 74
        int16_t lowLeft, highLeft;  // internal 77 and 79
        const char* pair;
        const char* values;  // low right, high right, low left, high left
    };
    const Case cases[] = {
        {214, 1, 138, 1379, 200, 2000, "PSI-bar", "1.38 13.79 20 200"},
        {212, 1, 13, 137, 200, 2000, "PSI-bar", "1.3 13.7 20 200"},  // tenths everywhere
        {213, 3, 5, 40, 16, 131, "Feet-Meter", "5 40 16 131"},       // never divided
        {213, 0, 150, 1230, 2300, 19500, "GPM-L/s", "1.5 12.3 23 195"},
        // The first layout holds one column where the right one lies now; GPM-L/s and PSI-bar
        // trade places, and the other column is converted as the window shows it.
        {200, 2, 100, 500, 0, 0, "GPM-L/s", "0.6 3.2 10 50"},
        {200, 0, 10, 138, 0, 0, "PSI-bar", "1 13.8 14.5 200.2"},
        {200, 4, 100, 500, 0, 0, "%-%", "-- -- -- --"},  // no column in this layout
    };
    for (const Case& c : cases) {
        sim::Eeprom& memory = actuator().internal;
        memory.set(address::kRangeLayoutMark, static_cast<uint8_t>(c.mark));
        memory.set(address::kUnitIndex, static_cast<uint8_t>(c.code));
        memory.setS16(address::kLowValueRight, c.low);
        memory.setS16(address::kHighValueRight, c.high);
        memory.setS16(address::kLowValueLeft, c.lowLeft);
        memory.setS16(address::kHighValueLeft, c.highLeft);
        const Configuration configuration = read();
        EXPECT_EQ(ValueText(configuration, Id::UnitPair), c.pair) << c.mark << " " << c.code;
        std::string values;
        for (const Id id :
             {Id::LowValueRight, Id::HighValueRight, Id::LowValueLeft, Id::HighValueLeft}) {
            values += (values.empty() ? "" : " ") + ValueText(configuration, id);
        }
        EXPECT_EQ(values, c.values) << c.mark << " " << c.code;
        EXPECT_EQ(configuration[Id::DeadBand].known(), c.mark >= kFirstLayoutEnd);
        // Whatever the layout, the file gives the same configuration back.
        const Loaded loaded = FromJson(ToJson(configuration));
        ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
        ExpectSame(*loaded.configuration, configuration);
    }
}

TEST_F(FileTest, FilesThatAreNotWholeConfigurationsOfOursAreRefusedWithTheirReason) {
    const std::string saved = ToJson(read());
    using Edit = std::function<void(Json&)>;
    const auto edited = [&](const Edit& edit) {
        Json json = Json::parse(saved);
        edit(json);
        return json.dump(2);
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
        const char* detail;  // a part of it
    } cases[] = {
        {"not JSON", "Serial 330127, max current 200 mA\n",
         "The file is not an e-Torq MX33 configuration", "not JSON"},
        {"empty", "", "The file is empty", ""},
        {"truncated", saved.substr(0, saved.size() / 2), "The file is cut short", "ends at byte"},
        {"another JSON file", R"({"name": "pump 4", "version": 1})",
         "The file is not an e-Torq MX33 configuration", ""},
        {"a JSON list", "[1, 2, 3]", "The file is not an e-Torq MX33 configuration", ""},
        {"newer format", edited([](Json& j) { j["formatVersion"] = 3; }),
         "The file was saved by a newer version of the program",
         "format version 3, this program reads up to 2"},
        {"no version", edited([](Json& j) { j.erase("formatVersion"); }), "The file is damaged",
         "formatVersion: missing"},
        {"a value missing", edited([](Json& j) { j["values"].erase("deadBand"); }),
         "The file is damaged", "values.deadBand: missing"},
        {"a value unknown", edited([](Json& j) {
             j["values"]["torque"] = {{"value", 1}};
         }),
         "The file is damaged", "values.torque: {\"value\":1} is not a value of this program"},
        {"another unit", edited([](Json& j) { j["values"]["maxCurrent"]["unit"] = "A"; }),
         "The file is damaged", "values.maxCurrent: unit \"A\", expected \"mA\""},
        {"a range in other units", edited([](Json& j) { j["values"]["unitPair"]["value"] = 3; }),
         "The file is damaged", "values.lowValueRight: unit \"bar\", expected \"Meter\""},
        {"a text for a number", edited([](Json& j) { j["values"]["deadBand"]["value"] = "120"; }),
         "The file is damaged", "values.deadBand.value: \"120\" is not a number"},
        {"limits that are no text",
         edited([](Json& j) { j["values"]["deadBand"]["outsideEntryLimits"] = 80; }),
         "The file is damaged", "values.deadBand.outsideEntryLimits: 80 is not a text"},
        {"a fraction of a top", edited([](Json& j) { j["values"]["deadBand"]["value"] = 120.5; }),
         "The file is damaged", "not a whole number"},
        {"a value too large for its bytes",
         edited([](Json& j) { j["values"]["deadBand"]["value"] = 99999; }),
         "A value of the file does not fit the actuator's memory", "deadBand = 99999 tops"},
        {"a damaged memory line",
         edited([](Json& j) { j["memories"]["internal"][3] = "048: 6A 00 zz"; }),
         "The file is damaged", "memories.internal line 4"},
        {"an identity that its values deny",
         edited([](Json& j) { j["identity"]["serialNumber"] = 330128; }), "The file is damaged",
         "identity.serialNumber"},
        {"a date that does not exist", edited([](Json& j) { j["saved"] = "2024-02-30 10:00:00"; }),
         "The file is damaged", "saved"},
    };
    for (const auto& c : cases) {
        const Loaded loaded = FromJson(c.text);
        EXPECT_FALSE(loaded.configuration) << c.name;
        EXPECT_EQ(loaded.problem.message, c.message) << c.name << ": " << loaded.problem.text();
        EXPECT_NE(loaded.problem.detail.find(c.detail), std::string::npos)
            << c.name << ": " << loaded.problem.text();
    }
}

TEST_F(FileTest, HostileTextIsRefusedNamingTheMemberAndTheValue) {
    const std::string saved = ToJson(read());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = saved;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const auto edited = [&](const std::function<void(Json&)>& edit) {
        Json json = Json::parse(saved);
        edit(json);
        return json.dump(2);
    };
    const std::string deadBand = "\"deadBand\": {\"value\":120,\"unit\":\"tops\"}";
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const struct {
        const char* name;
        std::string text;
        const char* message;
        std::string detail;
    } cases[] = {
        {"a number beyond a double", replaced("\"value\":120", "\"value\":1e400"),
         "The file is damaged", "values.deadBand.value: the number \"1e400\" is out of range"},
        {"a negative one", replaced("\"value\":120", "\"value\":-1e400"), "The file is damaged",
         "values.deadBand.value: the number \"-1e400\" is out of range"},
        {"deep nesting", replaced("\"value\":120", "\"value\":" + deep), "The file is damaged",
         "values.deadBand.value[0]: nested deeper than a configuration can be"},
        {"a member twice", replaced("\"value\":120,", "\"value\":120,\"value\":200,"),
         "The file is damaged", "values.deadBand.value: given twice"},
        {"a value twice",
         replaced(deadBand, deadBand + ",\n    \"deadBand\": {\"value\":200,\"unit\":\"tops\"}"),
         "The file is damaged", "values.deadBand: given twice"},
        {"a NUL after the document", saved + std::string(1, '\0') + "rest", "The file is damaged",
         "bytes after the end of the document, from byte " + std::to_string(saved.size() + 1)},
        {"bytes after the document", saved + "}", "The file is damaged",
         "byte " + std::to_string(saved.size() + 1) + " cannot be read"},
        {"an outcome beside a value",
         replaced("\"unit\":\"tops\"", "\"unit\":\"tops\",\"outcome\":\"maybe\""),
         "The file is damaged", "values.deadBand.outcome: \"maybe\" beside a value that was read"},
        {"a known outcome beside a value",
         replaced("\"unit\":\"tops\"", "\"unit\":\"tops\",\"outcome\":\"time-out\""),
         "The file is damaged",
         "values.deadBand.outcome: \"time-out\" beside a value that was read"},
        {"a record given as a number",
         edited([](Json& j) { j["values"]["lastCalibration"]["value"] = 5; }),
         "The file is damaged", "values.lastCalibration.value: 5 is neither \"none\" nor a record"},
        {"a value far too large", replaced("\"value\":120", "\"value\":1e300"),
         "A value of the file does not fit the actuator's memory", "deadBand = 1e+300 tops"},
        {"a whole number beyond 64 bits",
         replaced("\"value\":120", "\"value\":100000000000000000000000000000"),
         "A value of the file does not fit the actuator's memory", "deadBand = 1e+29 tops"},
        {"cut in a value", saved.substr(0, saved.find("\"value\":120") + 9),
         "The file is cut short", ", in values.deadBand"},
    };
    for (const auto& c : cases) {
        const Loaded loaded = FromJson(c.text);
        EXPECT_FALSE(loaded.configuration) << c.name;
        EXPECT_EQ(loaded.problem.message, c.message) << c.name << ": " << loaded.problem.text();
        EXPECT_NE(loaded.problem.detail.find(c.detail), std::string::npos)
            << c.name << ": " << loaded.problem.text();
    }
}

TEST_F(FileTest, ASaveReplacesTheFileWholeOrLeavesItAsItWas) {
    test::TempFolder folder;
    const std::string path = folder.file("pump4.mx33");
    Configuration first = read();
    ASSERT_FALSE(SaveConfiguration(path, first));
    first.user = "second";
    ASSERT_FALSE(SaveConfiguration(path, first));
    const Loaded loaded = LoadConfiguration(path);
    ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
    EXPECT_EQ(loaded.configuration->user, "second");

    // A save that cannot end leaves what was there, and nothing beside it.
    const std::string taken = folder.file("taken.mx33");
    std::filesystem::create_directory(taken);
    const auto refused = SaveConfiguration(taken, first);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "The configuration file cannot be written");
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_TRUE(SaveConfiguration(folder.file("no/such/folder.mx33"), first));

    const struct {
        std::string path;
        const char* message;
    } unreadable[] = {
        {folder.file("missing.mx33"), "The configuration file cannot be read"},
        {taken, "The configuration file cannot be read"},
        {folder.file("large.mx33"), "The file is not an e-Torq MX33 configuration"},
    };
    test::WriteBytes(folder.file("large.mx33"), std::string(kLargestFile + 1, ' '));
    for (const auto& c : unreadable) {
        const Loaded load = LoadConfiguration(c.path);
        EXPECT_FALSE(load.configuration) << c.path;
        EXPECT_EQ(load.problem.message, c.message) << load.problem.text();
    }
}
