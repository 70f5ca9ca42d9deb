// Templates: the settings of a configuration alone, saved and read back, and written into any
// actuator of the product without its identity.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "configfile/ConfigurationJson.h"
#include "configfile/Template.h"
#include "tests/configfile/ConfigFixture.h"

using namespace mx;
using namespace mx::configfile;
using param::Id;
using Json = nlohmann::ordered_json;

namespace {

struct TemplateTest : test::ConfigFixture {};

}  // namespace

TEST_F(TemplateTest, ATemplateHoldsTheSettingsAndTheProductOnlyAndReadsBackExactly) {
    const Configuration whole = read();
    const Configuration kept = TemplateOf(whole);
    const Json json = Json::parse(ToJson(kept));
    EXPECT_EQ(json["formatVersion"], 2);
    EXPECT_EQ(json["kind"], "template");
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
    for (const param::Parameter& row : param::kTable) {
        const bool kept = IsSetting(row.id) || row.id == Id::ProductCode;
        EXPECT_EQ(back[row.id], kept ? whole[row.id] : SavedValue{}) << row.key;
    }
    for (const auto& byte : back.memory) {
        EXPECT_FALSE(byte);
    }
    // A whole configuration keeps the layout every earlier version reads.
    const Json full = Json::parse(ToJson(whole));
    EXPECT_EQ(full["formatVersion"], 1);
    EXPECT_FALSE(full.contains("kind"));
}

TEST_F(TemplateTest, FilesOfEitherVersionAreReadByWhatTheySayTheyHold) {
    const std::string templateText = ToJson(TemplateOf(read()));
    const std::string wholeText = ToJson(read());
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
        EXPECT_EQ(loaded.problem.message, "The file is damaged") << c.name;
        EXPECT_NE(loaded.problem.detail.find(c.detail), std::string::npos)
            << c.name << ": " << loaded.problem.text();
    }
}
