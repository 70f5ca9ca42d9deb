#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/DeviceAccess.h"
#include "protocol/Bytes.h"

namespace mx::test {

// A device that answers each read with the next scripted reply and records what was done with
// its handles. A missing or empty scripted reply is no reply at all.
class ScriptedDevice : public DeviceAccess {
  public:
    struct Write {
        intptr_t handle;
        ByteArray bytes;
    };

    int32_t deviceCount() override { return 1; }
    int32_t uniqueId(int32_t) override { return 7; }

    intptr_t open(int32_t id) override {
        openedIds.push_back(id);
        if (failOpens > 0) {
            --failOpens;
            return -1;
        }
        const intptr_t handle = nextHandle++;
        open_[handle] = true;
        return handle;
    }

    bool write(intptr_t handle, const uint8_t* data, size_t length) override {
        expectOpen(handle, "write");
        writes.push_back({handle, ByteArray(data, data + length)});
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        return true;
    }

    size_t read(intptr_t handle, uint8_t* buffer, size_t length) override {
        expectOpen(handle, "read");
        reads.push_back({handle, length});
        if (replies.empty()) {
            return 0;
        }
        const ByteArray reply = replies.front();
        replies.pop_front();
        const size_t count = std::min(length, reply.size());
        std::copy_n(reply.begin(), count, buffer);
        return count;
    }

    void cancel(intptr_t handle) override {
        expectOpen(handle, "cancel");
        cancels.push_back(handle);
    }

    void close(intptr_t handle) override {
        expectOpen(handle, "close");
        open_[handle] = false;
        closes.push_back(handle);
    }

    int openHandleCount() const {
        return static_cast<int>(std::count_if(open_.begin(), open_.end(),
                                              [](const auto& entry) { return entry.second; }));
    }

    // Calls made on a handle that was never opened or already closed.
    std::vector<std::string> misuse;

    std::deque<ByteArray> replies;
    int failOpens = 0;
    int failWrites = 0;

    std::vector<int32_t> openedIds;
    std::vector<Write> writes;
    std::vector<std::pair<intptr_t, size_t>> reads;
    std::vector<intptr_t> cancels;
    std::vector<intptr_t> closes;

  private:
    void expectOpen(intptr_t handle, const char* call) {
        const auto found = open_.find(handle);
        if (found == open_.end() || !found->second) {
            misuse.push_back(std::string(call) + " on handle " + std::to_string(handle));
        }
    }

    intptr_t nextHandle = 100;
    std::map<intptr_t, bool> open_;
};

}  // namespace mx::test
