#pragma once

#include <cstdint>
#include <memory>

#include "link/DeviceAccess.h"
#include "sim/Bench.h"
#include "sim/FactoryBench.h"
#include "tests/support/FakeServices.h"
#include "tests/support/InProcessBench.h"

namespace mx::test {

// The simulated bench in the test process, on the fake clock: the actuator with current
// firmware, and a plug that can be pulled after a given number of frames.
class BenchDevice : public DeviceAccess {
  public:
    static constexpr int32_t kActuator = sim::kCurrentMx33Id;

    sim::Bench bench{sim::FactoryBench(), 0};
    // Frames still delivered before the actuator is unplugged; negative: always plugged.
    int framesLeft = -1;

    void useClock(FakeClock& clock) {
        clock_ = &clock;
        access_ = std::make_unique<sim::InProcessBench>(bench, [this] { return nowMs(); });
    }
    int64_t nowMs() const { return clock_->sleptMs; }
    sim::Device& actuator() { return *bench.find(kActuator); }
    void unplug() { bench.setPlugged(kActuator, false, nowMs()); }

    int32_t deviceCount() override { return access_->deviceCount(); }
    int32_t uniqueId(int32_t deviceNumber) override { return access_->uniqueId(deviceNumber); }
    intptr_t open(int32_t uniqueId) override { return access_->open(uniqueId); }
    bool write(intptr_t handle, const uint8_t* data, size_t length) override {
        if (framesLeft == 0) {
            unplug();
        }
        if (framesLeft > 0) {
            --framesLeft;
        }
        return access_->write(handle, data, length);
    }
    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override {
        return access_->read(handle, buffer, length);
    }
    void cancel(intptr_t handle) override { access_->cancel(handle); }
    void close(intptr_t handle) override { access_->close(handle); }

  private:
    FakeClock* clock_ = nullptr;
    std::unique_ptr<sim::InProcessBench> access_;
};

}  // namespace mx::test
