#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "loader/HexFile.h"
#include "loader/HexImage.h"

namespace mx {

namespace {

int ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return kHexUnreadable;
        }
        if (got == 0) {
            return kHexSound;
        }
        if (text.size() + static_cast<size_t>(got) > kMaxHexFileBytes) {
            return kHexFileTooBig;  // it grew while being read
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

int ReadHexText(const std::string& path, std::string& text) {
    // Not blocking, so that opening a pipe without a writer does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return kHexUnreadable;
    }
    struct stat status {};
    int code = kHexSound;
    if (::fstat(fd, &status) != 0) {
        code = kHexUnreadable;
    } else if (!S_ISREG(status.st_mode)) {
        code = kHexNotAFile;
    } else if (static_cast<uint64_t>(status.st_size) > kMaxHexFileBytes) {
        code = kHexFileTooBig;
    } else {
        code = ReadAll(fd, text);
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return code;
}

}  // namespace mx
