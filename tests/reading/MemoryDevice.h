#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "link/DeviceAccess.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"

namespace mx::test {

// An actuator reduced to its two memories, its live measures and the override command, with a
// plug that can be pulled after a given number of exchanges. Every frame it received is kept.
class MemoryDevice : public DeviceAccess {
  public:
    std::array<uint8_t, 256> internal{};
    std::array<uint8_t, 256> external{};  // addresses 512 to 767
    std::array<uint8_t, 28> measures{};
    std::vector<ByteArray> frames;
    int counterReloads = 0;
    // Exchanges still answered before the actuator is unplugged; negative: always plugged.
    int answersLeft = -1;

    void setInternal(int address, const ByteArray& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) {
            internal.at(address + k) = bytes[k];
        }
    }
    void setExternal(int address, const ByteArray& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) {
            external.at(address - 512 + k) = bytes[k];
        }
    }
    // Frames of one command code, in the order they came.
    std::vector<ByteArray> framesOf(uint8_t code) const {
        std::vector<ByteArray> found;
        for (const ByteArray& frame : frames) {
            if (frame[0] == code) {
                found.push_back(frame);
            }
        }
        return found;
    }

    int32_t deviceCount() override { return 1; }
    int32_t uniqueId(int32_t) override { return 1; }
    intptr_t open(int32_t) override { return answersLeft == 0 ? -1 : 5; }
    void cancel(intptr_t) override {}
    void close(intptr_t) override {}

    bool write(intptr_t, const uint8_t* data, size_t length) override {
        frames.emplace_back(data, data + length);
        reply_ = answer(frames.back());
        if (answersLeft > 0) {
            --answersLeft;
        }
        return true;
    }

    size_t read(intptr_t, uint8_t* buffer, size_t length) override {
        const size_t count = std::min(length, reply_.size());
        std::copy_n(reply_.begin(), count, buffer);
        reply_.clear();
        return count;
    }

  private:
    ByteArray answer(const ByteArray& frame) {
        ByteArray data;
        switch (frame[0]) {
            case CmdLitEEprom:
                data = {frame[0], internal[frame[1]]};
                break;
            case CmdEcritEEprom:
                internal[frame[1]] = frame[2];
                data = {frame[0], frame[2]};
                break;
            case CmdEEpromEXT:
                if (frame[4] == 1) {
                    ++counterReloads;
                } else if (frame[1] == 1) {
                    external[frame[2]] = frame[3];
                }
                data = {frame[0], external[frame[2]]};
                break;
            case CmdMesures:
                data.assign(measures.size() + 1, frame[0]);
                std::copy(measures.begin(), measures.end(), data.begin() + 1);
                break;
            case CmdForcage:
                data = {frame[0], frame[1], frame[2]};
                break;
            default:
                data = {frame[0]};
        }
        const uint16_t crc = CalculCrc(data, data.size());
        data.push_back(static_cast<uint8_t>(crc & 0xFF));
        data.push_back(static_cast<uint8_t>(crc >> 8));
        return data;
    }

    ByteArray reply_;
};

}  // namespace mx::test
