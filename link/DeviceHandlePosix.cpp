#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

#include "link/DeviceHandle.h"
#include "protocol/Handles.h"

namespace mx {

namespace {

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

intptr_t AdoptDeviceHandle(intptr_t handle, const HandleTimeouts&) {
    const int fd = Descriptor(handle);
    return fd < 0 ? -1 : mx::AwayFromZero(fd);
}

bool WriteDeviceHandle(intptr_t handle, const uint8_t* data, size_t length,
                       const HandleTimeouts& timeouts) {
    const int fd = Descriptor(handle);
    if (fd < 0) {
        return false;
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts.writeMs);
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

size_t ReadDeviceHandle(intptr_t handle, uint8_t* buffer, size_t length,
                        const HandleTimeouts& timeouts) {
    const int fd = Descriptor(handle);
    if (fd < 0) {
        return 0;
    }
    if (OwnReadTimeout(fd)) {
        return ReadWithOwnTimeout(fd, buffer, length);
    }
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts.replyMs);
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
        deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts.gapMs);
    }
    return got;
}

void DiscardDeviceInput(intptr_t handle) {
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

void CloseDeviceHandle(intptr_t handle) {
    const int fd = Descriptor(handle);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace mx
