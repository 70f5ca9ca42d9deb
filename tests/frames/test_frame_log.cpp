// Every exchange of the healthy operations, in order, with the boxes they show, against
// recordings kept beside this test. A change of structure must leave them as they are; a change
// of behaviour on the wire shows here first. ETORQ_RECORD_FRAMES=1 writes the recordings anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/ScreenFixture.h"

using namespace mx;

namespace {

struct FrameLogTest : ::testing::Test, test::ScreenFixture {
    FrameLogTest() : ScreenFixture(Options{.load = false, .maintenance = true}) {}

    // Runs `operation` and compares its frames, replies and boxes with the recording `name`.
    void expectRecording(const std::string& name, const std::function<void()>& operation) {
        access.log.clear();
        forgetBoxes();
        operation();
        std::string text;
        for (const std::string& line : access.log) {
            text += line + "\n";
        }
        for (const std::string& box : boxTexts()) {
            text += "box: " + box + "\n";
        }
        const std::string path = std::string(ETORQ_RECORDINGS_DIR) + "/" + name + ".frames";
        if (std::getenv("ETORQ_RECORD_FRAMES") != nullptr) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            return;
        }
        std::ifstream recorded(path, std::ios::binary);
        ASSERT_TRUE(recorded.is_open()) << path;
        std::stringstream expected;
        expected << recorded.rdbuf();
        EXPECT_EQ(text, expected.str()) << name;
    }

    // Start-up with the actuator picked in the device list, then the activation's full read.
    void start() {
        pickDevice();
        main.Form_Load();
        activate();
    }

    void click(const std::string& name, int index = -1) { form(name, index).userClick(); }
};

TEST_F(FrameLogTest, StartUpListsTheDevicesAndReadsTheActuator) {
    expectRecording("start_up", [this] { start(); });
}

TEST_F(FrameLogTest, FullRead) {
    start();
    expectRecording("full_read", [this] { click("Lire"); });
}

TEST_F(FrameLogTest, ConfigurationWrite) {
    start();
    expectRecording("configuration", [this] {
        form("ValeurCourantMax").setText("300");
        form("BandeMorte").setText("150");
        form("ValeurAction").setText("30");
        form("ValeurRepos").setText("600");
        click("Programmer");
    });
}

TEST_F(FrameLogTest, StaticCalibration) {
    start();
    expectRecording("static_calibration", [this] {
        form("ModeCalibration").setSelected(0);
        type("ValeurEtalonnageHaut", 1, "100");
        type("ValeurEtalonnageBas", 1, "10");
        form("ValeurEtalonnageTopBas").setText("1.5");
        form("ValeurEtalonnageTopHaut").setText("20");
        click("Etalonnage");
        click("SetRange");
    });
}

TEST_F(FrameLogTest, DynamicCalibration) {
    start();
    expectRecording("dynamic_calibration", [this] {
        form("ModeCalibration").setSelected(1);
        type("ValeurEtalonnageHaut", 0, "10");
        type("ValeurEtalonnageBas", 0, "2");
        type("ValeurEtalonnageHautReel", 0, "8");
        click("Etalonnage");
        click("MoteurMoins");
        fakes.clock.sleepMs(1000);
        click("ArretMoteur");
        click("EtalonnagePointBas");
        click("MoteurPlus");
        fakes.clock.sleepMs(3000);
        click("ArretMoteur");
        click("EtalonnagepointHaut");
        click("SetRange");
    });
}

TEST_F(FrameLogTest, CancelCalibration) {
    start();
    expectRecording("cancel_calibration", [this] {
        click("Etalonnage");
        click("ExitEtalonnage");
    });
}

TEST_F(FrameLogTest, QuickSet) {
    start();
    expectRecording("quick_set", [this] { click("QSNQuickSet"); });
}

TEST_F(FrameLogTest, FactoryWrites) {
    start();
    expectRecording("factory_writes", [this] {
        form("ValeurNumeroSerie").setText("330199");
        click("ProgNumeroSerie");
        form("ValeurTensionhaute").setText("28.5");
        form("ValeurTensionBasse").setText("18");
        form("ValeurTempoTension").setText("12");
        click("CommandPrgVoltage");
        click("cmdAutotest");
    });
}

TEST_F(FrameLogTest, CounterClearings) {
    start();
    expectRecording("counter_clearings", [this] {
        click("RazCtn");
        click("RazCompteurs");
    });
}

TEST_F(FrameLogTest, MonitoringAndOverride) {
    start();
    expectRecording("monitoring_override", [this] {
        form("LectureContinu").userClick();
        for (int tick = 0; tick < 3; ++tick) {
            fakes.clock.sleepMs(1000);
            form("TimerLecture").timerTick();
        }
        form("ValeurSetPoint").setText("75");
        click("CheckOverid");
        click("CheckOverid");
        form("LectureContinu").userClick();
    });
}

}  // namespace
