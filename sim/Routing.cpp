#include "sim/Routing.h"

#include <algorithm>

namespace mx::sim {

void Routing::add(int64_t handle, int32_t uid) {
    remove(handle);
    open_.push_back({handle, uid});
}

void Routing::remove(int64_t handle) {
    std::erase_if(open_, [handle](const Entry& entry) { return entry.handle == handle; });
}

std::optional<int32_t> Routing::deviceOf(int64_t handle) const {
    for (const Entry& entry : open_) {
        if (entry.handle == handle) {
            return entry.uid;
        }
    }
    return std::nullopt;
}

int64_t Routing::recipient(int64_t writer) const {
    const std::optional<int32_t> uid = deviceOf(writer);
    for (auto entry = open_.rbegin(); uid && entry != open_.rend(); ++entry) {
        if (entry->uid == *uid && entry->handle != writer) {
            return entry->handle;
        }
    }
    return writer;
}

}  // namespace mx::sim
