/*
 * Exercises the date-and-user records, the clearing of counters and motor statistics, and
 * continuous reading with its override command, against a fake device that can fall silent after a
 * set number of answers. Most tests fill the device's memory, click a control or call a method,
 * then compare the memory, the labels, the frames and the message boxes. That limit on answers is
 * how a test makes an operation fail at a chosen byte. A failed operation has to stop at once,
 * show one box and leave the timer off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Encodings.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "tests/reading/ReadingFixture.h"
#include "tests/reading/ReadingObjects.h"

using namespace mx;

namespace {

// The references are shortcuts to objects owned by the reading objects, which are built on the
// fixture's screen and live as long as the test does.
struct RecordsTest : test::ReadingFixture {
    test::ReadingObjects objects{screen};
    Records& records = objects.records;
    Monitoring& monitoring = objects.monitoring;

    std::string text(const std::string& name, int index = -1) { return form(name, index).text(); }
    // The fake's external memory is an array that begins at address 512, so that offset is taken
    // off every address. The bytes come back undecoded, in the device's own code page.
    std::string externalText(int address, int count) {
        return std::string(device.external.begin() + (address - 512),
                           device.external.begin() + (address - 512) + count);
    }
    int32_t externalLong(int address) {
        // Decodes four raw bytes with the program's own conversion, so a stored date or counter
        // can be compared as a number.
        return OctetsVersEntier(ByteArray(device.external.begin() + (address - 512),
                                          device.external.begin() + (address - 512) + 4));
    }
    size_t boxes() const { return fakes.dialogs.boxes.size(); }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fakes.dialogs.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }
    // The fixture's starting clock as the labels print it. Tests that compare with this text rely
    // on the clock not having moved on to another second.
    const std::string now = "17/05/2024 14:30:05";
    // The nine characters of "WS12_tech" are padded with 19 blanks to the full 28 of a stamp.
    const std::string stamp = "WS12_tech" + std::string(19, ' ');
};

}  // namespace

TEST_F(RecordsTest, TheStampIsComputerUnderscoreUserCutAt28Characters) {
    struct Case {
        std::string computer, user, stamp;
    };
    // "WORKSTATION-ENGINEERING-01" has 26 characters, so the underscore and one letter of the user
    // still fit; with 27 only the underscore does. Blanks are trimmed from the joined text, which
    // is why the one after "PC" stays in " PC " and "bob ". A null character ends a name.
    const Case cases[] = {
        {"WS12", "tech", "WS12_tech"},
        {"WORKSTATION-ENGINEERING-01", "technician", "WORKSTATION-ENGINEERING-01_t"},
        {"WORKSTATION-ENGINEERING-012", "tech", "WORKSTATION-ENGINEERING-012_"},
        {" PC ", "bob ", "PC _bob"},
        {std::string("PC\0junk", 7), "u", "PC_u"},
        {"Poste-Été", "José", "Poste-Été_José"},
        {"ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ", "Jérôme",
         "ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ_Jérôm"},  // characters, not bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        fakes.names.computer = c.computer;
        fakes.names.user = c.user;
        EXPECT_EQ(records.UserComputer(), c.stamp);
    }
}

TEST_F(RecordsTest, ARecordHoldsTheDateAndTheBlankPaddedStampInTheSingleByteCodePage) {
    // A record takes 32 bytes: four for the date, then 28 for the stamp. The byte after it must
    // stay untouched, so the stamp has no terminator or extra blank.
    records.EcritDateModif(address::kLastOverride);
    EXPECT_EQ(externalLong(address::kLastOverride), DateVersSecondes(fakes.clock.now()));
    EXPECT_EQ(externalText(address::kLastOverride + 4, 28), stamp);
    EXPECT_EQ(externalText(address::kLastOverride + 32, 1), std::string(1, '\0'));

    // The Greek letter has no place in the single-byte code page and becomes a question mark,
    // while the euro sign is byte 0x80. The text is then 14 bytes long and gets 14 blanks.
    fakes.names.user = "Jérôme Ω€";
    records.EcritDateModif(address::kLastConfiguration);
    EXPECT_EQ(externalText(address::kLastConfiguration + 4, 28),
              "WS12_J\xE9r\xF4me ?\x80" + std::string(14, ' '));
    // Reading back turns the bytes into UTF-8 again; the question mark stays, because the original
    // letter was lost on writing.
    records.LitDateModif(address::kLastConfiguration, form("Labelvaldatemod", 3));
    EXPECT_EQ(text("Labelvaldatemod", 3), now + " WS12_Jérôme ?€" + std::string(14, ' '));
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(RecordsTest, RecordsAreShownWithTheirDateAndStampOrAsTwoDots) {
    records.EcritDateModif(address::kLastCalibration);
    // Both ways of having no date are set up: all bits set, as in erased memory, and all zero. The
    // second record also gets a text, which must stay hidden because its date is missing.
    device.setExternal(address::kLastOverride, {0xFF, 0xFF, 0xFF, 0xFF});
    device.setExternal(address::kLastAlarms, {0x00, 0x00, 0x00, 0x00});
    device.setExternal(address::kLastAlarms + 4, ByteArray(28, 'x'));
    records.ShowRecords();
    EXPECT_EQ(text("Labelvaldatemod", 0), "..");
    EXPECT_EQ(text("Labelvaldatemod", 1), now + " " + stamp);
    EXPECT_EQ(text("Labelvaldatemod", 2), "..");
    EXPECT_EQ(text("Labelvaldatemod", 3), "..");  // an erased memory
    EXPECT_EQ(boxes(), 0u);

    device.answersLeft = 4;  // the date arrives, the stamp does not
    records.LitDateModif(address::kLastCalibration, form("Labelvaldatemod", 1));
    // The four date bytes use up the answers, so the label keeps the date and its separating blank
    // without any stamp.
    EXPECT_EQ(text("Labelvaldatemod", 1), now + " ");
    EXPECT_EQ(boxes(), 1u);
}

TEST_F(RecordsTest, ARecordIsNotWrittenWhenItsFirstByteFails) {
    // With no answer to the first date byte, nothing may follow it: the whole record stays zero.
    device.answersLeft = 0;
    records.EcritDateModif(address::kLastCounterClear);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_EQ(externalText(address::kLastCounterClear, 32), std::string(32, '\0'));

    device.answersLeft = 6;  // the date and two stamp bytes
    records.EcritDateModif(address::kLastCounterClear);
    EXPECT_EQ(boxes(), 2u);  // the stamp stops at its first failed byte
    // The third stamp byte was never stored and is still zero. The explicit length keeps that zero
    // in the expected string, which would otherwise end before it.
    EXPECT_EQ(externalText(address::kLastCounterClear + 4, 3), std::string("WS\0", 3));
}

TEST_F(RecordsTest, RazCpuCountersClearsTheTenCountersAndStampsTheClearing) {
    for (int j = 0; j < 10; ++j) {
        // Distinct values, 1000 to 1009, make sure the display and the clearing reach each counter
        // at its own address.
        device.setExternal(address::CpuCounter(j), EntierVersOctets(1000 + j));
    }
    const std::string alarms = externalText(address::kLastAlarms, 32);
    objects.fullRead.LitCompteurs();
    EXPECT_EQ(text("ctn_text", 9), "1009");
    form("RazCtn").userClick();
    for (int j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(externalLong(address::CpuCounter(j)), 0);
        EXPECT_EQ(text("ctn_text", j), "0");
    }
    const int32_t cleared = externalLong(address::kLastCounterClear);
    // The clock may move on during the clearing, so the stored date is only required not to lie
    // before the starting time.
    EXPECT_GE(cleared, DateVersSecondes(LocalDateTime{2024, 5, 17, 14, 30, 5}));
    // The expected caption is built from the date found in memory, so it holds whatever second the
    // clearing ended in.
    EXPECT_EQ(text("Labelvaldatemod", 4), SecondesVersDate(cleared, fakes.locale) + " " + stamp);
    EXPECT_EQ(externalText(address::kLastAlarms, 32), alarms);  // never written by the program
    // Once the counters are zero, the device must have been told exactly once to reload them.
    EXPECT_EQ(device.counterReloads, 1);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Clear the ten CPU counters of the actuator? Their present values "
                              "will be lost.",
                              "The ten CPU counters have been cleared."}));
}

TEST_F(RecordsTest, AClearingThatIsNotConfirmedWritesNothing) {
    for (const char* button : {"RazCtn", "RazCompteurs"}) {
        SCOPED_TRACE(button);
        device.frames.clear();
        // Cancel is the answer to the next question. The frame log was emptied just before, so a
        // single frame sent after the refusal would show up.
        fakes.dialogs.answers = {BoxAnswer::Cancel};
        form(button).userClick();
        EXPECT_TRUE(device.frames.empty());
        EXPECT_EQ(boxes(), 1u);  // the question only
        fakes.dialogs.boxes.clear();
    }
}

TEST_F(RecordsTest, RazCompteursClearsTheMotorStatistics) {
    for (int a = 36; a < 128; ++a) {
        // A filler of 7 makes it visible which bytes the clearing touches and which it must leave
        // alone.
        device.internal[a] = 7;
    }
    form("RazCompteurs").userClick();
    for (int a = 36; a < 128; ++a) {
        SCOPED_TRACE(a);
        // Bytes 36 to 45 and 124 to 127 become 0, bytes 46 and 47 become 255, and 48 to 123 keep
        // their filler.
        const int expected = a < 46 ? 0 : a < 48 ? 255 : a >= 124 ? 0 : 7;
        EXPECT_EQ(device.internal[a], expected);
    }
    EXPECT_EQ(text("NbCommandesMoteur"), "0");
    EXPECT_EQ(text("DureeTotaleCommande"), "0");
    ASSERT_EQ(boxes(), 2u);
    EXPECT_EQ(fakes.dialogs.boxes[1].text, "The motor statistics have been cleared.");
}

TEST_F(RecordsTest, RazCompteursOnAnUnpluggedActuatorShowsOneBoxAndWritesNothing) {
    device.answersLeft = 0;
    form("RazCompteurs").userClick();
    // The question, then one box that says what failed and what to do.
    ASSERT_EQ(boxes(), 2u);
    // The link error and the advice share one box, so the user is not shown two messages for one
    // failure.
    EXPECT_EQ(fakes.dialogs.boxes[1].text,
              "MXA/MXB Absent (Time Out)\r\n\r\nClearing the motor statistics did not finish.\r\n"
              "The actuator may now hold part of the change. Read it again with \"Read From "
              "e-Torq\" and check its values before going on.");
    EXPECT_TRUE(device.frames.empty());
}

TEST_F(RecordsTest, AClearingInterruptedPartWayStopsThereWithOneBox) {
    device.answersLeft = 15;  // the first three counters and three bytes of the fourth
    form("RazCtn").userClick();
    EXPECT_EQ(device.frames.size(), 15u);  // nothing is asked after the byte that failed
    ASSERT_EQ(boxes(), 2u);
    EXPECT_NE(fakes.dialogs.boxes[1].text.find("Clearing the CPU counters did not finish."),
              std::string::npos);
    // The reload must not be sent after a partial clearing, because it belongs to the end of a
    // complete one.
    EXPECT_EQ(device.counterReloads, 0);
}

TEST_F(RecordsTest, TickingContinuousReadingReadsTheActuatorAndStartsTheTimer) {
    device.setInternal(address::kSerialNumber, EntierVersOctets(4711));
    device.setInternal(address::kHighPoint, EntierVersOctets(3 * 5460));
    form("LectureContinu").userClick();
    EXPECT_TRUE(form("TimerLecture").running());
    EXPECT_EQ(form("TimerLecture").interval(), 1000);
    EXPECT_EQ(text("NumeroSerie"), "4711");
    EXPECT_EQ(text("ValeurPointHaut"), "3.0");
    // Starting reads the stored settings but sends no measuring command; the position stays empty
    // until the timer first ticks.
    EXPECT_EQ(text("ValeurPosition", 2), "");  // the first tick reads the position
    EXPECT_EQ(device.framesOf(CmdMesures).size(), 0u);
    EXPECT_NE(text("LeResume").find("Lecture en continu-->Yes"), std::string::npos);
    EXPECT_EQ(form("LeResume").foreColor(), form::colors::kBlack);

    form("TimerLecture").timerTick();
    EXPECT_EQ(text("ValeurPosition", 2), "0.01");
    // One tick sends one measuring command.
    EXPECT_EQ(device.framesOf(CmdMesures).size(), 1u);

    form("LectureContinu").userClick();
    EXPECT_FALSE(form("TimerLecture").running());
    EXPECT_NE(text("LeResume").find("Lecture en continu-->No"), std::string::npos);
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(RecordsTest, TickingWithTheActuatorUnpluggedShowsOneBoxAndLeavesTheBoxClear) {
    device.answersLeft = 0;
    form("LectureContinu").userClick();
    EXPECT_EQ(boxes(), 1u);
    EXPECT_FALSE(form("LectureContinu").checked());
    EXPECT_FALSE(form("TimerLecture").running());
}

// The exchanges listed below add up to 4 + 4 + 82 + 4 + 6 = 100 answers, so the read succeeds up
// to the travel and fails there. Continuous reading must not start on a partial read.
TEST_F(RecordsTest, AFailedTravelReadWhileTickingLeavesTheTimerStopped) {
    // serial 4, version 4, parameters 82 with empty records, date 4, first-layout range 6
    device.answersLeft = 100;
    form("LectureContinu").userClick();
    EXPECT_EQ(boxes(), 1u);
    EXPECT_FALSE(form("LectureContinu").checked());
    EXPECT_FALSE(form("TimerLecture").running());
}

TEST_F(RecordsTest, ATickAfterAFailedExchangeStopsTheMonitoringWithoutAsking) {
    form("LectureContinu").userClick();
    ASSERT_TRUE(form("TimerLecture").running());
    device.answersLeft = 0;
    // The exchange fails outside the timer and shows its own box. The next tick has to notice that
    // earlier failure by itself.
    EXPECT_FALSE(monitoring.EnvoieForcage(1, 50));
    ASSERT_EQ(boxes(), 1u);
    device.answersLeft = -1;  // the actuator would answer again
    const size_t frames = device.frames.size();

    form("TimerLecture").timerTick();
    EXPECT_FALSE(form("LectureContinu").checked());
    EXPECT_FALSE(form("TimerLecture").running());
    // The device would answer again, yet the tick may not send it anything: the user has to
    // restart the monitoring.
    EXPECT_EQ(device.frames.size(), frames);
    EXPECT_EQ(boxes(), 1u);
}

TEST_F(RecordsTest, TheOverrideCommandCarriesModeAndSetPoint) {
    EXPECT_TRUE(monitoring.EnvoieForcage(0, 0));
    EXPECT_TRUE(monitoring.EnvoieForcage(1, 75));
    EXPECT_TRUE(monitoring.EnvoieForcage(0, 40));  // off always carries 0
    // A set point above 100 is refused before anything is sent, which is why four calls leave
    // three frames.
    EXPECT_FALSE(monitoring.EnvoieForcage(1, 101));
    const auto frames = device.framesOf(CmdForcage);
    ASSERT_EQ(frames.size(), 3u);
    // Byte 0 is the command, byte 1 the mode and byte 2 the set point; the other compared bytes
    // are zero. Only the first 14 bytes of each frame are looked at.
    ByteArray off(14, 0);
    off[0] = CmdForcage;
    ByteArray on = off;
    on[1] = 1;
    on[2] = 75;
    EXPECT_EQ(ByteArray(frames[0].begin(), frames[0].begin() + 14), off);
    EXPECT_EQ(ByteArray(frames[1].begin(), frames[1].begin() + 14), on);
    EXPECT_EQ(ByteArray(frames[2].begin(), frames[2].begin() + 14), off);
}

TEST_F(RecordsTest, TheTestModeSendsARandomSetPointEvery11TicksWhileTheOverrideIsOn) {
    // The parameter has to be stored before Activate, which is what picks up the test mode.
    store.EcritParametre("TestRandom", "True");
    monitoring.Activate();
    form("LectureContinu").userClick();
    // Ticking this box sends no override by itself; otherwise the count at tick 11 would be two
    // and not one.
    form("CheckOverid").setChecked(true);
    std::vector<int> setPoints;
    for (int tick = 1; tick <= 33; ++tick) {
        form("TimerLecture").timerTick();
        // Commands are expected at ticks 11, 22 and 33. The total is checked at each of these, so
        // a command sent too early would be counted too.
        if (tick % 11 != 0) {
            continue;
        }
        const auto frames = device.framesOf(CmdForcage);
        ASSERT_EQ(frames.size(), static_cast<size_t>(tick / 11)) << "tick " << tick;
        const int sent = frames.back()[2];
        EXPECT_GE(sent, 1);
        EXPECT_LE(sent, 100);
        EXPECT_EQ(frames.back()[1], 1);
        EXPECT_EQ(text("ValeurSetPoint"), std::to_string(sent));
        setPoints.push_back(sent);
    }
    // Drawn afresh each time, not one value sent again.
    ASSERT_EQ(setPoints.size(), 3u);
    // Two of the three draws may agree by chance; all three being equal is taken as a sign of a
    // repeated value.
    EXPECT_FALSE(setPoints[0] == setPoints[1] && setPoints[1] == setPoints[2]);
    EXPECT_EQ(monitoring.CompteurTicks, 0);

    form("CheckOverid").setChecked(false);
    // With the override off the counter does not advance, so 30 ticks leave it at 0 and send
    // nothing.
    for (int tick = 0; tick < 30; ++tick) {
        form("TimerLecture").timerTick();
    }
    EXPECT_EQ(device.framesOf(CmdForcage).size(), 3u);
    EXPECT_EQ(monitoring.CompteurTicks, 0);

    monitoring.Activate();  // a new activation starts the count again
    form("CheckOverid").setChecked(true);
    for (int tick = 0; tick < 5; ++tick) {
        form("TimerLecture").timerTick();
    }
    EXPECT_EQ(monitoring.CompteurTicks, 5);
    monitoring.Activate();
    EXPECT_EQ(monitoring.CompteurTicks, 0);
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(RecordsTest, WithoutTheTestModeMonitoringNeverChangesTheSetPoint) {
    monitoring.Activate();
    EXPECT_FALSE(monitoring.TestRandom);
    form("ValeurSetPoint").setText("40");
    form("LectureContinu").userClick();
    form("CheckOverid").setChecked(true);
    // Thirty ticks cover more than two periods of 11, enough for the test mode to have acted if it
    // were on.
    for (int tick = 0; tick < 30; ++tick) {
        form("TimerLecture").timerTick();
    }
    EXPECT_EQ(text("ValeurSetPoint"), "40");
    EXPECT_TRUE(device.framesOf(CmdForcage).empty());
}
