// The Windows form of FileHolds (XmlFile.h).
#include <windows.h>

#include <cstring>

#include "platform/WindowsText.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

// Closes the handle when it goes.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (open()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool open() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    // Opening a pipe or a device does not wait; only a file on a disk is compared.
    Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) {
        problem = "cannot open " + path + ": " + WindowsErrorText(::GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size) ||
        static_cast<size_t>(size.QuadPart) != bytes.size()) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    // Mapped, the pages are compared where the system keeps them, without a copy.
    Handle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.open()) {
        return false;
    }
    const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, bytes.size());
    if (view == nullptr) {
        return false;
    }
    const bool same = std::memcmp(view, bytes.data(), bytes.size()) == 0;
    ::UnmapViewOfFile(view);
    return same;
}

}  // namespace mx
