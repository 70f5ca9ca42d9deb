// The POSIX form of FileHolds (XmlFile.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/XmlFile.h"

namespace mx {

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    // Without waiting on a FIFO; only a regular file is compared.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool same = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<size_t>(status.st_size) == bytes.size();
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
