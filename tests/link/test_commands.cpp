#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"

using namespace mx;

namespace {

struct BuilderCase {
    std::string name;
    std::optional<Command> built;
    ByteArray bytes;
    int replyLength;
};

TEST(Commands, EachBuilderGivesItsArrayAndReplyLength) {
    ByteArray mesures(29, 0);
    mesures[0] = 0xF2;
    const std::vector<BuilderCase> cases = {
        {"LitEEprom 32", commands::LitEEprom(32), {0xFE, 0x20}, 2},
        {"LitEEprom 255", commands::LitEEprom(255), {0xFE, 0xFF}, 2},
        {"EcritEEprom 48=7", commands::EcritEEprom(48, 7), {0xFF, 48, 7}, 2},
        {"LitEEpromEXT 512", commands::LitEEpromEXT(512), {0xFB, 0, 0, 0, 0}, 2},
        {"LitEEpromEXT 767", commands::LitEEpromEXT(767), {0xFB, 0, 255, 0, 0}, 2},
        {"EcritEEpromEXT 600=9", commands::EcritEEpromEXT(600, 9), {0xFB, 1, 88, 9, 0}, 2},
        {"RelectureCompteur", commands::RelectureCompteur(), {0xFB, 0, 0, 0, 1}, 2},
        {"Mesures", commands::Mesures(), mesures, 29},
        {"Forcage on 100", commands::Forcage(true, 100), {0xFC, 1, 0x64, 0x00}, 3},
        {"Forcage on 0", commands::Forcage(true, 0), {0xFC, 1, 0, 0}, 3},
        {"Forcage off", commands::Forcage(false, 55), {0xFC, 0, 0, 0}, 3},
        {"Course 2 and 10 turns",
         commands::Course(910, 4550),
         {0x05, 0x03, 0x8E, 0x11, 0xC6, 4, 20},
         1},
        {"Course limits", commands::Course(0, 65534), {0x05, 0, 0, 0xFF, 0xFE, 4, 20}, 1},
        {"ModeEtalonnage enter", commands::ModeEtalonnage(true), {0x01, 1}, 1},
        {"ModeEtalonnage leave", commands::ModeEtalonnage(false), {0x01, 0}, 1},
        {"PointHaut 20", commands::PointHaut(20), {0x02, 20}, 1},
        {"PointBas 4", commands::PointBas(4), {0x03, 4}, 1},
        {"Moteur stop", commands::Moteur(MotorDirection::Stop), {0x04, 0}, 1},
        {"Moteur plus", commands::Moteur(MotorDirection::Plus), {0x04, 1}, 1},
        {"Moteur minus", commands::Moteur(MotorDirection::Minus), {0x04, 2}, 1},
        {"Autotest", commands::Autotest(), {0xEE}, 1},
        {"Identite", commands::Identite(), {0xF0}, 5},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.built.has_value());
        EXPECT_EQ(c.built->bytes, c.bytes);
        EXPECT_EQ(c.built->replyLength, c.replyLength);
        EXPECT_EQ(c.built->replyLength, ReplyLength(static_cast<CommandCode>(c.bytes[0])));
    }
}

TEST(Commands, ParametersOutOfRangeBuildNothing) {
    const std::vector<std::pair<std::string, std::optional<Command>>> cases = {
        {"LitEEprom -1", commands::LitEEprom(-1)},
        {"LitEEprom 256", commands::LitEEprom(256)},
        {"EcritEEprom value 256", commands::EcritEEprom(10, 256)},
        {"EcritEEprom value -1", commands::EcritEEprom(10, -1)},
        {"LitEEpromEXT 511", commands::LitEEpromEXT(511)},
        {"LitEEpromEXT 768", commands::LitEEpromEXT(768)},
        {"EcritEEpromEXT value 300", commands::EcritEEpromEXT(600, 300)},
        {"Forcage 101", commands::Forcage(true, 101)},
        {"Forcage -1", commands::Forcage(true, -1)},
        {"Course low 65535", commands::Course(65535, 10)},
        {"Course high 65535", commands::Course(10, 65535)},
        {"Course negative", commands::Course(-455, 10)},
        {"PointHaut 21", commands::PointHaut(21)},
        {"PointBas 3", commands::PointBas(3)},
    };
    for (const auto& [name, built] : cases) {
        EXPECT_FALSE(built.has_value()) << name;
    }
}

TEST(Commands, LitEEpromFrameOnTheWire) {
    const ByteArray frame = AssembleFrame(commands::LitEEprom(32)->bytes);
    ByteArray expected(14, 0);
    expected[0] = 0xFE;
    expected[1] = 0x20;
    EXPECT_EQ(ByteArray(frame.begin(), frame.begin() + 14), expected);
    const uint16_t crc = CalculCrc(expected, 14);
    EXPECT_EQ(frame[14], crc & 0xFF);
    EXPECT_EQ(frame[15], crc >> 8);
}

}  // namespace
