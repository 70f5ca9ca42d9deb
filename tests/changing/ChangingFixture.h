#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "screen/Calibration.h"
#include "screen/Factory.h"
#include "screen/Programming.h"
#include "tests/support/ScreenFixture.h"

namespace mx::test {

// Both memories of the actuator: internal 0-255, then external 512-767.
using Memories = std::map<int, int>;

// The whole main window in maintenance mode, activated (lists filled, actuator read) on the
// simulated actuator, with helpers to see what the calibration, configuration and factory
// commands change in the actuator's memories.
struct ChangingFixture : ::testing::Test, ScreenFixture {
    static constexpr int32_t kActuator = sim::kCurrentMx33Id;

    ChangingFixture() : ScreenFixture(Options{.maintenance = true}) {
        activate();
        forgetBoxes();
    }

    Calibration& calibration() { return *screen.calibration; }
    Factory& factory() { return *screen.factory; }
    sim::Device& actuator() { return device(); }

    void unplug() { bench.setPlugged(kActuator, false, nowMs()); }
    void plug() { bench.setPlugged(kActuator, true, nowMs()); }
    // The actuator answers `count` more frames, then none.
    void answerOnly(size_t count) {
        const size_t last = access.frames.size() + count;
        access.deafTo = [this, last](const ByteArray&) { return access.frames.size() > last; };
    }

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
        return access.framesOf(code, from);
    }
    size_t framesSent() const { return access.frames.size(); }

    bool visible(const std::string& name, int index = -1) { return form(name, index).visible(); }
    void click(const std::string& name) { form(name).userClick(); }
    void select(const std::string& name, int item) { form(name).userSelect(item); }
};

}  // namespace mx::test
