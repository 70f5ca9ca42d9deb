#pragma once

#include <cstdint>
#include <optional>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "sim/Bench.h"
#include "sim/FactoryBench.h"
#include "sim/Motion.h"

namespace mx::sim::test {

// The factory bench and a clock that the test moves by hand.
struct BenchFixture {
    int64_t now = 1000;
    Bench bench{FactoryBench(), now};

    // The reply of the current MX33 (or `uid`) to `command` sent as a 16-byte frame.
    std::optional<ByteArray> send(const ByteArray& command, int32_t uid = kCurrentMx33Id) {
        const ByteArray frame = AssembleFrame(command);
        return sendRaw(frame, uid);
    }
    std::optional<ByteArray> sendRaw(const ByteArray& frame, int32_t uid = kCurrentMx33Id) {
        const auto delivery = bench.exchange(Protocol::Krv, uid, frame.data(), frame.size(), now);
        if (!delivery) {
            return std::nullopt;
        }
        return delivery->bytes;
    }
    // What the device holds now, its position brought up to date.
    int internal(int address, int32_t uid = kCurrentMx33Id) {
        return settled(uid).internal.at(address);
    }
    int32_t internal32(int address, int32_t uid = kCurrentMx33Id) {
        return settled(uid).internal.s32(address);
    }
    int32_t external32(int address, int32_t uid = kCurrentMx33Id) {
        return bench.find(uid)->external.s32(address - 512);
    }
    void advanceMs(int64_t ms) { now += ms; }
    Device& settled(int32_t uid) {
        Device& device = *bench.find(uid);
        UpdateMotion(device, now);
        return device;
    }
};

}  // namespace mx::sim::test
