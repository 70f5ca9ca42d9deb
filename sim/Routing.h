#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mx::sim {

// The open handles of every device, in the order they were opened. The configuration program
// opens a device twice per attempt, writes frames on the first handle and reads replies on the
// second, so a reply goes to the handle of the same device opened last other than the writer,
// and to the writer itself when it is the only one.
class Routing {
  public:
    void add(int64_t handle, int32_t uid);
    void remove(int64_t handle);
    std::optional<int32_t> deviceOf(int64_t handle) const;
    int64_t recipient(int64_t writer) const;

  private:
    struct Entry {
        int64_t handle;
        int32_t uid;
    };
    std::vector<Entry> open_;
};

}  // namespace mx::sim
