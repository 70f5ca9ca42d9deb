#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "calibration/Factory.h"
#include "calibration/Programming.h"
#include "device/Encodings.h"
#include "device/MemoryMap.h"
#include "link/Frame.h"
#include "tests/reading/BenchDevice.h"
#include "tests/reading/ReadingFixture.h"
#include "tests/reading/ReadingObjects.h"

namespace mx::test {

// The simulated actuator, with every frame the program writes kept in order.
class RecordingBench : public BenchDevice {
  public:
    std::vector<ByteArray> frames;

    bool write(intptr_t handle, const uint8_t* data, size_t length) override {
        frames.emplace_back(data, data + length);
        return BenchDevice::write(handle, data, length);
    }
};

// Both memories of the actuator: internal 0-255, then external 512-767.
using Memories = std::map<int, int>;

// The main window's calibration, configuration and factory controls with every operation
// object, over the simulated actuator on the fake clock and a config.xml in a temp folder.
struct ChangingFixture : ReadingFixtureOn<RecordingBench> {
    std::optional<ReadingObjects> reading;
    std::optional<Programming> programming;
    std::optional<Calibration> calibration;
    std::optional<Factory> factory;

    ChangingFixture() {
        state.UsbId = BenchDevice::kActuator;
        // The travel setting exists, so that writing it can be seen.
        WriteBytes(folder.file("config.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><messages>"
                   "<Langue Nom=\"English\"></Langue><Langue Nom=\"Français\"></Langue>"
                   "</messages><Configuration><TestRandom>False</TestRandom>"
                   "<Rapport>0</Rapport></Configuration></Config>\n");
        addChangingControls();
        reading.emplace(screen);
        programming.emplace(screen);
        calibration.emplace(screen);
        factory.emplace(screen);
        screen.programming = &*programming;
        screen.calibration = &*calibration;
        screen.factory = &*factory;
        // The mode list is filled again now that its click handling is attached.
        reading->units.Donne_ListeCalibration();
    }

    void addChangingControls() {
        using form::Kind;
        for (const char* button : {"Etalonnage", "ExitEtalonnage", "SetRange", "EtalonnagePointBas",
                                   "EtalonnagepointHaut", "Programmer", "ProgNumeroSerie",
                                   "cmdAutotest", "QSNQuickSet", "CommandPrgVoltage"}) {
            add(Kind::Button, button, button);
        }
        form.add(Kind::Button, "MoteurMoins", {2000, 3000, 1500, 400}, "Moteur Moins");
        form.add(Kind::Button, "MoteurPlus", {4000, 3000, 1500, 400}, "Moteur Plus");
        form.add(Kind::Button, "ArretMoteur", {6000, 3000, 1500, 400}, "Arrêt Moteur")
            .setVisible(false);
        add(Kind::Shape, "ShapeSetRange").setVisible(false);
        add(Kind::Label, "LabelEtalonnagePointBas", "4 - Turns to Low Point");
        add(Kind::Label, "LabelEtalonnagePointHaut", "7 - Turns to High Point");
        add(Kind::Shape, "ShapeLabelEtalonnagePointBas");
        add(Kind::Shape, "ShapeLabelEtalonnagePointHaut");
        add(Kind::Label, "LabelValue20Reel", "7 - Attainable high point value");
        form("SetRange").setVisible(false);
    }

    sim::Device& actuator() { return device.actuator(); }
    int internal(int address) { return actuator().internal.at(address); }
    int external(int address) { return actuator().external.at(address - address::kExternalBase); }

    Memories memories() {
        Memories bytes;
        for (int address = 0; address < 256; ++address) {
            bytes[address] = internal(address);
        }
        for (int address = address::kExternalBase; address < 768; ++address) {
            bytes[address] = external(address);
        }
        return bytes;
    }

    // The addresses whose byte differs from `before`, with their new value, leaving out what the
    // actuator keeps up to date itself (position, travel, motor statistics).
    Memories changedSince(const Memories& before) {
        Memories changed;
        for (const auto& [address, value] : memories()) {
            const bool ownedByActuator =
                (address >= address::kPresentPosition && address < address::kHighPoint + 4) ||
                (address >= address::kMotorCommands && address < address::kMotorDuration + 4);
            if (!ownedByActuator && before.at(address) != value) {
                changed[address] = value;
            }
        }
        return changed;
    }

    int32_t nowStamp() { return DateVersSecondes(fakes.clock.now()); }
    int32_t stampAt(int address) {
        ByteArray bytes;
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(
                address < address::kExternalBase ? internal(address + i) : external(address + i)));
        }
        return OctetsVersEntier(bytes);
    }

    // Checks that the date at `address` was written between the stamps `from` and `to`, and
    // takes its four bytes out of `changed`.
    void takeDate(Memories& changed, int address, int32_t from, int32_t to) {
        const int32_t stamp = stampAt(address);
        EXPECT_GE(stamp, from) << "date at " << address;
        EXPECT_LE(stamp, to) << "date at " << address;
        for (int i = 0; i < 4; ++i) {
            changed.erase(address + i);
        }
    }

    // The same for a whole modification record, whose stamp must be this computer and user.
    void takeRecord(Memories& changed, int address, int32_t from, int32_t to) {
        takeDate(changed, address, from, to);
        const std::string stamp = "WS12_tech";
        for (int i = 0; i < address::kStampLength; ++i) {
            EXPECT_EQ(external(address + 4 + i), i < int(stamp.size()) ? stamp[i] : ' ')
                << "stamp byte " << i << " of the record at " << address;
            changed.erase(address + 4 + i);
        }
    }

    // `expected` without the bytes that already held their value before.
    static Memories newValues(const Memories& before, Memories expected) {
        std::erase_if(expected,
                      [&](const auto& entry) { return before.at(entry.first) == entry.second; });
        return expected;
    }

    // A 16-bit value as the actuator keeps it: low byte at `address`, high byte after it.
    static void putWord(Memories& memories, int address, int value) {
        memories[address] = value & 0xFF;
        memories[address + 1] = (value >> 8) & 0xFF;
    }

    // The first `count` bytes of a frame, before its zero fill and CRC.
    static ByteArray head(const ByteArray& frame, size_t count) {
        return ByteArray(frame.begin(), frame.begin() + static_cast<long>(count));
    }

    // Frames with the given command code, written since frame `from`.
    std::vector<ByteArray> framesOf(uint8_t code, size_t from = 0) {
        std::vector<ByteArray> found;
        for (size_t k = from; k < device.frames.size(); ++k) {
            if (device.frames[k][0] == code) {
                found.push_back(device.frames[k]);
            }
        }
        return found;
    }

    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : fakes.dialogs.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }
    bool visible(const std::string& name) { return form(name).visible(); }
    void click(const std::string& name) { form(name).userClick(); }
    void select(const std::string& name, int item) { form(name).setSelected(item); }
};

}  // namespace mx::test
