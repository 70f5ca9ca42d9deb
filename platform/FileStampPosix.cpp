#include "platform/FileStamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace mx {

namespace {

std::chrono::nanoseconds Nanoseconds(const timespec& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

bool FileStamp::sameVersion(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

bool FileStamp::settled(std::chrono::nanoseconds step) const {
    return std::max(modified, changed) < taken - step;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    // The clock first: a write after this moment gives the file times past the stamp's step.
    timespec now{};
    struct stat status {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    stamp.size = static_cast<int64_t>(status.st_size);
    stamp.modified = Nanoseconds(status.st_mtim);
    stamp.changed = Nanoseconds(status.st_ctim);
    stamp.taken = Nanoseconds(now);
    return stamp;
}

}  // namespace mx
