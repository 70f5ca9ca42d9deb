/*
 * Copies the actuator's memory into an image, one byte per exchange, and hands over the outcome of
 * each read with its value. Most steps end in readByte, which stores the byte and then signals the
 * exchange; the version and the live measures go through Memory's own calls and are stored
 * afterwards. What was read decides what is read next: a record's date decides whether its stamp
 * is fetched, and the layout mark decides which range values are. readAll chains the steps and
 * marks the image only at the end.
 */
#include "device/ImageReader.h"

#include "device/Encodings.h"
#include "device/UnitPairs.h"

namespace mx {

using param::Id;

ImageReader::ImageReader(Memory& memory, ActuatorImage& image, std::function<void()> afterExchange)
    : memory_(memory), image_(image), afterExchange_(std::move(afterExchange)) {}

void ImageReader::exchanged() {
    if (afterExchange_) {
        afterExchange_();
    }
}

bool ImageReader::readByte(int address) {
    const Reading<uint8_t> byte = memory_.readByte(address);
    // A failed read is handed to the image as well, with its outcome, so the image learns of the
    // failure and not only of successes.
    image_.store(address, byte | uint8_t{0}, byte.outcome);
    exchanged();
    return byte.read();
}

bool ImageReader::readBytes(int address, int count) {
    for (int k = 0; k < count; ++k) {
        if (!readByte(address + k)) {
            return false;
        }
    }
    return true;
}

bool ImageReader::readRow(Id id) {
    const param::Parameter& row = param::Of(id);
    return readBytes(row.address, row.size);
}

bool ImageReader::readSerialNumber() {
    return readRow(Id::SerialNumber);
}

bool ImageReader::readVersion() {
    image_.version = memory_.LitVersion();
    const std::optional<FirmwareVersion>& version = image_.version.value;
    // Without a version none of the four cells is stored, even when the first bytes arrived before
    // the failure.
    if (version) {
        // The four bytes are part of the memory as read, like every other byte.
        const int bytes[] = {version->product, version->major, version->digit, version->minor};
        for (int k = 0; k < 4; ++k) {
            image_.store(address::kProductCode + k, static_cast<uint8_t>(bytes[k]), Outcome::Read);
        }
    }
    // LitVersion makes its exchanges inside Memory, where the callback is not reached, so they are
    // signalled here together. Four are signalled even when the reads stopped early.
    for (int k = 0; k < 4; ++k) {
        exchanged();
    }
    return version.has_value();
}

bool ImageReader::readParameters() {
    if (!readRecords() || !readCounters()) {
        return false;
    }
    for (const Id id : {Id::BootloaderLow, Id::BootloaderHigh, Id::MotorCommands, Id::MotorDuration,
                        Id::MaxCurrent, Id::ActionTime, Id::RestTime, Id::HighVoltage,
                        Id::LowVoltage, Id::HighVoltageDelay}) {
        if (!readRow(id)) {
            return false;
        }
    }
    return true;
}

bool ImageReader::readRecords() {
    for (const Id record : param::kRecords) {
        if (!readRecord(param::Of(record).address)) {
            return false;
        }
    }
    return true;
}

bool ImageReader::readRecord(int address) {
    if (!readBytes(address, 4)) {
        return false;
    }
    // The value can be dereferenced because readBytes has just stored all four bytes as read.
    const int32_t stamp = OctetsVersEntier(*image_.bytes(address, 4).value);
    // A date of 0 or -1 ends the step as a success with the stamp's cells left untouched; for
    // another date the result is that of the stamp's own read.
    return stamp == 0 || stamp == -1 || readBytes(address + 4, address::kStampLength);
}

bool ImageReader::readCounters() {
    for (const Id counter : param::kCpuCounters) {
        if (!readRow(counter)) {
            return false;
        }
    }
    return true;
}

ImageReader::PositionRead ImageReader::readPosition() {
    PositionRead read;
    if (!readBytes(address::kPresentPosition, 4) || !readBytes(address::kHighPoint, 4)) {
        read.failed = true;
        return read;
    }
    read.position = true;
    const Reading<MeasuresBlock> measures = memory_.LitMesures();
    read.measures = measures.value.has_value();
    if (read.measures) {
        image_.measures = measures;
    } else if (measures.outcome != Outcome::Read) {
        // Only the outcome changes, so the measures of an earlier read stay in the image. A reply
        // that came but was no measures block reaches neither branch: nothing is replaced and the
        // step does not count as failed.
        image_.measures.outcome = measures.outcome;
        read.failed = true;
    }
    exchanged();
    return read;
}

bool ImageReader::readCalibrationDate() {
    return readRow(Id::CalibrationDate);
}

RangeLayout LayoutOf(int mark, int code, int shownUnit) {
    RangeLayout layout;
    layout.markRead = true;
    layout.mark = mark;
    // An unknown code is replaced before the layout is examined, so in the first layout the pair
    // in use goes through the switch below like a stored code.
    layout.unit = KnownUnit(code) ? code : shownUnit;
    if (!layout.firstLayout()) {
        layout.both = true;
        return layout;
    }
    // One column only; the pair tells which, and GPM-L/s and PSI-bar trade places.
    switch (layout.unit) {
        // Stored code 0 gives the PSI-bar pair in the right column, stored code 2 gives pair 0 in
        // the left one. Codes without a case keep their unit and column -1.
        case 0:
            layout.unit = kPsiBar;
            layout.column = kRightColumn;
            break;
        case kPsiBar:
            layout.column = kLeftColumn;
            break;
        case 2:
            layout.unit = 0;
            layout.column = kLeftColumn;
            break;
        default:
            break;
    }
    return layout;
}

RangeLayout ImageReader::readRange(int shownUnit) {
    RangeLayout layout;
    if (!readRow(Id::RangeLayoutMark)) {
        return layout;
    }
    // Set before the unit code is asked for, so that a failure there still returns the mark.
    layout.markRead = true;
    layout.mark = image_.cell(address::kRangeLayoutMark).value;
    if (!readRow(Id::UnitPair)) {
        return layout;
    }
    layout = LayoutOf(layout.mark, image_.cell(address::kUnitIndex).value, shownUnit);
    if (layout.both) {
        for (const Id id : {Id::HighValueRight, Id::LowValueRight, Id::HighValueLeft,
                            Id::LowValueLeft, Id::DeadBand}) {
            if (!readRow(id)) {
                return layout;
            }
        }
        layout.complete = true;
    } else if (layout.column < 0) {
        layout.complete = true;  // a layout that holds nothing the program reads
    } else {
        // The first layout's single pair of values is read from the cells of the right column,
        // even when the layout says they are shown in the left one.
        layout.complete = readRow(Id::HighValueRight) && readRow(Id::LowValueRight);
    }
    return layout;
}

bool ImageReader::readTravel() {
    return readBytes(address::kHighPoint, 4);
}

ImageReader::WholeRead ImageReader::readAll(int shownUnit) {
    WholeRead read;
    if (!readSerialNumber() || !readVersion() || !readParameters()) {
        return read;
    }
    read.position = readPosition();
    if (read.position.failed || !readCalibrationDate()) {
        return read;
    }
    read.range = readRange(shownUnit);
    if (!read.range.complete || !readTravel()) {
        return read;
    }
    read.complete = true;
    // Reached only when no step returned early; an interrupted read leaves the flag as it was.
    image_.fullReadDone = true;
    return read;
}

}  // namespace mx
