// The POSIX form of the file routines of Files.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/Files.h"

namespace mx {

namespace {

namespace fs = std::filesystem;

// Links followed before a path counts as a loop, as the system counts them.
constexpr int kMostLinks = 40;
constexpr size_t kTemporaryLetters = 6;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISLNK(mode)) {
        return FileKind::Link;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::Fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::Device;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::Socket;
    }
    return FileKind::Other;
}

// The refusal of something that is not a regular file; errno says so too.
std::string NotRegular(const std::string& path, FileKind kind) {
    errno = kind == FileKind::Folder ? EISDIR : EINVAL;
    return path + " is " + FileKindName(kind) + ", not a regular file";
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// Whether both paths lie in one folder, the links of their folders followed.
bool SameFolder(const std::string& one, const std::string& other) {
    std::error_code error;
    const fs::path first = fs::weakly_canonical(fs::absolute(FolderOf(one), error), error);
    if (error) {
        return false;
    }
    const fs::path second = fs::weakly_canonical(fs::absolute(FolderOf(other), error), error);
    return !error && first == second;
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The pieces one after the other, gathered into writes of a useful size. The gathering buffer
// stays below the allocator's threshold for a mapping of its own, so that no save maps and
// unmaps memory: unmapping interrupts every thread of the process.
bool WritePieces(int fd, std::span<const std::string_view> pieces) {
    constexpr size_t kChunk = 64 * 1024;
    std::string chunk;
    chunk.reserve(kChunk);
    for (const std::string_view piece : pieces) {
        if (chunk.size() + piece.size() > kChunk) {
            if (!WriteAll(fd, chunk)) {
                return false;
            }
            chunk.clear();
        }
        if (piece.size() > kChunk) {
            if (!WriteAll(fd, piece)) {
                return false;
            }
        } else {
            chunk += piece;
        }
    }
    return WriteAll(fd, chunk);
}

// Closes `fd` and keeps the errno of the failure that came before.
void CloseKeepingError(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

std::string RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand generator(std::random_device{}() ^
                                            static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters(kTemporaryLetters, ' ');
    for (char& c : letters) {
        c = kLetters[pick(generator)];
    }
    return letters;
}

// A new file beside `path`, named after it, made with the mode the umask gives; -1 and errno
// on failure. Its name goes into `temporary`.
int CreateBeside(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + "." + RandomLetters();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The folder's own entry flushed, so that a rename in it survives a crash. A file system that
// cannot flush a folder says EINVAL: that is no failure.
bool FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    CloseKeepingError(fd);
    return flushed;
}

// The file `path` would be replaced as: itself or what its links lead to, a regular file or
// nothing yet. Nothing, and why, otherwise.
std::optional<std::string> ReplaceableTarget(const std::string& path, std::string& problem,
                                             struct stat& status, bool& exists) {
    const std::optional<std::string> target = LinkTarget(path, problem);
    if (!target) {
        return std::nullopt;
    }
    exists = ::lstat(target->c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        problem = NotRegular(*target, KindOfMode(status.st_mode));
        return std::nullopt;
    }
    return target;
}

}  // namespace

FileKind FileKindOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return FileKind::Missing;
    }
    return KindOfMode(status.st_mode);
}

std::optional<std::string> LinkTarget(const std::string& path, std::string& problem) {
    std::string at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return at;  // what a missing one would be made as, or the error its user finds
        }
        std::vector<char> text(static_cast<size_t>(std::max<off_t>(status.st_size, 255)) + 1);
        const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<size_t>(length) >= text.size()) {
            problem = SystemError("cannot read the symbolic link " + at);
            return std::nullopt;
        }
        const fs::path leads(std::string(text.data(), static_cast<size_t>(length)));
        at = leads.is_absolute() ? leads.string() : (fs::path(FolderOf(at)) / leads).string();
    }
    errno = ELOOP;
    problem = path + " is a loop of symbolic links";
    return std::nullopt;
}

std::string ReplaceFile(const std::string& path, std::span<const std::string_view> pieces) {
    std::string problem;
    struct stat original {};
    bool exists = false;
    const std::optional<std::string> target = ReplaceableTarget(path, problem, original, exists);
    if (!target) {
        return problem;
    }
    std::string temporary;
    const int fd = CreateBeside(*target, temporary);
    if (fd < 0) {
        return SystemError("cannot create " + *target);
    }
    if (exists) {
        // The owner first: changing it may clear the set-id bits of the mode.
        if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(fd, original.st_uid, original.st_gid);
        }
        [[maybe_unused]] const int moded = ::fchmod(fd, original.st_mode & 07777);
    }
    const bool written = WritePieces(fd, pieces) && ::fsync(fd) == 0;
    if (!written) {
        problem = SystemError("cannot write " + temporary);
        CloseKeepingError(fd);
    } else if (::close(fd) != 0) {
        problem = SystemError("cannot write " + temporary);
    } else if (::rename(temporary.c_str(), target->c_str()) != 0) {
        problem = SystemError("cannot replace " + *target);
    } else if (!FlushFolder(FolderOf(*target))) {
        return SystemError("cannot flush the folder " + FolderOf(*target));
    } else {
        return "";
    }
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return problem;
}

std::string CheckReplaceable(const std::string& path) {
    std::string problem;
    struct stat status {};
    bool exists = false;
    const std::optional<std::string> target = ReplaceableTarget(path, problem, status, exists);
    if (!target) {
        return problem;
    }
    std::string temporary;
    const int fd = CreateBeside(*target, temporary);
    if (fd < 0) {
        return SystemError("cannot create a file beside " + *target);
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    return "";
}

std::string AppendToFile(const std::string& path, std::string_view bytes) {
    std::string problem;
    const std::optional<std::string> target = LinkTarget(path, problem);
    if (!target) {
        return problem;
    }
    if (*target != path && !SameFolder(*target, path)) {
        return path + " is a symbolic link to " + *target + ", outside its folder";
    }
    // Without waiting: a FIFO nobody reads would hold the open for ever.
    const int fd = ::open(
        target->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const FileKind kind = FileKindOf(*target);
        return kind != FileKind::Regular && kind != FileKind::Missing
                   ? NotRegular(*target, kind)
                   : SystemError("cannot open " + *target);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = NotRegular(*target, KindOfMode(status.st_mode));
    } else if (!WriteAll(fd, bytes)) {
        problem = SystemError("cannot write " + *target);
    }
    if (::close(fd) != 0 && problem.empty()) {
        problem = SystemError("cannot write " + *target);
    }
    return problem;
}

FileReading ReadRegularFile(const std::string& path, std::string& bytes, size_t largest) {
    bytes.clear();
    // Without waiting: a FIFO nobody writes would hold the open for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {ReadFailure::CannotOpen, SystemError("cannot open " + path)};
    }
    FileReading reading;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reading = {ReadFailure::CannotRead, SystemError("cannot read " + path)};
    } else if (!S_ISREG(status.st_mode)) {
        reading = {ReadFailure::NotRegular, NotRegular(path, KindOfMode(status.st_mode))};
    } else if (static_cast<uint64_t>(status.st_size) > largest) {
        reading = {ReadFailure::TooLarge,
                   path + " is larger than " + std::to_string(largest) + " bytes"};
    }
    if (reading.ok()) {
        bytes.reserve(static_cast<size_t>(status.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                reading = {ReadFailure::CannotRead, SystemError("cannot read " + path)};
            }
            if (count <= 0) {
                break;
            }
            if (bytes.size() + static_cast<size_t>(count) > largest) {
                reading = {ReadFailure::TooLarge,
                           path + " is larger than " + std::to_string(largest) + " bytes"};
                break;  // it grew while being read
            }
            bytes.append(buffer, static_cast<size_t>(count));
        }
    }
    CloseKeepingError(fd);
    if (!reading.ok()) {
        bytes.clear();
    }
    return reading;
}

size_t RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age) {
    const std::string base = fs::path(path).filename().string();
    const auto isTemporary = [&](const std::string& name) {
        return name.size() == base.size() + 1 + kTemporaryLetters &&
               name.compare(0, base.size(), base) == 0 && name[base.size()] == '.' &&
               std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    };
    const auto oldest = std::chrono::system_clock::now() - age;
    size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), error)) {
        struct stat status {};
        if (!isTemporary(entry.path().filename().string()) ||
            ::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() ||
            std::chrono::system_clock::from_time_t(status.st_mtime) > oldest) {
            continue;
        }
        removed += ::unlink(entry.path().c_str()) == 0 ? 1 : 0;
    }
    return removed;
}

}  // namespace mx
