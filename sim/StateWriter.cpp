#include "sim/StateWriter.h"

#include <utility>

#include "platform/Files.h"
#include "sim/StateFile.h"

namespace mx::sim {

StateWriter::StateWriter(std::string path, const std::vector<Device>& devices, Log log)
    : path_(std::move(path)), log_(std::move(log)) {
    blocks_.reserve(devices.size());
    for (const Device& device : devices) {
        blocks_.push_back(FormatDevice(device));
    }
    thread_ = std::thread([this] { run(); });
}

StateWriter::~StateWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StateWriter::write(const std::vector<Device>& devices, const std::vector<size_t>& indexes) {
    if (indexes.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (const size_t index : indexes) {
            pending_.insert_or_assign(index, devices[index].stored());
        }
        ++handedOver_;
    }
    wake_.notify_one();
}

void StateWriter::wait() {
    std::unique_lock lock(mutex_);
    const uint64_t awaited = handedOver_;
    finished_.wait(lock, [&] { return written_ >= awaited; });
}

void StateWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;  // stopping, with everything written
        }
        std::map<size_t, StoredDevice> changed = std::exchange(pending_, {});
        const uint64_t handedOver = handedOver_;
        lock.unlock();
        writeFile(std::move(changed));
        lock.lock();
        written_ = handedOver;
        finished_.notify_all();
    }
}

void StateWriter::writeFile(std::map<size_t, StoredDevice> changed) {
    // Blocks and pieces are formatted into the memory they had, so that a save neither maps nor
    // unmaps memory (which would interrupt the thread that answers the frames).
    for (const auto& [index, device] : changed) {
        if (index >= blocks_.size()) {
            blocks_.resize(index + 1);  // a device added to the bench
        }
        blocks_[index].clear();
        AppendDevice(blocks_[index], device);
    }
    const std::string opening = BenchOpening();
    const std::string closing = BenchClosing();
    pieces_.clear();
    pieces_.push_back(opening);
    for (const std::string& block : blocks_) {
        pieces_.push_back("\n");
        pieces_.push_back(block);
    }
    pieces_.push_back(closing);
    const std::string error = ReplaceFile(path_, pieces_);
    if (!error.empty()) {
        // The blocks stay here and go out whole with the next change.
        log_("cannot save the state: " + error + "; the bench is kept in memory");
    } else if (failing_) {
        log_("state saved again to " + path_);
    }
    failing_ = !error.empty();
}

}  // namespace mx::sim
