// Configuration programming, the override and the entry rules of the boxes, against the
// simulated actuator.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screen/Fields.h"
#include "tests/changing/ChangingFixture.h"

using namespace mx;

namespace {

using test::Memories;

struct ConfigurationTest : test::ChangingFixture {
    void fill(const std::string& current, const std::string& deadBand, const std::string& action,
              const std::string& rest) {
        form("ValeurCourantMax").setText(current);
        form("BandeMorte").setText(deadBand);
        form("ValeurAction").setText(action);
        form("ValeurRepos").setText(rest);
    }
    bool focused(const std::string& name) { return form.focused() == &form(name); }
};

TEST_F(ConfigurationTest, ProgrammingWritesEveryParameterKeepsByte23AndStampsTheRecord) {
    actuator().internal.set(address::kActuatorByte23, 0x5A);
    const struct {
        std::string current, deadBand, action, rest;
        int counts, deadBandTops, onTime, offTime;
        std::string actionShown, restShown, currentRead;
    } cases[] = {
        // 20 / 1.8867924528301887 = 10.6; read back as 20.75 mA.
        {"20", "455", "5000", "10", 11, 455, 3600, 10, "3600", "10", "21"},
        // 20.7 is first taken to 21; a negative time is brought to 0.
        {"20.7", "80", "30", "-4", 11, 80, 30, 0, "30", "0", "21"},
        // A time that is not a number sets both to 0.
        {"300", "150", "30", "abc", 159, 150, 0, 0, "0", "0", "300"},
        // 255.5 s is stored as 256, not as 0.
        {"100", "200", "255.5", "3600", 53, 200, 256, 3600, "256", "3600", "100"},
    };
    for (const auto& c : cases) {
        fill(c.current, c.deadBand, c.action, c.rest);
        const Memories before = memories();
        const int32_t from = nowStamp();
        const size_t firstFrame = framesSent();
        fakes.dialogs.boxes.clear();

        click("Programmer");

        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Configuration done"}) << c.current;
        EXPECT_EQ(fakes.dialogs.boxes.back().icon, BoxIcon::None);
        Memories changed = changedSince(before);
        takeRecord(changed, address::kLastConfiguration, from, nowStamp());
        Memories expected;
        putWord(expected, address::kMaxCurrent, c.counts);
        putWord(expected, address::kDeadBand, c.deadBandTops);
        putWord(expected, address::kActionTime, c.onTime);
        putWord(expected, address::kRestTime, c.offTime);
        EXPECT_EQ(changed, newValues(before, expected)) << c.current;
        // The times as clamped, read back.
        EXPECT_EQ(form("ValeurAction").text(), c.actionShown);
        EXPECT_EQ(form("ValeurRepos").text(), c.restShown);
        // The full read followed.
        EXPECT_EQ(form("ValeurCourantMax").text(), c.currentRead);
        std::vector<int> order;
        for (const ByteArray& frame : framesOf(CmdEcritEEprom, firstFrame)) {
            order.push_back(frame[1]);
            if (frame[1] == address::kActuatorByte23) {
                EXPECT_EQ(frame[2], 0x5A);
            }
        }
        EXPECT_EQ(order, (std::vector<int>{48, 49, 23, 51, 50, 53, 52, 0, 1}));
    }
}

TEST_F(ConfigurationTest, AMaxCurrentThatIsNotANumberIsReportedInTheLanguageAndTheRestIsWritten) {
    fill("abc", "100", "1", "2");
    const Memories before = memories();
    fakes.dialogs.boxes.clear();
    click("Programmer");
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"The maximum current is not valid", "Configuration done"}));
    const Memories changed = changedSince(before);
    EXPECT_FALSE(changed.contains(address::kMaxCurrent));
    EXPECT_FALSE(changed.contains(address::kMaxCurrent + 1));
    EXPECT_EQ(internal(address::kDeadBand), 100);
    EXPECT_EQ(internal(address::kActionTime), 1);
    EXPECT_EQ(internal(address::kRestTime), 2);
}

TEST_F(ConfigurationTest, AMaxCurrentOutsideItsLimitsIsRefusedBeforeAnythingIsSent) {
    // 40000 mA is no signed 16-bit number of mA; -50 mA would read back as -49 mA; 1 mA as 2.
    for (const std::string current : {"40000", "32767", "-50", "1"}) {
        fill(current, "100", "1", "2");
        const size_t sent = framesSent();
        fakes.dialogs.boxes.clear();
        click("Programmer");
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The maximum current is not valid\r\n"
                                                        "The entry must be between 2 and 32766"}))
            << current;
        EXPECT_EQ(framesSent(), sent) << current;
        EXPECT_EQ(form("ValeurCourantMax").backColor(), form::colors::kError) << current;
    }
}

TEST_F(ConfigurationTest, ADeadBandThatIsNotANumberIsNotWritten) {
    actuator().internal.setS16(address::kDeadBand, 150);
    fill("100", "", "1", "2");
    click("Programmer");
    EXPECT_EQ(actuator().internal.at(address::kDeadBand), 150);
    EXPECT_EQ(form("BandeMorte").backColor(), form::colors::kError);
    EXPECT_EQ(form("Message").text(), "The entry is not a number");
}

TEST_F(ConfigurationTest, NothingIsProgrammedWhenByte23CannotBeRead) {
    fill("20", "455", "1", "2");
    // The version is read (four frames), then the actuator goes.
    answerOnly(4);
    const Memories before = memories();
    const size_t start = framesSent();
    click("Programmer");
    EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(framesOf(CmdEcritEEprom, start).empty());
    EXPECT_TRUE(framesOf(CmdEEpromEXT, start).empty());
    EXPECT_EQ(changedSince(before), Memories{});
}

TEST_F(ConfigurationTest, AWriteThatFailsIsNotFollowedBySuccess) {
    fill("20", "455", "1", "2");
    // Version (4), byte 23 and the maximum current (2) go; the actuator is gone after that.
    answerOnly(7);
    click("Programmer");
    for (const std::string& text : boxTexts()) {
        EXPECT_NE(text, "Configuration done");
    }
    EXPECT_FALSE(fakes.dialogs.boxes.empty());
}

TEST_F(ConfigurationTest, TheOverrideGoesOnAndOffAndStampsItsRecordEachTime) {
    const struct {
        std::string setPoint;
        bool tick;
        std::optional<ByteArray> sent;
    } cases[] = {
        {"150", true, ByteArray{0xFC, 1, 100, 0}},
        {"", false, ByteArray{0xFC, 0, 0, 0}},
        {"-5", true, ByteArray{0xFC, 1, 0, 0}},
        {"", false, ByteArray{0xFC, 0, 0, 0}},
        {"42.5", true, ByteArray{0xFC, 1, 42, 0}},
        {"", false, ByteArray{0xFC, 0, 0, 0}},
        {"abc", true, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.tick) {
            form("ValeurSetPoint").setText(c.setPoint);
        }
        const Memories before = memories();
        const int32_t from = nowStamp();
        const size_t firstFrame = framesSent();

        click("CheckOverid");

        ASSERT_EQ(form("CheckOverid").checked(), c.tick);
        const auto sent = framesOf(CmdForcage, firstFrame);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.setPoint;
            EXPECT_EQ(head(sent[0], 4), *c.sent) << c.setPoint;
            EXPECT_EQ(form("ValeurSetPoint").backColor(), form::colors::kWhite);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(form("ValeurSetPoint").backColor(), form::colors::kError);
            EXPECT_EQ(form("Message").text(), "The entry is not a number");
        }
        Memories changed = changedSince(before);
        takeRecord(changed, address::kLastOverride, from, nowStamp());
        EXPECT_EQ(changed, Memories{}) << c.setPoint;
    }
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(ConfigurationTest, ADeadBandOutside80To455IsMarkedWhenLeftAndProgramRefusesIt) {
    actuator().internal.setS16(address::kDeadBand, 150);
    type("BandeMorte", -1, "500");
    // The focus goes where the user puts it, so that what he types next lands there.
    form("ValeurCourantMax").setFocus();
    EXPECT_TRUE(focused("ValeurCourantMax"));
    EXPECT_EQ(form("BandeMorte").backColor(), form::colors::kError);
    EXPECT_EQ(form("Message").text(), "The entry must be between 80 and 455");

    // Program then writes nothing and shows the box that holds it back.
    const Memories before = memories();
    click("Programmer");
    EXPECT_EQ(changedSince(before), Memories{});
    EXPECT_TRUE(focused("BandeMorte"));
    EXPECT_EQ(form("Message").text(), "The entry must be between 80 and 455");
    EXPECT_TRUE(fakes.dialogs.boxes.empty());

    form("BandeMorte").userSetText("455");
    form("ValeurCourantMax").setFocus();
    EXPECT_TRUE(focused("ValeurCourantMax"));
    EXPECT_EQ(form("BandeMorte").backColor(), form::colors::kWhite);
    EXPECT_EQ(form("Message").text(), "");
}

TEST_F(ConfigurationTest, TurnsAreCheckedOnLeavingOnEnterAndOnChangeWhileMarked) {
    // Leaving with a good value rewrites it with two decimals.
    type("ValeurEtalonnageTopBas", -1, "7.5");
    form("ValeurCourantMax").setFocus();
    EXPECT_EQ(form("ValeurEtalonnageTopBas").text(), "7.50");

    // 100.5 is refused: marked, the focus goes on.
    type("ValeurEtalonnageTopHaut", -1, "100.5");
    form("ValeurCourantMax").setFocus();
    EXPECT_TRUE(focused("ValeurCourantMax"));
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), "100.5");
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").backColor(), form::colors::kError);

    // While marked, every change is checked, and the text is left as typed: typing 12.5 key by
    // key gives 12.5, not 1.002.5.
    for (const char* typed : {"1", "12", "12.", "12.5"}) {
        form("ValeurEtalonnageTopHaut").userSetText(typed);
        EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), typed);
    }
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").backColor(), form::colors::kWhite);
    form("ValeurEtalonnageTopHaut").setFocus();
    form("ValeurCourantMax").setFocus();
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), "12.50");

    // Not marked: a change alone is not checked, Enter is, without rewriting the text.
    form("ValeurEtalonnageTopHaut").setFocus();
    form("ValeurEtalonnageTopHaut").userSetText("3");
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), "3");
    form("ValeurEtalonnageTopHaut").userKeyPress('a');
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), "3");
    form("ValeurEtalonnageTopHaut").userSetText("200");
    form("ValeurEtalonnageTopHaut").userKeyPress(13);
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").backColor(), form::colors::kError);
    form("ValeurEtalonnageTopHaut").userSetText("9.5");
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").text(), "9.5");
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").backColor(), form::colors::kWhite);

    form("ValeurEtalonnageTopHaut").userSetText("x");
    form("ValeurEtalonnageTopHaut").userKeyPress(13);
    EXPECT_EQ(form("Message").text(), "The entry is not a number");
    EXPECT_EQ(form("ValeurEtalonnageTopHaut").toolTip(), "The entry is not a number");
}

TEST_F(ConfigurationTest, OnTimeAndSetPointAreCheckedAtEveryChange) {
    const struct {
        const char* box;
        std::string text;
        bool accepted;
    } cases[] = {
        {"ValeurAction", "3600", true},   {"ValeurAction", "3601", false},
        {"ValeurAction", "-1", false},    {"ValeurAction", "x", false},
        {"ValeurAction", "0", true},      {"ValeurSetPoint", "100", true},
        {"ValeurSetPoint", "101", false}, {"ValeurSetPoint", "50", true},
    };
    for (const auto& c : cases) {
        form(c.box).userSetText(c.text);
        EXPECT_EQ(form(c.box).backColor(), c.accepted ? form::colors::kWhite : form::colors::kError)
            << c.box << " " << c.text;
    }
    // A change of the set point alone sends nothing.
    EXPECT_TRUE(framesOf(CmdForcage).empty());
}

}  // namespace

TEST_F(ConfigurationTest, EachEntryBoxIsBoundToItsRowAndItsValueIsTakenWhenItChanges) {
    const Fields& fields = *screen.fields;
    // After the read, each box bound to a row holds that row's value as read.
    for (const Fields::Binding& binding : Fields::Bindings()) {
        const form::Control& box = form(binding.control, binding.index);
        if (binding.holds != Fields::Holds::Row) {
            EXPECT_FALSE(fields.row(box)) << binding.control;
            continue;
        }
        EXPECT_EQ(fields.row(box), binding.row) << binding.control;
        if (param::Of(binding.row).scaling == param::Scaling::UnitPair) {
            continue;  // in the units of their pair, not the row's
        }
        const auto read = screen.image.value(binding.row).value;
        ASSERT_TRUE(read) << binding.control;
        ASSERT_TRUE(fields.value(box)) << binding.control;
        EXPECT_NEAR(*fields.value(box), *read, 0.01) << binding.control;
    }
    // Typed by the user, or written by the program: the value follows, in the user's locale, with
    // whether it lies within the row's entry limits.
    const struct {
        char separator;
        std::string text;
        std::optional<double> value;
        bool within;
    } cases[] = {
        {'.', "300", 300, true},        {'.', "12.5", 12.5, true},
        {',', "12,5", 12.5, true},      {'.', "abc", std::nullopt, false},
        {'.', "", std::nullopt, false}, {'.', "100000", 100000, false},
    };
    form::Control& current = form("ValeurCourantMax");
    for (const auto& c : cases) {
        fakes.locale.separator = c.separator;
        type("ValeurCourantMax", -1, c.text);
        EXPECT_EQ(fields.value(current), c.value) << c.text;
        EXPECT_EQ(fields.withinLimits(current), c.within) << c.text;
    }
    fakes.locale.separator = '.';
    form("ValeurSetPoint").setText("42.5");
    EXPECT_EQ(fields.value("ValeurSetPoint"), 42.5);
    // Program writes what the box holds now.
    fill("250", "120", "0", "0");
    click("Programmer");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Configuration done"});
    EXPECT_EQ(actuator().internal.at(address::kMaxCurrent) +
                  256 * actuator().internal.at(address::kMaxCurrent + 1),
              param::StoredFor(param::Of(param::Id::MaxCurrent), 250));
}
