// The trend recorder on the main window model, on the simulated actuator inside the test process:
// what each monitoring tick leaves in the ring and in the CSV log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "protocol/Commands.h"
#include "screen/Monitoring.h"
#include "screen/TrendRecorder.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;
using trend::Series;

namespace {

struct RecorderTest : ::testing::Test, test::ScreenFixture {
    RecorderTest() {
        activate();
        forgetBoxes();
    }
    TrendRecorder& recorder() { return *screen.trend; }
    const trend::SampleRing& samples() { return recorder().samples(); }
    void startMonitoring() {
        form("LectureContinu").setChecked(true);
        ASSERT_TRUE(form("TimerLecture").running());
    }
    // One second passes, then the monitoring timer ticks.
    void tick() {
        fakes.clock.sleepMs(1000);
        form("TimerLecture").timerTick();
    }
    void overrideAt(const std::string& setPoint) {
        form("ValeurSetPoint").setText(setPoint);
        form("CheckOverid").setChecked(true);
        ASSERT_TRUE(boxTexts().empty());
    }
    std::string shown(double value, const char* pattern) {
        return FormatNumber(value, pattern, '.');
    }
};

}  // namespace

TEST_F(RecorderTest, EachTickAddsOneSampleOfWhatTheWindowShowsWhileTheMotorMoves) {
    startMonitoring();
    ASSERT_EQ(samples().size(), 0u);  // ticking the box reads no position
    overrideAt("95");
    for (int k = 1; k <= 4; ++k) {
        tick();
        ASSERT_EQ(samples().size(), static_cast<size_t>(k));
        const trend::Sample& sample = samples().newest();
        EXPECT_EQ(shown(*sample[Series::Position], "0.00"), form("ValeurPosition", 2).text());
        EXPECT_EQ(shown(*sample[Series::MotorCurrent], "0"), form("Text_IMotor").text());
        EXPECT_EQ(shown(*sample[Series::CurrentLimit], "0"), form("TextCurrentLimit").text());
        EXPECT_EQ(shown(*sample[Series::SupplyVoltage], "0.00"), form("Text_power").text());
        EXPECT_EQ(sample[Series::OverrideSetPoint], 95.0);
        EXPECT_EQ(sample.deviceId, sim::kCurrentMx33Id);
        EXPECT_EQ(sample.serialNumber, 330127);
        EXPECT_EQ(sample.time, fakes.clock.stamp());
    }
    // The motor runs towards the set point: every tick finds it further open.
    double largestCurrent = 0;
    for (size_t i = 1; i < samples().size(); ++i) {
        EXPECT_GT(*samples().at(i)[Series::Position], *samples().at(i - 1)[Series::Position]);
        largestCurrent = std::max(largestCurrent, *samples().at(i)[Series::MotorCurrent]);
    }
    EXPECT_GT(largestCurrent, 100);  // the running motor's current, not the idle one

    form("CheckOverid").setChecked(false);
    tick();
    EXPECT_FALSE(samples().newest()[Series::OverrideSetPoint].has_value());
    EXPECT_TRUE(boxTexts().empty());
}

// A set point typed while the override is on is not sent (it goes out when the box is ticked
// again): the chart and the log keep the one the actuator was sent, and none once the override is
// off or its command did not go through.
TEST_F(RecorderTest, TheSetPointRecordedIsTheOneSentNotTheOneTyped) {
    const std::string path = folder.file("run.csv");
    fakes.dialogs.chosenFiles = {path};
    ASSERT_TRUE(recorder().StartLog());
    startMonitoring();
    overrideAt("90");
    tick();
    type("ValeurSetPoint", -1, "20");
    form("ValeurSetPoint").userKeyPress(13);
    tick();
    EXPECT_EQ(samples().newest()[Series::OverrideSetPoint], 90.0);
    const auto sent = access.framesOf(CmdForcage);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 90);
    EXPECT_NE(test::ReadBytes(path).find(trend::CsvLog::Row(samples().newest())),
              std::string::npos);

    // Ticked again, the box sends what it holds, and that is what is recorded from then on.
    form("CheckOverid").setChecked(false);
    tick();
    EXPECT_FALSE(samples().newest()[Series::OverrideSetPoint].has_value());
    form("CheckOverid").setChecked(true);
    tick();
    EXPECT_EQ(samples().newest()[Series::OverrideSetPoint], 20.0);

    // A command that got no reply: nothing is known of the set point any more.
    access.deafTo = [](const ByteArray& frame) { return frame[0] == CmdForcage; };
    form("CheckOverid").setChecked(false);
    access.deafTo = nullptr;
    EXPECT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(screen.monitoring->OverrideSetPoint(), std::nullopt);
}

TEST_F(RecorderTest, ATickThatCannotReadThePositionAddsNothing) {
    startMonitoring();
    tick();
    ASSERT_EQ(samples().size(), 1u);
    bench.setPlugged(sim::kCurrentMx33Id, false, nowMs());
    tick();
    tick();
    EXPECT_EQ(samples().size(), 1u);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"MXA/MXB Absent (Time Out)"});
    EXPECT_FALSE(form("LectureContinu").checked());
}

TEST_F(RecorderTest, TheLogGetsTheHeaderThenOneRowPerTickAsItComes) {
    const std::string path = folder.file("run.csv");
    fakes.dialogs.chosenFiles = {path};
    ASSERT_TRUE(recorder().StartLog());
    EXPECT_EQ(fakes.dialogs.fileTitles, std::vector<std::string>{"eTorqMX33 - Data log"});
    // The dialog suggests a name of the actuator and the moment, beside config.xml.
    ASSERT_EQ(fakes.dialogs.fileStarts.size(), 1u);
    EXPECT_EQ(std::filesystem::path(fakes.dialogs.fileStarts[0]).parent_path(), folder.path());
    EXPECT_EQ(fakes.dialogs.fileStarts[0].rfind(folder.file("330127_2024-05-17_"), 0), 0u)
        << fakes.dialogs.fileStarts[0];
    EXPECT_TRUE(fakes.dialogs.fileStarts[0].ends_with(".csv"));
    startMonitoring();
    std::string expected = trend::CsvLog::Header();
    for (int k = 0; k < 3; ++k) {
        tick();
        expected += trend::CsvLog::Row(samples().newest());
        EXPECT_EQ(test::ReadBytes(path), expected);
    }
    EXPECT_TRUE(boxTexts().empty());
    // Stopping says what was written.
    recorder().StopLog();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"3 rows written to " + path});
    EXPECT_EQ(fakes.dialogs.boxes[0].title, "eTorqMX33 - Data log");
    tick();
    EXPECT_EQ(test::ReadBytes(path), expected);
    EXPECT_EQ(samples().size(), 4u);
    recorder().StopLog();  // stopped already: nothing to say
    EXPECT_EQ(boxTexts().size(), 1u);
}

TEST_F(RecorderTest, ALogThatCannotBeStartedOrWrittenIsSaidOnceAndMonitoringGoesOn) {
    fakes.dialogs.chosenFiles = {""};  // the user cancels the file choice
    EXPECT_FALSE(recorder().StartLog());
    EXPECT_TRUE(boxTexts().empty());

    const std::string nowhere = folder.file("gone/run.csv");
    fakes.dialogs.chosenFiles = {nowhere};
    EXPECT_FALSE(recorder().StartLog());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The data log cannot be created: " + nowhere +
                                                   " (cannot create " + nowhere +
                                                   ": No such file or directory)"});
    forgetBoxes();

    const std::filesystem::path sub = folder.path() / "sub";
    std::filesystem::create_directory(sub);
    const std::string path = (sub / "run.csv").string();
    fakes.dialogs.chosenFiles = {path};
    ASSERT_TRUE(recorder().StartLog());
    startMonitoring();
    tick();
    std::filesystem::remove_all(sub);
    for (int k = 0; k < 3; ++k) {
        tick();
    }
    EXPECT_EQ(boxTexts(),
              std::vector<std::string>{"The data log cannot be written: " + path +
                                       " (cannot open " + path + ": No such file or directory)"});
    EXPECT_FALSE(recorder().log().active());
    EXPECT_EQ(samples().size(), 4u);
    EXPECT_TRUE(form("LectureContinu").checked());
}
