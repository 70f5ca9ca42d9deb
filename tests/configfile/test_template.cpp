// Templates: the settings of a configuration alone, saved and read back, and written into any
// actuator of the product without its identity.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>

#include "configfile/ConfigurationJson.h"
#include "configfile/Edit.h"
#include "configfile/Template.h"
#include "tests/configfile/ConfigFixture.h"

using namespace mx;
using namespace mx::configfile;
using param::Id;
using Json = nlohmann::ordered_json;

namespace {

// Takes a Configuration read from the simulated actuator through the template, JSON and editing
// functions and checks what comes out at each stage. TemplateOf cuts a reading down to its
// settings and product, ToJson writes it, and FromJson either gives it back or refuses it with a
// problem. Typed values pass through CheckEntry, which judges them, before TakeEntry stores them.
// The values expected here, such as serial number 330127, come from the fixture's simulated
// actuator.
struct TemplateTest : test::ConfigFixture {};

}  // namespace

TEST_F(TemplateTest, ATemplateHoldsTheSettingsAndTheProductOnlyAndReadsBackExactly) {
    const Configuration whole = read();
    const Configuration kept = TemplateOf(whole);
    const Json json = Json::parse(ToJson(kept));
    EXPECT_EQ(json["formatVersion"], 2);
    EXPECT_EQ(json["kind"], "template");
    // ordered_json keeps the order of keys and compares it too, so productCode has to come before
    // product in the file.
    EXPECT_EQ(json["product"], Json::parse(R"({"productCode": 23, "product": "MXA-MXB"})"));
    EXPECT_FALSE(json.contains("identity"));
    EXPECT_FALSE(json.contains("memories"));
    ASSERT_EQ(json["values"].size(), kSettings.size());
    EXPECT_EQ(json["values"]["maxCurrent"], Json::parse(R"({"value": 200, "unit": "mA"})"));
    EXPECT_FALSE(json["values"].contains("serialNumber"));
    EXPECT_FALSE(json["values"].contains("highPoint"));  // the travel is the valve's own

    const Loaded loaded = FromJson(ToJson(kept));
    ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
    const Configuration& back = *loaded.configuration;
    EXPECT_TRUE(IsTemplate(back));
    EXPECT_EQ(back.saved, whole.saved);
    EXPECT_EQ(back.user, "tech");
    // Goes through the whole parameter table, so a parameter that leaks into the template fails
    // under its own key. The product code is kept although it is not counted as a setting here,
    // and every other row must equal an empty SavedValue.
    for (const param::Parameter& row : param::kTable) {
        const bool kept = IsSetting(row.id) || row.id == Id::ProductCode;
        EXPECT_EQ(back[row.id], kept ? whole[row.id] : SavedValue{}) << row.key;
    }
    for (const auto& byte : back.memory) {
        EXPECT_FALSE(byte);
    }
    // A whole configuration keeps the layout every earlier version reads.
    const Json full = Json::parse(ToJson(whole));
    // Version 1 applies to a whole configuration that was not edited; the edited one further down
    // is written as version 2.
    EXPECT_EQ(full["formatVersion"], 1);
    EXPECT_FALSE(full.contains("kind"));
}

TEST_F(TemplateTest, FilesOfEitherVersionAreReadByWhatTheySayTheyHold) {
    const std::string templateText = ToJson(TemplateOf(read()));
    const std::string wholeText = ToJson(read());
    // Parses a fresh copy on each call, so the damage done for one case does not carry over into
    // the next.
    const auto edited = [](const std::string& text, const std::function<void(Json&)>& edit) {
        Json json = Json::parse(text);
        edit(json);
        return json.dump(2);
    };
    // A whole configuration in the layout of version 2, which says so.
    const Loaded two = FromJson(edited(wholeText, [](Json& j) {
        j["formatVersion"] = 2;
        j["kind"] = "configuration";
    }));
    ASSERT_TRUE(two.configuration) << two.problem.text();
    EXPECT_FALSE(IsTemplate(*two.configuration));
    EXPECT_EQ(SerialNumber(*two.configuration), 330127);

    const struct {
        const char* name;
        std::string text;
        // A fragment searched for in the problem's detail, so the text around it may change
        // without breaking the case.
        const char* detail;
    } refused[] = {
        {"a template without its kind", edited(templateText, [](Json& j) { j.erase("kind"); }),
         "kind: missing"},
        {"an unknown kind", edited(templateText, [](Json& j) { j["kind"] = "partial"; }),
         "kind: \"partial\" is neither"},
        {"a template of version 1", edited(templateText, [](Json& j) { j["formatVersion"] = 1; }),
         "kind: \"template\" is not part of a configuration"},
        {"a kind in version 1", edited(wholeText, [](Json& j) { j["kind"] = "configuration"; }),
         "kind: \"configuration\" is not part of a configuration"},
        {"version 2 without its kind", edited(wholeText, [](Json& j) { j["formatVersion"] = 2; }),
         "kind: missing"},
        {"a template with a serial number",
         edited(templateText,
                [](Json& j) {
                    j["values"]["serialNumber"] = {{"value", 330127}, {"unit", ""}};
                }),
         "values.serialNumber: {\"value\":330127,\"unit\":\"\"} is not part of a template"},
        {"a template with memories",
         edited(templateText, [](Json& j) { j["memories"] = Json::object(); }),
         "memories: {} is not part of a configuration"},
        {"a template without a setting",
         edited(templateText, [](Json& j) { j["values"].erase("lowVoltageThreshold"); }),
         "values.lowVoltageThreshold: missing"},
        {"a product name its code denies",
         edited(templateText, [](Json& j) { j["product"]["product"] = "e-Rec 33"; }),
         "product.product is \"e-Rec 33\" but the product code gives \"MXA-MXB\""},
        {"a template without its product",
         edited(templateText, [](Json& j) { j.erase("product"); }), "product: missing"},
    };
    for (const auto& c : refused) {
        const Loaded loaded = FromJson(c.text);
        EXPECT_FALSE(loaded.configuration) << c.name;
        // The message is the same for each kind of damage, so only the detail shows that the file
        // was refused for the reason the case names.
        EXPECT_EQ(loaded.problem.message, "The file is damaged") << c.name;
        EXPECT_NE(loaded.problem.detail.find(c.detail), std::string::npos)
            << c.name << ": " << loaded.problem.text();
    }
}

TEST_F(TemplateTest, TypedSettingsAreCheckedAgainstTheirRowsInTheirUnits) {
    const Configuration whole = read();  // the range in PSI and bar
    // The limits are probed one step outside, with 79 and 456 for 80 to 455. The scaled rows show
    // the conversion: a typed 28,5 is stored as 28.5 * 910 = 25935, 25 PSI as 250 tenths and 1.5
    // bar as 150 hundredths.
    const struct {
        Id id;
        const char* typed;
        std::optional<int64_t> stored;
        // Compared whole, unlike the details of the refused files above; it is empty beside a
        // stored value and filled beside nullopt.
        const char* problem;
    } cases[] = {
        {Id::DeadBand, "150", 150, ""},
        {Id::DeadBand, "79", std::nullopt, "80 to 455"},
        {Id::DeadBand, "456", std::nullopt, "80 to 455"},
        {Id::DeadBand, "1e2", std::nullopt, "not a number"},
        {Id::DeadBand, "", std::nullopt, "not a number"},
        {Id::MaxCurrent, "300", 159, ""},
        {Id::HighVoltage, "28", 28 * 910, ""},
        {Id::HighVoltage, "28,5", 25935, ""},  // the user's separator
        {Id::LowValueLeft, "25", 250, ""},     // PSI, a tenth
        {Id::LowValueRight, "1.5", 150, ""},   // bar, a hundredth
    };
    for (const auto& c : cases) {
        // The separator passed is a comma, yet the case typed as 1.5 is accepted too, so a point
        // works beside it.
        const Entry entry = CheckEntry(whole, c.id, c.typed, ',');
        EXPECT_EQ(entry.stored, c.stored) << param::Of(c.id).key << " " << c.typed;
        EXPECT_EQ(entry.problem, c.problem) << param::Of(c.id).key << " " << c.typed;
    }
    std::vector<std::string> editable;
    for (const Id id : EditableSettings()) {
        editable.push_back(std::string(param::Of(id).key));
    }
    // Exactly one setting cannot be edited, and the count below shows that it is unitPair.
    EXPECT_EQ(editable.size(), kSettings.size() - 1);
    EXPECT_EQ(std::count(editable.begin(), editable.end(), "unitPair"), 0);
}

TEST_F(TemplateTest, AnEditedFileSaysWhoEditedItAndReadsBackWithTheNewValue) {
    Configuration whole = read();
    const Configuration original = whole;
    ASSERT_TRUE(TakeEntry(whole, Id::DeadBand, CheckEntry(whole, Id::DeadBand, "150", '.')));
    // TakeEntry returns false for a refused entry and stores nothing; the comparison with the
    // original further down checks that.
    EXPECT_FALSE(TakeEntry(whole, Id::MaxCurrent, CheckEntry(whole, Id::MaxCurrent, "x", '.')));
    // Set before MarkEdited, which takes the time of the edit from the clock in the services.
    fakes.clock.current = {2024, 6, 1, 8, 15, 0};
    MarkEdited(whole, fakes.services);
    const Json json = Json::parse(ToJson(whole));
    EXPECT_EQ(json["formatVersion"], 2);
    EXPECT_EQ(json["kind"], "configuration");
    EXPECT_EQ(json["edited"]["date"], "2024-06-01 08:15:00");
    // Editing adds its own date and leaves the record of the saving as it was.
    EXPECT_EQ(json["saved"], Json::parse(ToJson(original))["saved"]);
    const Loaded back = FromJson(ToJson(whole));
    ASSERT_TRUE(back.configuration) << back.problem.text();
    EXPECT_EQ(back.configuration->edited, whole.edited);
    EXPECT_EQ((*back.configuration)[Id::DeadBand].number, 150);
    EXPECT_EQ((*back.configuration)[Id::MaxCurrent], original[Id::MaxCurrent]);
    // An edited template as well.
    const Loaded kept = FromJson(ToJson(TemplateOf(whole)));
    ASSERT_TRUE(kept.configuration) << kept.problem.text();
    EXPECT_FALSE(kept.configuration->edited);  // the template of it is a new file

    // A copy of the file that was just accepted, so the changed date is the only thing that can
    // cause the refusal.
    Json damaged = json;
    damaged["edited"]["date"] = "yesterday";
    const Loaded refused = FromJson(damaged.dump(2));
    EXPECT_FALSE(refused.configuration);
    EXPECT_NE(refused.problem.detail.find("edited.date"), std::string::npos)
        << refused.problem.text();
}
