#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device/Memory.h"
#include "device/Parameters.h"
#include "device/Reading.h"
#include "protocol/Bytes.h"

namespace mx {

// One byte of the actuator's memories as the program last asked for it.
struct ByteCell {
    uint8_t value = 0;  // 0 when it was not read or its read failed
    Outcome outcome = Outcome::NotRead;
};

// A modification record: when, and by whom ("computer_user", 28 characters as stored).
struct ModificationRecord {
    int32_t stamp = 0;               // seconds since 1970-01-01 local time; 0 or -1 mean no record
    std::optional<std::string> who;  // nothing when its bytes were not all read
    bool present() const { return stamp != 0 && stamp != -1; }
};

// The live measures block of command 0xF2, decoded.
struct LiveMeasures {
    int supplyCounts = 0;  // supply voltage x 91
    int motorCurrent = 0;  // mA
    int supplyStatus = 0;  // 0, 1 or 2
    int decreases = 0;
    int increases = 0;
    double supplyVolts() const { return supplyCounts / 91.0; }
};
LiveMeasures DecodeMeasures(const MeasuresBlock& block);

// Everything the program knows of one actuator: the bytes of both memories as last read, each
// with its outcome, the firmware version and the live measures. A full read fills it; a value
// whose bytes did not all arrive has no value and says why.
class ActuatorImage {
  public:
    // Forgets everything and starts an image of the actuator `deviceId`.
    void reset(int32_t deviceId);
    int32_t deviceId() const { return deviceId_; }

    const ByteCell& cell(int address) const;
    void store(int address, uint8_t value, Outcome outcome);

    // The bytes from `address` up: a value only when all of them were read.
    Reading<ByteArray> bytes(int address, int count) const;
    // The bytes as they came, a failed or missing one as 0.
    ByteArray zeroFilled(int address, int count) const;

    // A row of the parameter table: its stored number, and its value in the row's unit.
    Reading<int64_t> stored(param::Id id) const;
    Reading<double> value(param::Id id) const;
    // A modification record: its date when the four date bytes were read, and its stamp when
    // the 28 stamp bytes were too.
    Reading<ModificationRecord> record(param::Id id) const;
    Reading<ModificationRecord> recordAt(int address) const;

    Reading<FirmwareVersion> version;
    Reading<MeasuresBlock> measures;
    // The full read ran to its end on this actuator (each value still has its own outcome).
    bool fullReadDone = false;

  private:
    static size_t index(int address);

    int32_t deviceId_ = 0;
    std::array<ByteCell, 512> cells_{};  // internal 0 to 255, then external 512 to 767
};

}  // namespace mx
