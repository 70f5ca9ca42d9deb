#include <windows.h>

#include <aclapi.h>

// The system's ReplaceFile (ReplaceFileW) is not the one defined here.
#undef ReplaceFile

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/WindowsText.h"
#include "store/FileAccess.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

constexpr int kTemporaryNameTries = 100;

std::string SystemError(const std::string& what) {
    return what + ": " + WindowsErrorText(::GetLastError());
}

// Closes the handle when it goes.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (open()) {
            ::CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool open() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes it now; false when the system reported an error.
    bool close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

HANDLE OpenForReading(const std::string& path) {
    return ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// path + "." + six letters and digits, as IsTemporaryName recognises it.
std::string TemporaryName(const std::string& path, std::mt19937& random) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = path + kTemporarySuffix;
    for (size_t i = name.size() - (std::strlen(kTemporarySuffix) - 1); i < name.size(); ++i) {
        name[i] = kLetters[pick(random)];
    }
    return name;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Whether the file's owner is the user the program runs as.
bool OwnedByThisUser(const std::filesystem::path& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool same = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            same = ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, owner) != 0;
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return same;
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    std::mt19937 random(std::random_device{}());
    std::string temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int i = 0; i < kTemporaryNameTries && created == INVALID_HANDLE_VALUE; ++i) {
        temporary = TemporaryName(path, random);
        created = ::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    FileHandle file(created);
    if (!file.open()) {
        return SystemError("cannot create a temporary file beside " + path);
    }
    const bool written = WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
    std::string problem = written ? "" : SystemError("cannot write " + temporary);
    if (!file.close() && problem.empty()) {
        problem = SystemError("cannot write " + temporary);
    }
    if (problem.empty() && !::MoveFileExW(Wide(temporary).c_str(), Wide(path).c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        problem = SystemError("cannot replace " + path);
    }
    if (!problem.empty()) {
        ::DeleteFileW(Wide(temporary).c_str());
    }
    return problem;
}

bool IsStaleFileOfUser(const std::filesystem::path& path,
                       std::chrono::system_clock::time_point oldest) {
    WIN32_FILE_ATTRIBUTE_DATA status{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status) ||
        (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
        return false;
    }
    // File times count 100 ns steps from 1601; the system clock's seconds from 1970.
    constexpr long long kFrom1601To1970 = 11644473600LL;
    const long long ticks = static_cast<long long>(status.ftLastWriteTime.dwHighDateTime) << 32 |
                            status.ftLastWriteTime.dwLowDateTime;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(ticks / 10000000 - kFrom1601To1970)));
    return written <= oldest && OwnedByThisUser(path);
}

std::string ReadFileBytes(const std::string& path, std::string& bytes) {
    FileHandle file(OpenForReading(path));
    if (!file.open()) {
        return SystemError("cannot open " + path);
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            return SystemError("cannot read " + path);
        }
        if (count == 0) {
            return "";
        }
        bytes.append(buffer, count);
    }
}

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    FileHandle file(OpenForReading(path));
    if (!file.open()) {
        problem = SystemError("cannot open " + path);
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || static_cast<size_t>(size.QuadPart) != bytes.size()) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    // Mapped, the pages are compared where the system keeps them, without a copy.
    FileHandle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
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
