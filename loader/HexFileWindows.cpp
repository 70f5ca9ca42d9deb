#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "loader/HexFile.h"
#include "loader/HexImage.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

int ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    for (;;) {
        const int got = ::_read(fd, buffer, sizeof buffer);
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
    const int fd = ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        return kHexUnreadable;
    }
    struct _stat64 status {};
    int code = kHexSound;
    if (::_fstat64(fd, &status) != 0) {
        code = kHexUnreadable;
    } else if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        code = kHexNotAFile;
    } else if (static_cast<uint64_t>(status.st_size) > kMaxHexFileBytes) {
        code = kHexFileTooBig;
    } else {
        code = ReadAll(fd, text);
    }
    const int error = errno;
    ::_close(fd);
    errno = error;
    return code;
}

}  // namespace mx
