// Reading and watching a simulated actuator through the real link layer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "protocol/MemoryMap.h"
#include "tests/reading/BenchDevice.h"
#include "tests/reading/ReadingFixture.h"
#include "tests/reading/ReadingObjects.h"

using namespace mx;

namespace {

// The fixture base is built first, so its screen exists when the reading objects are attached to
// it and a click on the form can reach them. Tests prepare the actuator's two memories directly,
// without using the link, then drive the controls and compare what these show.
struct BenchTest : test::ReadingFixtureOn<test::BenchDevice> {
    test::ReadingObjects objects{screen};

    // The state has to name the bench actuator before a test clicks a button, since the read
    // starts from the state and no device is picked in these tests.
    BenchTest() { state.UsbId = test::BenchDevice::kActuator; }

    // The default index of -1 stands for a control that is not part of an indexed group.
    std::string text(const std::string& name, int index = -1) { return form(name, index).text(); }
    sim::Eeprom& internal() { return device.actuator().internal; }
    // Callers pass addresses from the program's memory map; the simulated external memory counts
    // from zero, so the base is taken off here.
    void setExternal(int address, int32_t value) {
        device.actuator().external.setS32(address - address::kExternalBase, value);
    }
    // Lays out a record as four date bytes followed by a text of fixed length, padded with blanks.
    // The 17 characters of "BENCH-PC_operator" are followed by 11 blanks, which the label later
    // shows as well.
    void setRecord(int address, int32_t stamp, const std::string& who) {
        setExternal(address, stamp);
        for (int i = 0; i < address::kStampLength; ++i) {
            device.actuator().external.set(address + 4 + i - address::kExternalBase,
                                           i < int(who.size()) ? who[i] : ' ');
        }
    }
    // Ticks of the monitoring timer, one second apart.
    void tick(int count = 1) {
        // The clock moves before the tick, so each tick finds the simulated motor one second
        // further on.
        for (int k = 0; k < count; ++k) {
            fakes.clock.sleepMs(1000);
            form("TimerLecture").timerTick();
        }
    }
    size_t boxes() const { return fakes.dialogs.boxes.size(); }
};

}  // namespace

TEST_F(BenchTest, AFullReadFillsEveryControlWithWhatTheActuatorHolds) {
    const int32_t calibrated = DateVersSecondes(LocalDateTime{2025, 3, 14, 9, 26, 53});
    const int32_t overridden = DateVersSecondes(LocalDateTime{2025, 6, 1, 17, 5, 0});
    internal().setS32(address::kSerialNumber, 123456);
    internal().set(address::kVersionMajor, 2);
    internal().set(address::kVersionDigit, 0);
    internal().set(address::kVersionMinor, 7);
    internal().setS32(address::kMotorCommands, 40);
    internal().setS32(address::kMotorDuration, 1010);
    internal().setS16(address::kMaxCurrent, 159);  // 300 mA
    internal().setS16(address::kActionTime, 30);
    internal().setS16(address::kRestTime, 600);
    // Voltages are stored at 910 steps to the volt: 26 * 910 shows as 26.0, and the extra 455 in
    // the next value is half a volt, giving 19.5.
    internal().setS16(address::kHighVoltage, 26 * 910);
    internal().setS16(address::kLowVoltage, 19 * 910 + 455);
    internal().setS16(address::kHighVoltageDelay, 8);
    // The position is shown as a share of the travel up to the high point: 3 * 5460 out of 4 *
    // 5460 is 75 %.
    internal().setS32(address::kPresentPosition, 3 * 5460);
    internal().setS32(address::kHighPoint, 4 * 5460);
    internal().setS32(address::kCalibrationDate, calibrated);
    internal().set(address::kRangeLayoutMark, 214);
    internal().set(address::kUnitIndex, 3);  // Feet-Meter, stored as they are
    // The right-hand values belong to the second unit of the pair (Meter, control index 0) and the
    // left-hand ones to the first (Feet, control index 1).
    internal().setS16(address::kLowValueRight, 2);
    internal().setS16(address::kHighValueRight, 15);
    internal().setS16(address::kLowValueLeft, 7);
    internal().setS16(address::kHighValueLeft, 49);
    internal().setS16(address::kDeadBand, 150);
    // Every counter gets a value of its own, so a swapped address would show. Counter 1 holds -1
    // to prove that a negative value is shown as it is.
    for (int j = 0; j < 10; ++j) {
        setExternal(address::CpuCounter(j), j == 1 ? -1 : 100 + j);
    }
    setRecord(address::kLastOverride, overridden, "BENCH-PC_operator");
    // A date of -1 is what erased memory holds; the label must then show two dots and not a date.
    setExternal(address::kLastCalibration, -1);
    // The two bootloader bytes, 1 high and 12 low, are shown as V1012: the high byte stands for
    // thousands and not for 256.
    device.actuator().external.set(address::kBootloaderLow - address::kExternalBase, 12);
    device.actuator().external.set(address::kBootloaderHigh - address::kExternalBase, 1);
    fakes.locale.datePattern = "yyyy-MM-dd";

    form("Lire").userClick();

    // Several rows are computed and not just copied. The mean duration is 1010 / 40 = 25.25, shown
    // as 25, and the 6 mA drawn at rest is 2 % of the 300 mA limit. The version's last part is
    // padded to two digits, so 7 shows as 07.
    const std::map<std::pair<std::string, int>, std::string> expected = {
        {{"NumeroSerie", -1}, "123456"},
        {{"ValeurNumeroSerie", -1}, "123456"},
        {{"Version", -1}, "(23) 2.07"},
        {{"Labelvaldatemod", 0}, "2025-06-01 17:05:00 BENCH-PC_operator           "},
        {{"Labelvaldatemod", 1}, ".."},
        {{"Labelvaldatemod", 2}, ".."},
        // The factory stamp 1717493400 counts 4 June 2024 the ordinary way; a stored stamp
        // from March on of a leap year reads one day earlier.
        {{"Labelvaldatemod", 3}, "2024-06-03 09:30:00 KORVEL-LINE3_production     "},
        {{"Labelvaldatemod", 4}, ".."},
        {{"ctn_text", 0}, "100"},
        {{"ctn_text", 1}, "-1"},
        {{"ctn_text", 8}, "108"},
        {{"ctn_text", 9}, "109"},
        {{"FrameCPUCTN", -1}, "CPU counters (Bootloader V1012)"},
        {{"NbCommandesMoteur", -1}, "40"},
        {{"DureeTotaleCommande", -1}, "1010"},
        {{"DureeMoyenne", -1}, "25"},  // 25.25
        {{"ValeurCourantMax", -1}, "300"},
        {{"TextCurrentLimit", -1}, "300"},
        {{"ValeurAction", -1}, "30"},
        {{"ValeurRepos", -1}, "600"},
        {{"ValeurTensionhaute", -1}, "26.0"},
        {{"ValeurTensionBasse", -1}, "19.5"},
        {{"ValeurTempoTension", -1}, "8"},
        {{"ValeurPosition", 2}, "75.00"},
        {{"Text_power", -1}, "24.00"},
        {{"Text_IMotor", -1}, "6"},  // at rest
        {{"LabelLimit", -1}, " 2 %"},
        {{"Text_Decrease", -1}, "0"},
        {{"Text_increase", -1}, "0"},
        {{"DateModification", -1}, "2025-03-14 09:26:53"},
        {{"ListeUnites", -1}, "Feet-Meter"},
        {{"LabelUnitePoint", 1}, "Feet"},
        {{"LabelUnitePoint", 0}, "Meter"},
        {{"ValeurEtalonnageHaut", 0}, "15.00"},
        {{"ValeurEtalonnageBas", 0}, "2.00"},
        {{"ValeurEtalonnageHaut", 1}, "49.0"},
        {{"ValeurEtalonnageBas", 1}, "7.0"},
        {{"BandeMorte", -1}, "150"},
        {{"LabelDeadBand", -1}, "150"},
        {{"ValeurPointHaut", -1}, "4.0"},
    };
    for (const auto& [control, shown] : expected) {
        EXPECT_EQ(text(control.first, control.second), shown)
            << control.first << "(" << control.second << ")";
    }
    // Counter 1 is left out because it holds -1 and already has its own row in the table.
    for (int j = 0; j < 8; ++j) {
        if (j != 1) {
            EXPECT_EQ(text("ctn_text", j), std::to_string(100 + j));
        }
    }
    EXPECT_DOUBLE_EQ(state.Position, 75);
    EXPECT_DOUBLE_EQ(form("ProgressBar1").value(), 75);
    EXPECT_EQ(form("Text_power").foreColor(), form::colors::kGreen);
    EXPECT_EQ(form("LeResume").foreColor(), form::colors::kBlue);
    EXPECT_NE(text("LeResume").find("20 mA Output in Feet-->49.0\r\n"), std::string::npos);
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(BenchTest, AnActuatorUnpluggedAfterTheSerialNumberEndsTheReadWithOneBoxAndNoHang) {
    // A plausible version is put in place first, so that finding "--" afterwards proves the failed
    // read replaced the old text.
    form("Version").setText("(23) 2.70");
    // The serial number takes four frames, one for each byte. It arrives whole, and the first
    // frame after it gets no answer.
    device.framesLeft = 4;
    form("Lire").userClick();
    EXPECT_EQ(text("NumeroSerie"), "330127");
    ASSERT_EQ(boxes(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (Time Out)");
    // Every value the read did not get shows as not known, never as a number.
    EXPECT_EQ(text("Version"), "--");
    EXPECT_EQ(text("Labelvaldatemod", 3), "--");
    EXPECT_EQ(text("ctn_text", 0), "--");
    EXPECT_EQ(text("FrameCPUCTN"), "CPU counters (Bootloader V--)");
    // This control goes empty, while the labels around it get two dashes.
    EXPECT_EQ(text("ValeurCourantMax"), "");
    EXPECT_EQ(text("DateModification"), "--");
    EXPECT_EQ(text("ValeurPosition", 2), "--");
    // A read that fails must still release the form and hide its progress display, or the window
    // would stay blocked.
    EXPECT_FALSE(form.busy());
    EXPECT_FALSE(form("ProgressLecture").visible());
}

TEST_F(BenchTest, MonitoringFollowsTheMotorAndStopsWithOneBoxWhenTheActuatorIsUnplugged) {
    internal().setS32(address::kPresentPosition, 0);
    internal().setS32(address::kHighPoint, 4 * 5460);
    form("LectureContinu").userClick();
    ASSERT_TRUE(form("TimerLecture").running());
    tick();
    // A position of zero is shown as 0.01, not as 0.00.
    EXPECT_EQ(text("ValeurPosition", 2), "0.01");

    // Mode 1 switches the override on. Of a travel of four turns, 75 % is three turns, so the
    // motor arrives after about three seconds and the five ticks leave some margin.
    ASSERT_TRUE(objects.monitoring.EnvoieForcage(1, 75));  // three turns away at a turn a second
    std::vector<double> positions;
    for (int second = 0; second < 5; ++second) {
        tick();
        positions.push_back(state.Position);
        if (second == 0) {
            EXPECT_EQ(text("Text_IMotor"), "185");     // running
            EXPECT_EQ(text("LabelLimit"), " 92.5 %");  // of the 200 mA limit
        }
    }
    // Equal neighbours count as sorted, so the samples taken after arrival do not break the check.
    // The first sample is only held between bounds, because the motor is still under way then.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GT(positions[0], 0.005);
    EXPECT_LT(positions[0], 75);
    EXPECT_DOUBLE_EQ(positions.back(), 75);
    EXPECT_EQ(text("ValeurPosition", 2), "75.00");
    EXPECT_EQ(text("Text_IMotor"), "6");
    EXPECT_EQ(text("Text_increase"), "1");
    EXPECT_EQ(boxes(), 0u);

    device.unplug();
    // The first tick without an answer has to report the loss, clear the check box and stop the
    // timer together; otherwise a new box would appear every second.
    tick();
    EXPECT_EQ(boxes(), 1u);
    EXPECT_FALSE(form("LectureContinu").checked());
    EXPECT_FALSE(form("TimerLecture").running());
    // The helper goes on calling the timer after it has stopped, and the number of boxes must not
    // grow.
    tick(3);
    EXPECT_EQ(boxes(), 1u);
    // The last values stay, greyed as no longer current.
    EXPECT_EQ(text("ValeurPosition", 2), "75.00");
    EXPECT_EQ(form("ValeurPosition", 2).foreColor(), form::colors::kGrey);
    EXPECT_EQ(form("Text_IMotor").foreColor(), form::colors::kGrey);
}
