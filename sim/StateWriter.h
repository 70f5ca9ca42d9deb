#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/Device.h"

namespace mx::sim {

// Writes the state file from a thread of its own, so that the bench goes on answering while
// the file is written. Each device's block of text is kept, and formatted again only after
// that device changed; the file is always written whole, atomically (see ReplaceFile).
class StateWriter {
  public:
    using Log = std::function<void(const std::string&)>;

    // Formats the block of every device; `log` receives failures and recoveries, from the
    // writing thread.
    StateWriter(std::string path, const std::vector<Device>& devices, Log log);
    // Writes what was handed over, then stops the thread.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Takes copies of the devices at `indexes` (of `devices`) and writes the file with them as
    // soon as the thread is free; changes handed over meanwhile go out together.
    void write(const std::vector<Device>& devices, const std::vector<size_t>& indexes);
    // Returns once everything handed over is in the file, or has failed to be written.
    void wait();

  private:
    void run();
    void writeFile(std::map<size_t, StoredDevice> changed);

    const std::string path_;
    const Log log_;
    std::vector<std::string> blocks_;       // used by the writing thread only, once it runs
    std::vector<std::string_view> pieces_;  // of the file, the same
    bool failing_ = false;                  // the last write failed

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::map<size_t, StoredDevice> pending_;
    uint64_t handedOver_ = 0;
    uint64_t written_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace mx::sim
