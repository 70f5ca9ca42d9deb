#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mx {

// What tells one version of a file from another without reading it: the file's device and
// inode, its size, and the times of its last modification and of its last change (which no
// program can set back), to the nanosecond.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    std::chrono::nanoseconds modified{0};
    std::chrono::nanoseconds changed{0};
    std::chrono::nanoseconds taken{0};  // the wall clock just before the stamp was taken

    // The same version of the same file: every field but `taken` equal.
    bool sameVersion(const FileStamp& other) const;
    // Whether both times lay more than `step` behind the clock when the stamp was taken. File
    // systems keep their times in coarse steps (a clock tick; two seconds on FAT), so a file
    // written again within a step of its last write may keep its stamp; a settled stamp cannot
    // be kept by any later write.
    bool settled(std::chrono::nanoseconds step) const;
};

// The stamp of the file at `path` now; nothing when it cannot be had (a missing file). Its
// system calls are in FileStampPosix.cpp.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace mx
