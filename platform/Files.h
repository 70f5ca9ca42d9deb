#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mx {

// The files the programs write and read, regular files only: a whole file replaced at once or
// not at all, a line appended, a file read without waiting on a FIFO or a device. Texts are
// sentences that name the file; they never throw.

// What a path names, a symbolic link itself and not what it leads to.
enum class FileKind { Missing, Regular, Link, Folder, Fifo, Device, Socket, Other };
FileKind FileKindOf(const std::string& path);
// "a folder", "a FIFO", "a device", ... for the texts that refuse it.
std::string FileKindName(FileKind kind);

// The path a write of `path` reaches: `path` itself, or for a symbolic link what it leads to,
// links followed to the end (a relative one from the folder of its link); it need not exist.
// Nothing, and why in `problem`, for a loop of links or one that cannot be read.
std::optional<std::string> LinkTarget(const std::string& path, std::string& problem);

// Whether `path`, its links followed (those of its folders too), lies inside `folder`.
bool LeadsInto(const std::string& path, const std::string& folder);

// Replaces the file `path` by `pieces`, written one after the other, whole or not at all: they
// go into a new file in the same folder, which is flushed to the disk and renamed over it, and
// the folder is flushed too, so that a failure or a crash leaves the old file whole. An existing
// file keeps its mode (and its owner, where the system lets); a new one gets the mode the umask
// gives. For a symbolic link the file it leads to is replaced, in that file's own folder; a
// folder, FIFO, device or socket is refused. Returns an empty text or why it failed (errno then
// holds the system's number of the failure); the new file is removed on failure.
std::string ReplaceFile(const std::string& path, std::span<const std::string_view> pieces);
std::string ReplaceFile(const std::string& path, std::string_view bytes);

// Whether ReplaceFile(path, ...) can be made now: what it would replace is a regular file or
// nothing yet, and a file can be created beside it. An empty text or why not.
std::string CheckReplaceable(const std::string& path);

// Appends `bytes` to the regular file `path`, created (its mode from the umask) when missing. A
// symbolic link is followed only to a file in the link's own folder; a folder, FIFO, device or
// socket is refused without being waited on. An empty text or why it failed.
std::string AppendToFile(const std::string& path, std::string_view bytes);

// Why a file could not be read.
enum class ReadFailure { None, CannotOpen, NotRegular, TooLarge, CannotRead };
struct FileReading {
    ReadFailure failure = ReadFailure::None;
    std::string problem;
    bool ok() const { return failure == ReadFailure::None; }
};
// Reads the whole regular file `path` (symbolic links followed) into `bytes`. A folder, FIFO,
// device or socket is refused without being waited on, and a file of more than `largest` bytes
// is not read.
FileReading ReadRegularFile(const std::string& path, std::string& bytes, size_t largest = SIZE_MAX);

// Removes the files that a ReplaceFile killed before its rename left beside `path` (its name, a
// dot and six letters or digits), once they have not been written for `age`: a younger one may
// be the file of another program replacing it right now. Only regular files of this user go.
// The number removed.
size_t RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age);

}  // namespace mx
