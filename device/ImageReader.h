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
    bool complete = false;  // every value of the layout arrived
    int mark = 0;
    int unit = -1;      // the unit pair the values are in (-1: none)
    int column = -1;    // first layout: the one column filled from the actuator, -1 when none
    bool both = false;  // both columns and the dead band were read (mark 212 and up)
    bool firstLayout() const { return mark < kFirstLayoutEnd; }
};

// The layout of a range block from its mark and its unit code; `shownUnit` is the pair in use
// when the code is none of the five.
RangeLayout LayoutOf(int mark, int code, int shownUnit);

// Reads the selected actuator into its image, step by step, one exchange per byte, lowest
// address first. Each step stands alone, since continuous reading and the counter clearings run
// some of them. A step stops at its first failed exchange (whose box has been shown) and says so:
// a value whose bytes did not all arrive has no value in the image.
class ImageReader {
  public:
    // `afterExchange` runs after every exchange, so that a progress indication can follow.
    ImageReader(Memory& memory, ActuatorImage& image, std::function<void()> afterExchange = {});

    // Internal 64 to 67; true when all four arrived.
    bool readSerialNumber();
    // Internal 32 to 35 as the version; true when it was read.
    bool readVersion();
    // The records, the ten counters, the bootloader version, the motor statistics, the
    // maximum current, the times and the power settings.
    bool readParameters();
    bool readRecords();
    // The record's date, and its stamp when the date holds a record (neither 0 nor -1).
    bool readRecord(int address);
    bool readCounters();
    // The present position and the high point, then the live measures.
    struct PositionRead {
        bool position = false;  // both arrived (the measures are asked only then)
        bool measures = false;  // the measures block was refreshed
        bool failed = false;    // an exchange failed
    };
    PositionRead readPosition();
    bool readCalibrationDate();
    // The range block: the mark, the unit code, then the values the mark's layout holds.
    // `shownUnit` is the pair in use when the stored code is none of the five.
    RangeLayout readRange(int shownUnit);
    // The high point; true when it arrived.
    bool readTravel();

    // What a whole read found: it stops after the first failed exchange.
    struct WholeRead {
        bool complete = false;  // every step ran and every exchange went through
        PositionRead position;
        RangeLayout range;
    };
    // The whole actuator: the serial number, the version, the parameters, the position and live
    // measures, the calibration date, the range and the travel. The image is marked as fully
    // read when it is complete.
    WholeRead readAll(int shownUnit);

    // `count` bytes from `address` up, nothing more after a failed one; true when all arrived.
    bool readBytes(int address, int count);
    bool readRow(param::Id id);

  private:
    // Reads one byte into the image with its outcome; true when it was read.
    bool readByte(int address);
    void exchanged();

    Memory& memory_;
    ActuatorImage& image_;
    std::function<void()> afterExchange_;
};

}  // namespace mx
