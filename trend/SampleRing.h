#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trend/Sample.h"

namespace mx::trend {

// The last `capacity` samples, oldest first. Its storage is taken once, when it is made, so that
// a run of any length keeps the same memory: a new sample replaces the oldest one.
class SampleRing {
  public:
    explicit SampleRing(size_t capacity);

    void push(const Sample& sample);
    void clear();

    size_t size() const { return size_; }
    size_t capacity() const { return slots_.size(); }
    bool empty() const { return size_ == 0; }
    // 0 is the oldest sample kept, size() - 1 the newest.
    const Sample& at(size_t position) const;
    const Sample& newest() const { return at(size_ - 1); }
    // Every sample pushed since the ring was made or cleared, the ones dropped included.
    uint64_t pushed() const { return pushed_; }

  private:
    std::vector<Sample> slots_;
    size_t next_ = 0;  // the slot the next sample goes to
    size_t size_ = 0;
    uint64_t pushed_ = 0;
};

}  // namespace mx::trend
