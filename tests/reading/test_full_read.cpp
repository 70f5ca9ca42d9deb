#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Encodings.h"
#include "protocol/MemoryMap.h"
#include "tests/reading/ReadingFixture.h"
#include "tests/reading/ReadingObjects.h"

using namespace mx;

namespace {

struct FullReadTest : test::ReadingFixture {
    test::ReadingObjects objects{screen};
    FullRead& read = objects.fullRead;

    std::string text(const std::string& name, int index = -1) { return form(name, index).text(); }
    void setLong(int address, int32_t value) {
        if (address >= address::kExternalBase) {
            device.setExternal(address, EntierVersOctets(value));
        } else {
            device.setInternal(address, EntierVersOctets(value));
        }
    }
    void setWord(int address, int value) { device.setInternal(address, MotVersOctets(value)); }
    void setMeasure(int k, int value) {
        device.measures[k] = static_cast<uint8_t>(value & 0xFF);
        device.measures[k + 1] = static_cast<uint8_t>(value >> 8);
    }
    size_t boxes() const { return fakes.dialogs.boxes.size(); }
};

}  // namespace

TEST_F(FullReadTest, SerialNumberAndCountersAreSigned32BitDecimals) {
    const std::pair<ByteArray, std::string> cases[] = {
        {{0x01, 0x01, 0x00, 0x00}, "257"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {{0x00, 0x00, 0x00, 0x80}, "-2147483648"},
    };
    for (const auto& [bytes, shown] : cases) {
        SCOPED_TRACE(shown);
        device.setInternal(address::kSerialNumber, bytes);
        device.setExternal(address::CpuCounter(9), bytes);
        EXPECT_TRUE(read.LitNumeroSerie());
        EXPECT_EQ(text("NumeroSerie"), shown);
        EXPECT_EQ(text("ValeurNumeroSerie"), shown);
        read.LitCompteurs();
        EXPECT_EQ(text("ctn_text", 9), shown);
    }
}

TEST_F(FullReadTest, ParametersAreDecodedIntoTheirFormats) {
    struct Case {
        int bootHigh, bootLow;
        int32_t commands, duration;
        int current;
        const char* caption;
        const char* average;
        const char* currentShown;
    };
    const Case cases[] = {
        {2, 4, 0, 1000, 53, "CPU counters (Bootloader V204)", "0", "100"},
        {1, 12, 4, 10, 0, "CPU counters (Bootloader V1012)", "2", "0"},  // 2.5 to even
        {0, 0, 4, 14, 1, "CPU counters (Bootloader V00)", "4", "2"},     // 3.5 to even
        {3, 0, -5, 100, -53, "CPU counters (Bootloader V300)", "0", "-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        device.setExternal(address::kBootloaderLow, {uint8_t(c.bootLow), uint8_t(c.bootHigh)});
        setLong(address::kMotorCommands, c.commands);
        setLong(address::kMotorDuration, c.duration);
        setWord(address::kMaxCurrent, c.current);
        read.LitParametres();
        EXPECT_EQ(text("FrameCPUCTN"), c.caption);
        EXPECT_EQ(text("NbCommandesMoteur"), std::to_string(c.commands));
        EXPECT_EQ(text("DureeTotaleCommande"), std::to_string(c.duration));
        EXPECT_EQ(text("DureeMoyenne"), c.average);
        EXPECT_EQ(text("ValeurCourantMax"), c.currentShown);
        EXPECT_EQ(text("TextCurrentLimit"), c.currentShown);
    }
    setWord(address::kActionTime, 3600);
    setWord(address::kRestTime, 0);
    setWord(address::kHighVoltage, 24 * 910);
    setWord(address::kLowVoltage, 18 * 910 + 500);
    setWord(address::kHighVoltageDelay, 30);
    fakes.locale.separator = ',';
    read.LitParametres();
    EXPECT_EQ(text("ValeurAction"), "3600");
    EXPECT_EQ(text("ValeurRepos"), "0");
    EXPECT_EQ(text("ValeurTensionhaute"), "24,0");
    EXPECT_EQ(text("ValeurTensionBasse"), "18,5");
    EXPECT_EQ(text("ValeurTempoTension"), "30");
    EXPECT_EQ(boxes(), 0u);
}

// The position and its bar are held between 0.005 and 100; the field shows a position beyond the
// calibrated end points as it is, in orange.
TEST_F(FullReadTest, PositionIsAShareOfTheTravelHeldBetween0005And100) {
    struct Case {
        int32_t present, high;
        double position;
        const char* shown;
    };
    const Case cases[] = {
        {0, 0, 0.005, "0.01"},           {123, 0, 0.005, "0.01"},
        {2500, 10000, 25, "25.00"},      {10001, 10000, 100, "100.00"},
        {-50, 10000, 0.005, "-0.50"},    {1, 10000, 0.005, "0.01"},
        {3333, 10000, 33.3, "33.30"},    {10000, 10000, 100, "100.00"},
        {10500, 10000, 100, "105.00"},   {-2000, 10000, 0.005, "-20.00"},
        {-10500, -10000, 100, "105.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " of " + std::to_string(c.high));
        setLong(address::kPresentPosition, c.present);
        setLong(address::kHighPoint, c.high);
        read.LitPosition();
        EXPECT_DOUBLE_EQ(state.Position, c.position);
        EXPECT_DOUBLE_EQ(form("ProgressBar1").value(), c.position);
        EXPECT_EQ(text("ValeurPosition", 2), c.shown);
        const bool outside = c.shown[0] == '-' || std::string(c.shown) == "105.00";
        EXPECT_EQ(form("ValeurPosition", 2).foreColor(),
                  outside ? form::colors::kOrange : form::colors::kLiveText);
    }
}

TEST_F(FullReadTest, APositionReadStopsAtTheFirstFailedByteOfTheHighPoint) {
    setLong(address::kPresentPosition, 2500);
    setLong(address::kHighPoint, 10000);
    form("LectureContinu").setChecked(true);  // monitoring runs
    ASSERT_TRUE(form("TimerLecture").running());
    form("ValeurPosition", 2).setText("40.00");
    state.Position = 40;
    device.frames.clear();
    device.answersLeft = 6;  // A and the first two bytes of B
    read.LitPosition();
    ASSERT_EQ(device.frames.size(), 6u);  // neither byte 9 nor the live measures were asked
    EXPECT_EQ(device.frames.back()[1], address::kHighPoint + 1);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_DOUBLE_EQ(state.Position, 40);
    EXPECT_EQ(text("ValeurPosition", 2), "40.00");  // the last position, greyed
    EXPECT_EQ(form("ValeurPosition", 2).foreColor(), form::colors::kGrey);
    EXPECT_FALSE(form("LectureContinu").checked());
    EXPECT_FALSE(form("TimerLecture").running());
}

TEST_F(FullReadTest, LiveMeasuresShowTheMotorCurrentAndItsShareOfTheLimit) {
    struct Case {
        int current;
        const char* limit;
        const char* currentShown;
        const char* limitShown;
        const char* share;
        double bar;
    };
    const Case cases[] = {
        {50, "200", "50", "200", " 25 %", 25},         {300, "200", "300", "200", " 100 %", 100},
        {1, "200", "1", "200", " 0.5 %", 0.5},         {25, "200", "25", "200", " 12.5 %", 12.5},
        {0, "200", "1", "200", " 0.5 %", 0.5},        // current held at 1
        {1500, "2000", "1000", "2000", " 50 %", 50},  // and at 1000
        {10, "0", "10", "1", " 100 %", 100},          // limit held at 1
        {1, "5000", "1", "5000", " 0.0001 %", 0.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " mA of " + c.limit);
        setMeasure(2, c.current);
        form("TextCurrentLimit").setText(c.limit);
        read.LitPosition();
        EXPECT_EQ(text("Text_IMotor"), c.currentShown);
        EXPECT_EQ(text("TextCurrentLimit"), c.limitShown);
        EXPECT_EQ(text("LabelLimit"), c.share);
        EXPECT_DOUBLE_EQ(form("ProgressBar3").value(), c.bar);
    }
    EXPECT_DOUBLE_EQ(form("ProgressBar2").value(), 1);
}

TEST_F(FullReadTest, SupplyAndMovementsComeFromTheLiveMeasures) {
    setMeasure(0, 2184);  // 24 V x 91
    setMeasure(12, 65535);
    setMeasure(14, 7);
    const std::pair<int, form::Rgb> cases[] = {
        {0, form::colors::kRed},
        {1, form::colors::kOrange},
        {3, form::colors::kOrange},  // an unknown status leaves the colour
        {2, form::colors::kGreen},
    };
    for (const auto& [status, colour] : cases) {
        SCOPED_TRACE(status);
        setMeasure(4, status);
        read.LitPosition();
        EXPECT_EQ(form("Text_power").foreColor(), colour);
    }
    EXPECT_EQ(text("Text_power"), "24.00");
    EXPECT_EQ(text("Text_Decrease"), "65535");
    EXPECT_EQ(text("Text_increase"), "7");
}

TEST_F(FullReadTest, TheRangeIsReadInTheLayoutItsMarkNames) {
    struct Case {
        int mark;
        int code;
        int low0, high0, low1, high1;
        const char* unit;
        std::vector<std::string> shown;  // Haut(0), Bas(0), Haut(1), Bas(1), BandeMorte
    };
    const Case cases[] = {
        {214, 1, 100, 1234, 20, 250, "PSI-bar", {"12.34", "1.00", "25.0", "2.0", "120"}},
        {214, 0, 15, 320, 3, 50, "GPM-L/s", {"32.0", "1.5", "50", "3", "120"}},
        {255, 2, 15, 320, 3, 50, "PSI-mhd", {"32.0", "1.5", "5.0", "0.3", "120"}},
        {214, 3, 4, 9, 13, 30, "Feet-Meter", {"9.00", "4.00", "30.0", "13.0", "120"}},
        {214, 4, 40, 1000, 40, 1000, "%-%", {"100.0", "004.0", "100.0", "004.0", "120"}},
        {213, 1, 100, 1234, 20, 250, "PSI-bar", {"12.34", "1.00", "2.5", "0.2", "120"}},
        {213, 3, 4, 1234, 13, 250, "Feet-Meter", {"1234.00", "4.00", "250.0", "13.0", "120"}},
        {212, 0, 15, 320, 3, 50, "GPM-L/s", {"32.0", "1.5", "5", "0", "120"}},
        {212, 3, 4, 1234, 13, 250, "Feet-Meter", {"1234.00", "4.00", "250.0", "13.0", "120"}},
        {212, 4, 40, 1000, 40, 1000, "%-%", {"100.0", "004.0", "100.0", "004.0", "120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mark) + " / " + c.unit);
        device.internal[address::kRangeLayoutMark] = uint8_t(c.mark);
        device.internal[address::kUnitIndex] = uint8_t(c.code);
        setWord(address::kLowValueRight, c.low0);
        setWord(address::kHighValueRight, c.high0);
        setWord(address::kLowValueLeft, c.low1);
        setWord(address::kHighValueLeft, c.high1);
        setWord(address::kDeadBand, 120);
        form("BandeMorte").setText("");
        form("ValeurEtalonnageHaut", c.code % 2).setFocus();  // a focused column changes nothing
        read.LitEtalonnage();
        EXPECT_EQ(form("ListeUnites").text(), c.unit);
        EXPECT_EQ((std::vector<std::string>{text("ValeurEtalonnageHaut", 0),
                                            text("ValeurEtalonnageBas", 0),
                                            text("ValeurEtalonnageHaut", 1),
                                            text("ValeurEtalonnageBas", 1), text("BandeMorte")}),
                  c.shown);
        EXPECT_EQ(text("LabelDeadBand"), "120");
        EXPECT_EQ(text("ValeurEtalonnageHautReel", 0), c.shown[0]);
        EXPECT_EQ(text("ValeurEtalonnageHautReel", 1), c.shown[2]);
    }
}

TEST_F(FullReadTest, TheFirstLayoutFillsOneColumnAndConvertsTheOther) {
    struct Case {
        int code;
        const char* unit;
        int column;
        std::vector<std::string> shown;  // Haut(0), Bas(0), Haut(1), Bas(1)
    };
    const Case cases[] = {
        {2, "GPM-L/s", 1, {"3.2", "0.6", "50", "10"}},
        {0, "PSI-bar", 0, {"50.00", "10.00", "725.2", "145.0"}},
        {1, "PSI-bar", 1, {"3.45", "0.69", "50.0", "10.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        device.internal[address::kRangeLayoutMark] = 200;
        device.internal[address::kUnitIndex] = uint8_t(c.code);
        setWord(address::kHighValueRight, 500);
        setWord(address::kLowValueRight, 100);
        setWord(address::kDeadBand, 120);
        form("BandeMorte").setText("90");
        read.LitEtalonnage();
        EXPECT_EQ(form("ListeUnites").text(), c.unit);
        EXPECT_EQ((std::vector<std::string>{
                      text("ValeurEtalonnageHaut", 0), text("ValeurEtalonnageBas", 0),
                      text("ValeurEtalonnageHaut", 1), text("ValeurEtalonnageBas", 1)}),
                  c.shown);
        EXPECT_EQ(objects.units.IndexFocus, c.column);
        EXPECT_EQ(text("BandeMorte"), "90");  // the first layout has no dead band
    }

    device.internal[address::kUnitIndex] = 3;  // no first-layout column for this unit
    form("ValeurEtalonnageHaut", 1).setText("7");
    read.LitEtalonnage();
    EXPECT_EQ(form("ListeUnites").text(), "Feet-Meter");
    EXPECT_EQ(text("ValeurEtalonnageHaut", 1), "0.0");  // reset by the unit change only
}

TEST_F(FullReadTest, AnUnknownUnitCodeKeepsTheSelection) {
    device.internal[address::kRangeLayoutMark] = 214;
    device.internal[address::kUnitIndex] = 9;
    setWord(address::kHighValueRight, 1234);
    read.LitEtalonnage();
    EXPECT_EQ(form("ListeUnites").text(), "PSI-bar");
    EXPECT_EQ(text("ValeurEtalonnageHaut", 0), "12.34");
}

TEST_F(FullReadTest, TravelIsTheAbsoluteHighPointInTurns) {
    const std::pair<int32_t, const char*> cases[] = {
        {2 * 5460, "2.0"}, {-2 * 5460, "2.0"}, {0, "0.0"}, {8190, "1.5"}, {5460 * 150, "150.0"}};
    for (const auto& [counts, turns] : cases) {
        SCOPED_TRACE(counts);
        setLong(address::kHighPoint, counts);
        read.LitPointHaut();
        EXPECT_EQ(text("ValeurPointHaut"), turns);
    }
}

TEST_F(FullReadTest, TheModificationDateIsTheStoredStamp) {
    setLong(address::kCalibrationDate, DateVersSecondes(LocalDateTime{2024, 2, 29, 12, 0, 0}));
    read.LitDateModification();
    EXPECT_EQ(text("DateModification"), "29/02/2024 12:00:00");
}

TEST_F(FullReadTest, AReadShowsTheBusyPointerTheProgressAndItsCancelAndEndsBlue) {
    struct Watcher : form::FormObserver {
        void controlChanged(form::Control& control, form::Property property) override {
            if (control.name() == "ProgressLecture" && property == form::Property::Value) {
                values.push_back(control.value());
                EXPECT_TRUE(form->busy());
                EXPECT_TRUE(form->operationRunning());
            }
            // Shown as the read starts, hidden as it ends: the bar and the button that stops it.
            if (property == form::Property::Visible &&
                (control.name() == "ProgressLecture" || control.name() == "CancelRead")) {
                shown.push_back(control.name() + (control.visible() ? " shown" : " hidden"));
            }
        }
        void focusRequested(form::Control&) override {}
        void busyChanged(bool busy) override { busyStates.push_back(busy); }
        void operationChanged() override { operations.push_back(form->operationRunning()); }
        void hideRequested() override {}
        form::Form* form = nullptr;
        std::vector<double> values;
        std::vector<bool> busyStates;
        std::vector<bool> operations;
        std::vector<std::string> shown;
    } watcher;
    watcher.form = &form;
    form.setObserver(&watcher);
    for (int address : address::kRecords) {
        setLong(address, 1000);  // every record holds a stamp and the range has both columns:
    }                            // the longest read
    device.internal[address::kRangeLayoutMark] = 214;
    form("Lire").userClick();
    form.setObserver(nullptr);

    EXPECT_EQ(watcher.busyStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(watcher.operations, (std::vector<bool>{true, false}));
    EXPECT_EQ(watcher.shown,
              (std::vector<std::string>{"ProgressLecture shown", "CancelRead shown",
                                        "ProgressLecture hidden", "CancelRead hidden"}));
    // The bar moves after every exchange.
    EXPECT_GE(watcher.values.size() + 1, device.frames.size());
    ASSERT_FALSE(watcher.values.empty());
    EXPECT_TRUE(std::is_sorted(watcher.values.begin(), watcher.values.end()));
    EXPECT_DOUBLE_EQ(watcher.values.back(), form("ProgressLecture").maximum());
    EXPECT_FALSE(form("ProgressLecture").visible());
    EXPECT_FALSE(form("CancelRead").visible());
    EXPECT_EQ(form("LeResume").foreColor(), form::colors::kBlue);
    EXPECT_EQ(form("LeResume").text().find("Calibration Mode"), std::string::npos);
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(FullReadTest, AnUnpluggedActuatorStopsTheReadAtTheSerialNumber) {
    device.answersLeft = 2;
    form("NumeroSerie").setText("--");
    form("Lire").userClick();
    EXPECT_EQ(boxes(), 1u);
    EXPECT_EQ(text("NumeroSerie"), "--");
    EXPECT_EQ(device.frames.size(), 2u);  // nothing else was asked
    EXPECT_FALSE(form.busy());
    EXPECT_FALSE(form("ProgressLecture").visible());
}

TEST_F(FullReadTest, AnActuatorUnpluggedAfterTheSerialNumberEndsTheReadWithOneBox) {
    setLong(address::kSerialNumber, 4711);
    form("LectureContinu").setChecked(true);  // monitoring runs
    ASSERT_TRUE(form("TimerLecture").running());
    form("Version").setText("(23) 2.70");
    ASSERT_EQ(boxes(), 0u);
    device.answersLeft = 4;
    form("Lire").userClick();
    EXPECT_EQ(text("NumeroSerie"), "4711");
    EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes.at(0).text, "MXA/MXB Absent (Time Out)");
    // What was not read shows as not known, never as a number.
    EXPECT_EQ(text("Version"), "--");
    EXPECT_EQ(text("Labelvaldatemod", 0), "--");
    EXPECT_EQ(text("ctn_text", 3), "--");
    EXPECT_EQ(text("ValeurCourantMax"), "");
    EXPECT_EQ(text("DateModification"), "--");
    EXPECT_NE(text("LeResume").find("did not complete"), std::string::npos);
    EXPECT_FALSE(form("LectureContinu").checked());  // a failed read stops the monitoring
    EXPECT_FALSE(form("TimerLecture").running());
    EXPECT_FALSE(form.busy());
}
