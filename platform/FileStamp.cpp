#include "platform/FileStamp.h"

#include <algorithm>

namespace mx {

bool FileStamp::sameVersion(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

bool FileStamp::settled(std::chrono::nanoseconds step) const {
    return std::max(modified, changed) < taken - step;
}

}  // namespace mx
