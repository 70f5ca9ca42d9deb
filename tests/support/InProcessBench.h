#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "link/DeviceAccess.h"
#include "sim/Bench.h"
#include "sim/Routing.h"

namespace mx::sim {

// Milliseconds of a monotonic clock; the bench's motion follows it.
using MsClock = std::function<int64_t()>;

// The simulated bench as the device access of the link layer, inside the test process: no
// socket, no simulator process. Handles and reply routing behave as over libKRVINTFC.so: a
// frame written on one handle is answered on the handle of the same device opened last (the
// writer itself when it is alone), one reply per read, the rest of a longer reply discarded.
// A read delivers a reply that is due within the read time-out and 0 bytes otherwise; nothing
// sleeps. Example for a test on the fake clock:
//
//   sim::Bench bench(sim::FactoryBench(), 0);
//   sim::InProcessBench access(bench, [&] { return fakeClock.sleptMs; });
class InProcessBench : public DeviceAccess {
  public:
    explicit InProcessBench(Bench& bench, MsClock nowMs = SteadyNowMs, int timeoutMs = 200);

    int32_t deviceCount() override;
    int32_t uniqueId(int32_t deviceNumber) override;
    intptr_t open(int32_t uniqueId) override;
    bool write(intptr_t handle, const uint8_t* data, size_t length) override;
    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override;
    void cancel(intptr_t handle) override;
    void close(intptr_t handle) override;

    Bench& bench() { return bench_; }
    size_t openHandles() const { return inboxes_.size(); }

  private:
    struct Pending {
        ByteArray bytes;
        int64_t dueMs;
    };

    Bench& bench_;
    MsClock nowMs_;
    int timeoutMs_;
    Routing routing_;
    // Few replies wait on a handle, and every exchange opens two: a vector is the cheapest inbox.
    std::map<intptr_t, std::vector<Pending>> inboxes_;
    intptr_t nextHandle_ = 100;
};

}  // namespace mx::sim
