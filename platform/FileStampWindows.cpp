#include <windows.h>

#include <chrono>

#include "platform/FileStamp.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

// File times count 100 ns steps from 1601; the stamps' times, as on POSIX, from 1970.
constexpr long long kFrom1601To1970 = 116444736000000000LL;

std::chrono::nanoseconds Nanoseconds(long long ticks) {
    return std::chrono::nanoseconds((ticks - kFrom1601To1970) * 100);
}

std::chrono::nanoseconds Nanoseconds(const FILETIME& time) {
    return Nanoseconds(static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
    // The clock first: a write after this moment gives the file times past the stamp's step.
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    const bool known = ::GetFileInformationByHandle(file, &information) &&
                       ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = information.dwVolumeSerialNumber;
    stamp.inode = uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    stamp.size =
        static_cast<int64_t>(uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
    stamp.modified = Nanoseconds(information.ftLastWriteTime);
    stamp.changed = Nanoseconds(times.ChangeTime.QuadPart);
    stamp.taken = Nanoseconds(now);
    return stamp;
}

}  // namespace mx
