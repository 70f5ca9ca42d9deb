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

void ImageReader::readByte(int address) {
    const int value = memory_.readByte(address);
    image_.store(address, static_cast<uint8_t>(value), OutcomeOf(memory_.state().link));
    exchanged();
}

bool ImageReader::readBytes(int address, int count, bool stopAtFailure) {
    bool all = true;
    for (int k = 0; k < count; ++k) {
        readByte(address + k);
        if (memory_.failed()) {
            all = false;
            if (stopAtFailure) {
                return false;
            }
        }
    }
    return all;
}

void ImageReader::readRow(Id id, bool stopAtFailure) {
    const param::Parameter& row = param::Of(id);
    readBytes(row.address, row.size, stopAtFailure);
}

bool ImageReader::readSerialNumber() {
    const param::Parameter& row = param::Of(Id::SerialNumber);
    return readBytes(row.address, row.size, true);
}

bool ImageReader::readVersion() {
    const std::optional<FirmwareVersion> version = memory_.LitVersion();
    image_.version = {version, version ? Outcome::Read : OutcomeOf(memory_.state().link)};
    for (int k = 0; k < 4; ++k) {
        exchanged();
    }
    return version.has_value();
}

void ImageReader::readParameters() {
    readRecords();
    readCounters();
    for (const Id id : {Id::BootloaderLow, Id::BootloaderHigh, Id::MotorCommands, Id::MotorDuration,
                        Id::MaxCurrent, Id::ActionTime, Id::RestTime, Id::HighVoltage,
                        Id::LowVoltage, Id::HighVoltageDelay}) {
        readRow(id);
    }
}

void ImageReader::readRecords() {
    for (const Id record : param::kRecords) {
        readRecord(param::Of(record).address);
    }
}

void ImageReader::readRecord(int address) {
    readBytes(address, 4, false);
    const int32_t stamp = OctetsVersEntier(image_.zeroFilled(address, 4));
    if (stamp != 0 && stamp != -1) {
        readBytes(address + 4, address::kStampLength, true);
    }
}

void ImageReader::readCounters() {
    for (const Id counter : param::kCpuCounters) {
        readRow(counter);
    }
}

ImageReader::PositionRead ImageReader::readPosition() {
    PositionRead read;
    if (!readBytes(address::kPresentPosition, 4, true) ||
        !readBytes(address::kHighPoint, 4, true)) {
        return read;
    }
    read.position = true;
    read.measures = memory_.LitMesures();
    if (read.measures) {
        image_.measures = {memory_.state().Mesures, Outcome::Read};
    } else if (memory_.failed()) {
        image_.measures.outcome = OutcomeOf(memory_.state().link);
    }
    exchanged();
    return read;
}

void ImageReader::readCalibrationDate() {
    readRow(Id::CalibrationDate);
}

RangeLayout ImageReader::readRange(int shownUnit) {
    RangeLayout layout;
    readRow(Id::RangeLayoutMark);
    if (memory_.failed()) {
        return layout;
    }
    layout.markRead = true;
    layout.mark = image_.cell(address::kRangeLayoutMark).value;
    readRow(Id::UnitPair);
    const int code = image_.cell(address::kUnitIndex).value;
    layout.unit = KnownUnit(code) ? code : shownUnit;
    if (layout.firstLayout()) {
        // One column only; the pair tells which, and GPM-L/s and PSI-bar trade places.
        switch (layout.unit) {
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
                return layout;
        }
        readRow(Id::HighValueRight);
        readRow(Id::LowValueRight);
        return layout;
    }
    for (const Id id : {Id::HighValueRight, Id::LowValueRight, Id::HighValueLeft, Id::LowValueLeft,
                        Id::DeadBand}) {
        readRow(id);
    }
    layout.both = true;
    return layout;
}

bool ImageReader::readTravel() {
    return readBytes(address::kHighPoint, 4, true);
}

std::optional<ImageReader::WholeRead> ImageReader::readAll(int shownUnit) {
    if (!readSerialNumber()) {
        return std::nullopt;
    }
    WholeRead read;
    read.version = readVersion();
    readParameters();
    read.position = readPosition();
    readCalibrationDate();
    read.range = readRange(shownUnit);
    read.travel = readTravel();
    image_.fullReadDone = true;
    return read;
}

}  // namespace mx
