#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace mx {

// Moves a descriptor off 0: the callers of the device libraries take a handle of 0 for none (a
// closed handle, a failed open). The descriptor 0 is closed once it is moved; -1 when it could
// not be.
inline int AwayFromZero(int fd) {
    if (fd != 0) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    return moved;
}

}  // namespace mx
