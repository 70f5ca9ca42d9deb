#include "tests/support/InProcessBench.h"

#include <algorithm>

namespace mx::sim {

InProcessBench::InProcessBench(Bench& bench, MsClock nowMs, int timeoutMs)
    : bench_(bench), nowMs_(std::move(nowMs)), timeoutMs_(timeoutMs) {}

int32_t InProcessBench::deviceCount() {
    return static_cast<int32_t>(bench_.pluggedIds().size());
}

int32_t InProcessBench::uniqueId(int32_t deviceNumber) {
    const std::vector<int32_t> ids = bench_.pluggedIds();
    if (deviceNumber < 0 || deviceNumber >= static_cast<int32_t>(ids.size())) {
        return -1;
    }
    return ids[deviceNumber];
}

intptr_t InProcessBench::open(int32_t uniqueId) {
    if (!bench_.isPlugged(uniqueId)) {
        return -1;
    }
    const intptr_t handle = nextHandle_++;
    routing_.add(handle, uniqueId);
    inboxes_[handle];
    return handle;
}

bool InProcessBench::write(intptr_t handle, const uint8_t* data, size_t length) {
    const std::optional<int32_t> uid = routing_.deviceOf(handle);
    if (!uid) {
        return false;
    }
    const int64_t now = nowMs_();
    std::optional<Delivery> delivery = bench_.exchange(Protocol::Krv, *uid, data, length, now);
    if (delivery) {
        inboxes_[routing_.recipient(handle)].push_back(
            {std::move(delivery->bytes), now + delivery->delayMs});
    }
    return true;
}

size_t InProcessBench::read(intptr_t handle, uint8_t* buffer, size_t length) {
    const auto inbox = inboxes_.find(handle);
    if (inbox == inboxes_.end() || inbox->second.empty() ||
        inbox->second.front().dueMs > nowMs_() + timeoutMs_) {
        return 0;
    }
    const ByteArray reply = std::move(inbox->second.front().bytes);
    inbox->second.erase(inbox->second.begin());
    const size_t count = std::min(length, reply.size());
    std::copy_n(reply.begin(), count, buffer);
    return count;
}

void InProcessBench::cancel(intptr_t handle) {
    const auto inbox = inboxes_.find(handle);
    if (inbox != inboxes_.end()) {
        inbox->second.clear();
    }
}

void InProcessBench::close(intptr_t handle) {
    routing_.remove(handle);
    inboxes_.erase(handle);
}

}  // namespace mx::sim
