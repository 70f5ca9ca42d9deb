/*
 * Keeps the last known bytes of an actuator's two memories in one flat array and turns them into
 * typed values on request. Bytes come in through store with their outcome; numbers and values are
 * built on bytes(), so one missing or failed byte leaves the result without a value and passes the
 * reason up. zeroFilled goes round that check and gives the raw bytes.
 */
#include "device/ActuatorImage.h"

#include <stdexcept>

#include "device/Encodings.h"
#include "platform/CodePage.h"

namespace mx {

namespace {

// Unsigned 16-bit value of the live measures at byte `k`, low byte first.
int Measure(const MeasuresBlock& block, int k) {
    return block[k] | (block[k + 1] << 8);
}

// The outcome of several bytes: the first failure, else NotRead when one was not read.
Outcome Combined(Outcome so_far, Outcome next) {
    // Order matters for failures only: the earliest one is kept, and a later failure still
    // replaces an earlier NotRead.
    if (Failed(so_far)) {
        return so_far;
    }
    if (Failed(next)) {
        return next;
    }
    return so_far == Outcome::NotRead || next == Outcome::NotRead ? Outcome::NotRead
                                                                  : Outcome::Read;
}

}  // namespace

LiveMeasures DecodeMeasures(const MeasuresBlock& block) {
    return {Measure(block, 0), Measure(block, 2), Measure(block, 4), Measure(block, 12),
            Measure(block, 14)};
}

void ActuatorImage::reset(int32_t deviceId) {
    *this = ActuatorImage{};
    deviceId_ = deviceId;
}

size_t ActuatorImage::index(int address) {
    if (address >= 0 && address < 256) {
        return static_cast<size_t>(address);
    }
    // External bytes follow the internal ones in the array: address 700 lands at 700 - 512 + 256 =
    // 444. Addresses 256 to 511 belong to neither memory and throw.
    if (address >= address::kExternalBase && address < address::kExternalBase + 256) {
        return static_cast<size_t>(address - address::kExternalBase + 256);
    }
    throw std::out_of_range("no memory at address " + std::to_string(address));
}

const ByteCell& ActuatorImage::cell(int address) const {
    return cells_[index(address)];
}

void ActuatorImage::store(int address, uint8_t value, Outcome outcome) {
    // A failed read stores 0 whatever value came with it, which zeroFilled relies on.
    cells_[index(address)] = {Failed(outcome) ? uint8_t{0} : value, outcome};
}

Reading<ByteArray> ActuatorImage::bytes(int address, int count) const {
    Outcome outcome = Outcome::Read;
    for (int k = 0; k < count; ++k) {
        // The first byte's outcome is taken as it is; a count of 0 keeps Read and gives an empty
        // value.
        outcome = k == 0 ? cell(address).outcome : Combined(outcome, cell(address + k).outcome);
    }
    if (outcome != Outcome::Read) {
        return {std::nullopt, outcome};
    }
    return {zeroFilled(address, count), outcome};
}

ByteArray ActuatorImage::zeroFilled(int address, int count) const {
    ByteArray values;
    for (int k = 0; k < count; ++k) {
        values.push_back(cell(address + k).value);
    }
    return values;
}

Reading<int64_t> ActuatorImage::stored(param::Id id) const {
    const param::Parameter& row = param::Of(id);
    const Reading<ByteArray> raw = bytes(row.address, row.size);
    if (!raw.value) {
        return {std::nullopt, raw.outcome};
    }
    return {param::StoredNumber(row, *raw.value), raw.outcome};
}

Reading<double> ActuatorImage::value(param::Id id) const {
    const Reading<int64_t> number = stored(id);
    if (!number.value) {
        return {std::nullopt, number.outcome};
    }
    return {param::ValueOf(param::Of(id), *number.value), number.outcome};
}

Reading<ModificationRecord> ActuatorImage::record(param::Id id) const {
    return recordAt(param::Of(id).address);
}

Reading<ModificationRecord> ActuatorImage::recordAt(int address) const {
    const Reading<ByteArray> date = bytes(address, 4);
    if (!date.value) {
        return {std::nullopt, date.outcome};
    }
    ModificationRecord record{OctetsVersEntier(*date.value), std::nullopt};
    const Reading<ByteArray> who = bytes(address + 4, address::kStampLength);
    // A stamp that was not fully read leaves who empty but keeps the date, so the record still
    // counts as Read.
    if (who.value) {
        record.who = FromWindows1252(std::string(who.value->begin(), who.value->end()));
    }
    return {record, Outcome::Read};
}

}  // namespace mx
