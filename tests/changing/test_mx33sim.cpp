// The main window on an mx33sim of the test's own, reached through our libKRVINTFC.so as the
// program reaches it; what the actuator holds is read back with `mx33sim ctl dump`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "link/KrvintfcLibrary.h"
#include "protocol/MemoryMap.h"
#include "screen/Calibration.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;

namespace {

constexpr int32_t kActuator = sim::kCurrentMx33Id;

class Mx33simTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        // Only the current actuator stays on the bench: an actuator that needs an update would
        // be all the device list offers.
        for (const int32_t other : {sim::kLegacyMx33Id, sim::kOtherProductId}) {
            ctl({"unplug", std::to_string(other)});
        }
        std::string config = test::ReadBytes(std::string(ETORQ_DATA_DIR) + "/config.xml");
        for (const auto& [from, to] :
             {std::pair{"<Splash>True</Splash>", "<Splash>False</Splash>"},
              std::pair{"<Maintenance>False</Maintenance>", "<Maintenance>True</Maintenance>"}}) {
            const size_t at = config.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            config.replace(at, std::string(from).size(), to);
        }
        test::WriteBytes(folder.file("config.xml"), config);
        store = std::make_unique<ConfigStore>(folder.path().string());
        main = std::make_unique<ui::MainScreen>(
            ui::Platform{library, *store, fakes.services, windows, starter, folder.path().string(),
                         folder.path().string()});
        // The technician picks the current actuator in the device list.
        windows.actions.push_back([](form::Form& dialog) {
            form::Control& list = dialog("Listetorq");
            for (int line = 0; line < list.itemCount(); ++line) {
                if (list.itemData(line) == kActuator) {
                    if (list.selected() == line) {
                        list.userClick();
                    } else {
                        list.setSelected(line);
                    }
                }
            }
        });
        main->Form_Load();
        ASSERT_EQ(main->state().UsbId, kActuator);
        main->Form_Activate();
        fakes.dialogs.boxes.clear();
    }

    form::Control& control(const std::string& name, int index = -1) {
        return main->form()(name, index);
    }
    void type(const std::string& name, int index, const std::string& text) {
        control(name, index).setFocus();
        control(name, index).userSetText(text);
    }
    void click(const std::string& name) { control(name).userClick(); }
    Calibration& calibration() { return *main->screen().calibration; }

    void ctl(const std::vector<std::string>& args) {
        const sim::test::ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The actuator as `mx33sim ctl dump` prints it.
    sim::StoredDevice dump() {
        const sim::test::ProgramRun run = sim.ctl({"dump", std::to_string(kActuator)});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto device = sim::ParseDump(run.out);
        EXPECT_TRUE(device.has_value()) << run.out;
        return device.value_or(sim::StoredDevice{});
    }
    static int word(const sim::Eeprom& memory, int address) {
        return memory.at(address) | memory.at(address + 1) << 8;
    }
    int32_t nowStamp() { return DateVersSecondes(fakes.clock.now()); }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : fakes.dialogs.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // Static calibration in PSI-bar: 100 PSI at 20 mA, 10 PSI at 4 mA, 1.5 and 20 turns.
    void calibrateStatically() {
        control("ModeCalibration").setSelected(0);
        control("ListeUnites").setSelected(1);
        type("ValeurEtalonnageHaut", 1, "100");
        type("ValeurEtalonnageBas", 1, "10");
        control("ValeurEtalonnageTopBas").setText("1.5");
        control("ValeurEtalonnageTopHaut").setText("20");
        click("Etalonnage");
        ASSERT_TRUE(calibration().ModeEtalonnage);
        click("SetRange");
    }

    sim::test::SimProcess sim;
    test::TempFolder folder;
    test::FakeServices fakes;
    KrvintfcLibrary library{fakes.dialogs, HandleTimeouts{150, 30, 150}};
    std::unique_ptr<ConfigStore> store;
    test::FakeWindows windows;
    test::FakeStarter starter;
    std::unique_ptr<ui::MainScreen> main;
};

TEST_F(Mx33simTest, StaticCalibrationThenQuickSetAsTheDumpShowsThem) {
    control("ValeurAction").setText("30");
    control("ValeurRepos").setText("600");
    control("BandeMorte").setText("200");
    const int32_t from = nowStamp();
    calibrateStatically();
    EXPECT_EQ(boxTexts().back(), "Calibration done");

    sim::StoredDevice device = dump();
    EXPECT_EQ(word(device.internal, address::kHighValueRight), 689);
    EXPECT_EQ(word(device.internal, address::kHighValueLeft), 1000);
    EXPECT_EQ(word(device.internal, address::kLowValueRight), 69);
    EXPECT_EQ(word(device.internal, address::kLowValueLeft), 100);
    EXPECT_EQ(device.internal.at(address::kUnitIndex), 1);
    EXPECT_EQ(device.internal.at(address::kRangeLayoutMark), 214);
    EXPECT_EQ(word(device.internal, address::kActionTime), 30);
    EXPECT_EQ(word(device.internal, address::kRestTime), 600);
    EXPECT_EQ(word(device.internal, address::kDeadBand), 200);
    EXPECT_EQ(device.internal.s32(address::kHighPoint), 9100 * 12);  // 20 turns sent
    const int32_t calibrated = device.internal.s32(address::kCalibrationDate);
    EXPECT_GE(calibrated, from);
    EXPECT_LE(calibrated, nowStamp());
    const int record = address::kLastCalibration - address::kExternalBase;
    EXPECT_GE(device.external.s32(record), from);
    const std::string stamp(device.external.bytes.begin() + record + 4,
                            device.external.bytes.begin() + record + 32);
    EXPECT_EQ(stamp, "WS12_tech                   ");

    const sim::StoredDevice calibratedDevice = device;
    fakes.dialogs.boxes.clear();
    click("QSNQuickSet");
    ASSERT_EQ(boxTexts().size(), 2u);  // asked first, told after
    EXPECT_EQ(boxTexts()[1], "MXA/MXB Quick Set");
    device = dump();
    EXPECT_EQ(word(device.internal, address::kHighValueRight), 1379);
    EXPECT_EQ(word(device.internal, address::kHighValueLeft), 2000);
    EXPECT_EQ(word(device.internal, address::kLowValueRight), 138);
    EXPECT_EQ(word(device.internal, address::kLowValueLeft), 200);
    EXPECT_EQ(word(device.internal, address::kActionTime), 0);
    EXPECT_EQ(word(device.internal, address::kRestTime), 0);
    EXPECT_EQ(word(device.internal, address::kDeadBand), 1);
    EXPECT_EQ(device.internal.s32(address::kHighPoint), 455 * 12);  // one turn
    EXPECT_GE(device.internal.s32(address::kCalibrationDate), calibrated);
    // Quick Set leaves no calibration or configuration record of its own.
    for (const int kept : {address::kLastCalibration, address::kLastConfiguration}) {
        for (int i = 0; i < address::kRecordLength; ++i) {
            const int offset = kept - address::kExternalBase + i;
            EXPECT_EQ(device.external.at(offset), calibratedDevice.external.at(offset)) << kept;
        }
    }
}

TEST_F(Mx33simTest, AnExitRefusedByTheActuatorCanBeCancelled) {
    ctl({"refuse-exit", std::to_string(kActuator), "1"});
    calibrateStatically();
    EXPECT_EQ(boxTexts().back(), "Error quitting calibration, please retry");
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(control("ExitEtalonnage").visible());
    EXPECT_TRUE(control("MoteurPlus").visible());

    fakes.dialogs.boxes.clear();
    click("ExitEtalonnage");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Are you sure?"});
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(control("Etalonnage").visible());
}

TEST_F(Mx33simTest, ACalibrationInterruptedByAnUnpluggedActuatorIsLeftOnceItIsBack) {
    control("ListeUnites").setSelected(1);
    click("Etalonnage");
    ASSERT_TRUE(calibration().ModeEtalonnage);
    ctl({"unplug", std::to_string(kActuator)});
    click("SetRange");
    EXPECT_FALSE(calibration().ModeEtalonnage);
    EXPECT_TRUE(control("ExitEtalonnage").visible());

    ctl({"plug", std::to_string(kActuator)});
    const int32_t from = nowStamp();
    fakes.dialogs.boxes.clear();
    click("ExitEtalonnage");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Are you sure?"});
    // The cancel wrote its date, so the leave command went out after it and was acknowledged.
    EXPECT_GE(dump().internal.s32(address::kCalibrationDate), from);
    EXPECT_TRUE(control("Etalonnage").visible());
    EXPECT_FALSE(control("ExitEtalonnage").visible());
}

}  // namespace
