#include "trend/SampleRing.h"

#include <stdexcept>

namespace mx::trend {

SampleRing::SampleRing(size_t capacity) : slots_(capacity) {
    if (capacity == 0) {
        throw std::invalid_argument("a sample ring holds at least one sample");
    }
}

void SampleRing::push(const Sample& sample) {
    slots_[next_] = sample;
    next_ = (next_ + 1) % slots_.size();
    if (size_ < slots_.size()) {
        ++size_;
    }
    ++pushed_;
}

void SampleRing::clear() {
    next_ = 0;
    size_ = 0;
    pushed_ = 0;
}

const Sample& SampleRing::at(size_t position) const {
    if (position >= size_) {
        throw std::out_of_range("no sample at this position of the ring");
    }
    const size_t oldest = (next_ + slots_.size() - size_) % slots_.size();
    return slots_[(oldest + position) % slots_.size()];
}

}  // namespace mx::trend
