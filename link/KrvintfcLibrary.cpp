#include "link/KrvintfcLibrary.h"

#include "platform/RuntimeLibrary.h"
#include "protocol/Handles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace mx {

namespace {

constexpr const char* kFileName = "libKRVINTFC.so";
constexpr const char* kEnvironmentName = "KRVINTFC_LIBRARY";
constexpr int kMaxDiscardedReads = 64;

using SteadyClock = std::chrono::steady_clock;

// The descriptor behind a handle, or -1 when the value cannot be one.
int Descriptor(intptr_t handle) {
    return handle >= 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until `fd` is ready for `events`; false on time-out, error or hang-up without data.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// The time-out that the handle applies to each read itself: a socket's SO_RCVTIMEO, or a
// terminal's VTIME when VMIN is 0. Nothing for a handle whose reads can wait for ever (or do
// not wait at all, being non-blocking).
std::optional<std::chrono::milliseconds> OwnReadTimeout(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    timeval value{};
    socklen_t size = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, &size) == 0) {
        const auto bound = std::chrono::seconds(value.tv_sec) +
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::microseconds(value.tv_usec));
        return bound.count() > 0 ? std::optional(bound) : std::nullopt;
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0 && settings.c_cc[VMIN] == 0 && settings.c_cc[VTIME] > 0) {
        return std::chrono::milliseconds(100 * settings.c_cc[VTIME]);
    }
    return std::nullopt;
}

// A socket that keeps message boundaries gives a whole reply in one read.
bool KeepsMessages(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type != SOCK_STREAM;
}

// Reads as the handle's own time-out lets it: each read returns what came before it expired.
size_t ReadWithOwnTimeout(int fd, uint8_t* buffer, size_t length) {
    const bool wholeReplies = KeepsMessages(fd);
    size_t got = 0;
    while (got < length) {
        const ssize_t count = ::read(fd, buffer + got, length - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;  // the time-out, an error or the end
        }
        got += static_cast<size_t>(count);
        if (wholeReplies) {
            break;
        }
    }
    return got;
}

// Sends without raising SIGPIPE when the peer has gone; plain write for what is not a socket.
ssize_t SendSome(int fd, const uint8_t* data, size_t length) {
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK) {
        return ::write(fd, data, length);
    }
    return sent;
}

bool Retryable() {
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}

}  // namespace

std::string KrvintfcLocation() {
    return LocateRuntimeLibrary(kEnvironmentName, kFileName);
}

KrvintfcLibrary::KrvintfcLibrary(Dialogs& dialogs, HandleTimeouts timeouts)
    : dialogs_(dialogs), timeouts_(timeouts) {}

KrvintfcLibrary::~KrvintfcLibrary() {
    if (library_ != nullptr) {
        ::dlclose(library_);
    }
}

bool KrvintfcLibrary::available() {
    if (!tried_) {
        tried_ = true;
        if (!load() && library_ != nullptr) {
            ::dlclose(library_);
            library_ = nullptr;
        }
    }
    return library_ != nullptr;
}

bool KrvintfcLibrary::load() {
    const std::string location = KrvintfcLocation();
    library_ = ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        reportFailure("The USB access library " + location +
                      " could not be loaded: " + RuntimeLibraryError() + ".");
        return false;
    }
    count_ = reinterpret_cast<krv::GetDeviceCountFunction>(::dlsym(library_, "USB_GetDeviceCount"));
    uniqueId_ = reinterpret_cast<krv::GetDeviceUniqueIDFunction>(
        ::dlsym(library_, "USB_GetDeviceUniqueID"));
    open_ = reinterpret_cast<krv::OpenDeviceFunction>(::dlsym(library_, "USB_OpenDevice"));
    for (const auto& [name, found] : {std::pair{"USB_GetDeviceCount", count_ != nullptr},
                                      std::pair{"USB_GetDeviceUniqueID", uniqueId_ != nullptr},
                                      std::pair{"USB_OpenDevice", open_ != nullptr}}) {
        if (!found) {
            reportFailure("The USB access library " + location + " has no function " + name + ".");
            return false;
        }
    }
    return true;
}

void KrvintfcLibrary::reportFailure(const std::string& reason) {
    dialogs_.showMessage(reason + " No actuator can be reached.", BoxTitle("USB access library"),
                         BoxButtons::Ok, BoxIcon::Error);
}

int32_t KrvintfcLibrary::deviceCount() {
    if (!available()) {
        return 0;
    }
    const int32_t count = count_();
    return count > 0 ? count : 0;
}

int32_t KrvintfcLibrary::uniqueId(int32_t deviceNumber) {
    return available() ? uniqueId_(deviceNumber) : 0;
}

intptr_t KrvintfcLibrary::open(int32_t uniqueId) {
    if (!available()) {
        return -1;
    }
    const int fd = Descriptor(open_(uniqueId));
    return fd < 0 ? -1 : AwayFromZero(fd);
}

bool KrvintfcLibrary::write(intptr_t handle, const uint8_t* data, size_t length) {
    const int fd = Descriptor(handle);
    if (fd < 0) {
        return false;
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts_.writeMs);
    size_t done = 0;
    while (done < length) {
        if (!WaitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t sent = SendSome(fd, data + done, length - done);
        if (sent < 0 && Retryable()) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return true;
}

size_t KrvintfcLibrary::read(intptr_t handle, uint8_t* buffer, size_t length) {
    const int fd = Descriptor(handle);
    if (fd < 0) {
        return 0;
    }
    if (OwnReadTimeout(fd)) {
        return ReadWithOwnTimeout(fd, buffer, length);
    }
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts_.replyMs);
    size_t got = 0;
    while (got < length && WaitFor(fd, POLLIN, deadline)) {
        const ssize_t count = ::read(fd, buffer + got, length - got);
        if (count < 0 && Retryable()) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got += static_cast<size_t>(count);
        deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts_.gapMs);
    }
    return got;
}

void KrvintfcLibrary::cancel(intptr_t handle) {
    const int fd = Descriptor(handle);
    uint8_t discarded[256];
    for (int i = 0; fd >= 0 && i < kMaxDiscardedReads; ++i) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0 || (entry.revents & POLLIN) == 0 ||
            ::read(fd, discarded, sizeof discarded) <= 0) {
            return;
        }
    }
}

void KrvintfcLibrary::close(intptr_t handle) {
    const int fd = Descriptor(handle);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace mx
