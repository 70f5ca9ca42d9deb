#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/FileAccess.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + kTemporarySuffix;
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return SystemError("cannot create a temporary file beside " + path);
    }
    struct stat original {};
    if (stat(path.c_str(), &original) == 0) {
        fchmod(fd, original.st_mode & 07777);
    }
    bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    std::string problem = written ? "" : SystemError("cannot write " + temporary);
    if (close(fd) != 0 && problem.empty()) {
        problem = SystemError("cannot write " + temporary);
    }
    if (problem.empty() && rename(temporary.c_str(), path.c_str()) != 0) {
        problem = SystemError("cannot replace " + path);
    }
    if (!problem.empty()) {
        unlink(temporary.c_str());
    }
    return problem;
}

bool IsStaleFileOfUser(const std::filesystem::path& path,
                       std::chrono::system_clock::time_point oldest) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid() &&
           std::chrono::system_clock::from_time_t(status.st_mtime) <= oldest;
}

std::string ReadFileBytes(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot open " + path);
    }
    std::string problem;
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        bytes.reserve(static_cast<size_t>(status.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            problem = SystemError("cannot read " + path);
        }
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return problem;
}

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = SystemError("cannot open " + path);
        return false;
    }
    struct stat status {};
    bool same = fstat(fd, &status) == 0 && static_cast<size_t>(status.st_size) == bytes.size();
    if (same && !bytes.empty()) {
        // Mapped, the pages are compared where the system keeps them, without a copy.
        void* mapped = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            same = false;
        } else {
            same = std::memcmp(mapped, bytes.data(), bytes.size()) == 0;
            munmap(mapped, bytes.size());
        }
    }
    close(fd);
    return same;
}

}  // namespace mx
