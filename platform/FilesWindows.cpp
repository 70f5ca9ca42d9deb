// The Windows form of the file routines of Files.h.
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

namespace fs = std::filesystem;

// Links followed before a path counts as a loop, as POSIX counts them.
constexpr int kMostLinks = 40;
constexpr size_t kTemporaryLetters = 6;

// errno for the system's error, as the C library's file calls would set it, so that the callers
// that tell errno's text read the same on both systems.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// The text of the last system error after `what`, errno set to match: the C library's text
// where errno names the failure as on POSIX (a missing file, a refusal, a full disk), so that
// both systems say it alike, else the system's own.
std::string SystemError(const std::string& what) {
    const DWORD error = ::GetLastError();
    errno = ErrnoOf(error);
    return what + ": " + (errno == EIO ? WindowsErrorText(error) : std::strerror(errno));
}

std::string NotRegular(const std::string& path, FileKind kind) {
    errno = kind == FileKind::Folder ? EISDIR : EINVAL;
    return path + " is " + FileKindName(kind) + ", not a regular file";
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = PathOf(path).parent_path();
    return folder.empty() ? "." : TextOf(folder);
}

bool SameFolder(const std::string& one, const std::string& other) {
    std::error_code error;
    const fs::path first = fs::weakly_canonical(fs::absolute(PathOf(FolderOf(one)), error), error);
    if (error) {
        return false;
    }
    const fs::path second =
        fs::weakly_canonical(fs::absolute(PathOf(FolderOf(other)), error), error);
    return !error && first == second;
}

// A name the system keeps for a device in every folder (NUL, CON, COM1, LPT2.txt, ...).
bool IsDeviceName(const std::string& path) {
    std::string name = TextOf(PathOf(path).filename());
    name = name.substr(0, name.find('.'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool numbered = name.size() == 4 &&
                          (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' &&
                          name[3] <= '9';
    return numbered || name == "NUL" || name == "CON" || name == "PRN" || name == "AUX";
}

// A pipe or a device named by its own path (\\.\pipe\..., \\.\COM1); opening a pipe would
// take one of its instances, so it is told by its name.
std::optional<FileKind> KindOfDevicePath(const std::string& path) {
    std::string start = path.substr(0, 9);
    std::replace(start.begin(), start.end(), '/', '\\');
    std::transform(start.begin(), start.end(), start.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (start.starts_with("\\\\.\\pipe\\")) {
        return FileKind::Fifo;
    }
    if (start.starts_with("\\\\.\\")) {
        return FileKind::Device;
    }
    return std::nullopt;
}

// Closes the handle when it goes.
class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Closes it now; false when the system reported an error (kept as the last error).
    bool close() {
        const bool closed = !open() || ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// What an open handle is: a file on a disk, a folder, a pipe, a device.
FileKind KindOfHandle(HANDLE handle) {
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION information{};
            if (::GetFileInformationByHandle(handle, &information) &&
                (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return FileKind::Folder;
            }
            return FileKind::Regular;
        }
        case FILE_TYPE_PIPE:
            return FileKind::Fifo;
        case FILE_TYPE_CHAR:
            return FileKind::Device;
        default:
            return FileKind::Other;
    }
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            return false;
        }
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

// The pieces one after the other, gathered into writes of a useful size.
bool WritePieces(HANDLE file, std::span<const std::string_view> pieces) {
    constexpr size_t kChunk = 64 * 1024;
    std::string chunk;
    chunk.reserve(kChunk);
    for (const std::string_view piece : pieces) {
        if (chunk.size() + piece.size() > kChunk) {
            if (!WriteAll(file, chunk)) {
                return false;
            }
            chunk.clear();
        }
        if (piece.size() > kChunk) {
            if (!WriteAll(file, piece)) {
                return false;
            }
        } else {
            chunk += piece;
        }
    }
    return WriteAll(file, chunk);
}

std::string RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand generator(std::random_device{}() ^
                                            static_cast<unsigned>(::GetCurrentProcessId()));
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters(kTemporaryLetters, ' ');
    for (char& c : letters) {
        c = kLetters[pick(generator)];
    }
    return letters;
}

// A new file beside `path`, named after it; its name goes into `temporary`.
HANDLE CreateBeside(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + "." + RandomLetters();
        const HANDLE file = ::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The file `path` would be replaced as: itself or what its links lead to, a regular file or
// nothing yet. Nothing, and why, otherwise; its attributes in `attributes` when it exists.
std::optional<std::string> ReplaceableTarget(const std::string& path, std::string& problem,
                                             DWORD& attributes) {
    const std::optional<std::string> target = LinkTarget(path, problem);
    if (!target) {
        return std::nullopt;
    }
    const FileKind kind = FileKindOf(*target);
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        problem = NotRegular(*target, kind);
        return std::nullopt;
    }
    attributes = ::GetFileAttributesW(Wide(*target).c_str());
    return target;
}

// Whether the file's owner is the user the program runs as.
bool OwnedByThisUser(const fs::path& path) {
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
        std::vector<char> buffer(size);
        if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            same = ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, owner) != 0;
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return same;
}

std::chrono::system_clock::time_point TimeOf(const FILETIME& time) {
    // File times count 100 ns steps from 1601; the system clock's from 1970.
    constexpr long long kFrom1601To1970 = 11644473600LL;
    const long long ticks = static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(ticks / 10000000 - kFrom1601To1970)));
}

}  // namespace

FileKind FileKindOf(const std::string& path) {
    if (const std::optional<FileKind> device = KindOfDevicePath(path)) {
        return *device;
    }
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsDeviceName(path) ? FileKind::Device : FileKind::Missing;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FileKind::Link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileKind::Folder;
    }
    const Handle file(::CreateFileW(Wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.open() ? KindOfHandle(file.get()) : FileKind::Regular;
}

std::optional<std::string> LinkTarget(const std::string& path, std::string& problem) {
    std::string at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        if (FileKindOf(at) != FileKind::Link) {
            return at;  // what a missing one would be made as, or the error its user finds
        }
        std::error_code error;
        const fs::path leads = fs::read_symlink(PathOf(at), error);
        if (error) {
            errno = EIO;
            problem = "cannot read the symbolic link " + at + ": " + error.message();
            return std::nullopt;
        }
        at = leads.is_absolute() ? TextOf(leads) : TextOf(PathOf(FolderOf(at)) / leads);
    }
    errno = ELOOP;
    problem = path + " is a loop of symbolic links";
    return std::nullopt;
}

std::string ReplaceFile(const std::string& path, std::span<const std::string_view> pieces) {
    std::string problem;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    const std::optional<std::string> target = ReplaceableTarget(path, problem, attributes);
    if (!target) {
        return problem;
    }
    std::string temporary;
    Handle file(CreateBeside(*target, temporary));
    if (!file.open()) {
        return SystemError("cannot create " + *target);
    }
    if (!WritePieces(file.get(), pieces) || !::FlushFileBuffers(file.get())) {
        problem = SystemError("cannot write " + temporary);
    } else if (!file.close()) {
        problem = SystemError("cannot write " + temporary);
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               !::SetFileAttributesW(Wide(temporary).c_str(),
                                     attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        problem = SystemError("cannot write " + temporary);
    } else if (!::MoveFileExW(Wide(temporary).c_str(), Wide(*target).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The move is written through to the disk, the folder's entry with it.
        problem = SystemError("cannot replace " + *target);
    } else {
        return "";
    }
    file.close();
    const int error = errno;
    ::DeleteFileW(Wide(temporary).c_str());
    errno = error;
    return problem;
}

std::string CheckReplaceable(const std::string& path) {
    std::string problem;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    const std::optional<std::string> target = ReplaceableTarget(path, problem, attributes);
    if (!target) {
        return problem;
    }
    std::string temporary;
    Handle file(CreateBeside(*target, temporary));
    if (!file.open()) {
        return SystemError("cannot create a file beside " + *target);
    }
    file.close();
    ::DeleteFileW(Wide(temporary).c_str());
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
    // A pipe or a device is refused before it is opened: nothing waits on it.
    if (const FileKind kind = FileKindOf(*target);
        kind != FileKind::Regular && kind != FileKind::Missing) {
        return NotRegular(*target, kind);
    }
    Handle file(::CreateFileW(Wide(*target).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) {
        return SystemError("cannot open " + *target);
    }
    if (const FileKind kind = KindOfHandle(file.get()); kind != FileKind::Regular) {
        problem = NotRegular(*target, kind);
    } else if (!WriteAll(file.get(), bytes)) {
        problem = SystemError("cannot write " + *target);
    }
    if (!file.close() && problem.empty()) {
        problem = SystemError("cannot write " + *target);
    }
    return problem;
}

FileReading ReadRegularFile(const std::string& path, std::string& bytes, size_t largest) {
    bytes.clear();
    // A pipe or a device is refused before it is opened: nothing waits on it.
    if (const FileKind kind = FileKindOf(path);
        kind != FileKind::Regular && kind != FileKind::Link && kind != FileKind::Missing) {
        return {ReadFailure::NotRegular, NotRegular(path, kind)};
    }
    Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.open()) {
        return {ReadFailure::CannotOpen, SystemError("cannot open " + path)};
    }
    FileReading reading;
    LARGE_INTEGER size{};
    if (const FileKind kind = KindOfHandle(file.get()); kind != FileKind::Regular) {
        reading = {ReadFailure::NotRegular, NotRegular(path, kind)};
    } else if (!::GetFileSizeEx(file.get(), &size)) {
        reading = {ReadFailure::CannotRead, SystemError("cannot read " + path)};
    } else if (static_cast<uint64_t>(size.QuadPart) > largest) {
        reading = {ReadFailure::TooLarge,
                   path + " is larger than " + std::to_string(largest) + " bytes"};
    }
    if (reading.ok()) {
        bytes.reserve(static_cast<size_t>(size.QuadPart));
        char buffer[65536];
        for (;;) {
            DWORD count = 0;
            if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
                reading = {ReadFailure::CannotRead, SystemError("cannot read " + path)};
                break;
            }
            if (count == 0) {
                break;
            }
            if (bytes.size() + count > largest) {
                reading = {ReadFailure::TooLarge,
                           path + " is larger than " + std::to_string(largest) + " bytes"};
                break;  // it grew while being read
            }
            bytes.append(buffer, count);
        }
    }
    if (!reading.ok()) {
        bytes.clear();
    }
    return reading;
}

size_t RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age) {
    const std::string base = TextOf(PathOf(path).filename());
    const auto isTemporary = [&](const std::string& name) {
        return name.size() == base.size() + 1 + kTemporaryLetters &&
               name.compare(0, base.size(), base) == 0 && name[base.size()] == '.' &&
               std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    };
    const auto oldest = std::chrono::system_clock::now() - age;
    size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(PathOf(FolderOf(path)), error)) {
        WIN32_FILE_ATTRIBUTE_DATA status{};
        if (!isTemporary(TextOf(entry.path().filename())) ||
            !::GetFileAttributesExW(entry.path().c_str(), GetFileExInfoStandard, &status) ||
            (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0 ||
            TimeOf(status.ftLastWriteTime) > oldest || !OwnedByThisUser(entry.path())) {
            continue;
        }
        removed += ::DeleteFileW(entry.path().c_str()) ? 1 : 0;
    }
    return removed;
}

}  // namespace mx
