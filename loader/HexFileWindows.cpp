#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "loader/HexFile.h"
#include "loader/HexImage.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

// errno for the system's error, as the C library's file calls would set it.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

int ReadAll(HANDLE file, std::string& text) {
    text.clear();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            errno = ErrnoOf(::GetLastError());
            return kHexUnreadable;
        }
        if (got == 0) {
            return kHexSound;
        }
        if (text.size() + got > kMaxHexFileBytes) {
            return kHexFileTooBig;  // it grew while being read
        }
        text.append(buffer, got);
    }
}

}  // namespace

int ReadHexText(const std::string& path, std::string& text) {
    // A folder opens too (for its attributes): it is told apart like a pipe or a device.
    HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return kHexUnreadable;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    int code = kHexSound;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        code = kHexNotAFile;
    } else if (!::GetFileInformationByHandle(file, &information) || !::GetFileSizeEx(file, &size)) {
        errno = ErrnoOf(::GetLastError());
        code = kHexUnreadable;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        code = kHexNotAFile;
    } else if (static_cast<uint64_t>(size.QuadPart) > kMaxHexFileBytes) {
        code = kHexFileTooBig;
    } else {
        code = ReadAll(file, text);
    }
    const int error = errno;
    ::CloseHandle(file);
    errno = error;
    return code;
}

}  // namespace mx
