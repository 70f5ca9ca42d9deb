#pragma once

#include <functional>
#include <optional>

#include "device/ActuatorImage.h"
#include "device/Memory.h"
#include "device/UnitPairs.h"

namespace mx {

// How the range block was found and which of its values were read.
struct RangeLayout {
    bool markRead = false;  // false: the mark's read failed and nothing else was read
    int mark = 0;
    int unit = -1;      // the unit pair the values are in (-1: none)
    int column = -1;    // first layout: the one column filled from the actuator, -1 when none
    bool both = false;  // both columns and the dead band were read (mark 212 and up)
    bool firstLayout() const { return mark < kFirstLayoutEnd; }
};

// Reads the selected actuator into its image, step by step, one exchange per byte, lowest
// address first. Each step stands alone, since continuous reading and the counter clearings run
// some of them; a failed byte is kept as failed and counts as 0 where a step goes on.
class ImageReader {
  public:
    // `afterExchange` runs after every exchange, so that a progress indication can follow.
    ImageReader(Memory& memory, ActuatorImage& image, std::function<void()> afterExchange = {});

    // Internal 64 to 67, stopping at the first failed byte; true when all four arrived.
    bool readSerialNumber();
    // Internal 32 to 35 as the version; true when it was read.
    bool readVersion();
    // The records, the ten counters, the bootloader version, the motor statistics, the
    // maximum current, the times and the power settings; nothing stops it.
    void readParameters();
    void readRecords();
    // The record's date; its stamp too, stopping at the first failed byte, when the date holds a
    // record (neither 0 nor -1 once failed bytes count as 0).
    void readRecord(int address);
    void readCounters();
    // The present position and the high point, stopping at the first failed byte, then the live
    // measures.
    struct PositionRead {
        bool position = false;  // both arrived (the measures are asked only then)
        bool measures = false;  // the measures block was refreshed
    };
    PositionRead readPosition();
    // The calibration date, without stopping.
    void readCalibrationDate();
    // The range block: the mark (nothing more when it fails), the unit code, then the values the
    // mark's layout holds. `shownUnit` is the pair in use when the stored code is none of the
    // five.
    RangeLayout readRange(int shownUnit);
    // The high point, stopping at the first failed byte; true when it arrived.
    bool readTravel();

    // What the steps of a whole read found.
    struct WholeRead {
        bool version = false;
        PositionRead position;
        RangeLayout range;
        bool travel = false;
    };
    // The whole actuator: the serial number (nothing more when it fails: no value), then the
    // version, the parameters, the position and live measures, the calibration date, the range
    // and the travel, whatever fails on the way. The image is marked as fully read.
    std::optional<WholeRead> readAll(int shownUnit);

    // `count` bytes from `address` up; with `stopAtFailure` nothing more after a failed one.
    // True when all of them arrived.
    bool readBytes(int address, int count, bool stopAtFailure);
    void readRow(param::Id id, bool stopAtFailure = false);

  private:
    void readByte(int address);
    void exchanged();

    Memory& memory_;
    ActuatorImage& image_;
    std::function<void()> afterExchange_;
};

}  // namespace mx
