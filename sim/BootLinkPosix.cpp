#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "protocol/Handles.h"
#include "sim/BootLink.h"
#include "sim/Client.h"
#include "sim/Wire.h"

namespace mx::sim {

namespace {

constexpr size_t kMaxPacket = 4096;

// The handles this library opened; any other value is refused rather than closed or used.
std::mutex handlesMutex;
std::set<int32_t> openHandles;

}  // namespace

int32_t OpenBootLink(int32_t connectionId, int timeoutMs) {
    const Greeting greeting =
        Greet(DefaultSocketPath(),
              EncodeHello({HelloKind::Open, Protocol::Picboot, connectionId, {}}), timeoutMs);
    if (greeting.fd < 0) {
        return -1;
    }
    const int fd = mx::AwayFromZero(greeting.fd);
    if (fd < 0 || greeting.answer != "OK" || !SetTimeouts(fd, timeoutMs)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    std::lock_guard lock(handlesMutex);
    openHandles.insert(fd);
    return fd;
}

void CloseBootLink(int32_t handle) {
    std::lock_guard lock(handlesMutex);
    if (openHandles.erase(handle) != 0) {
        ::close(handle);
    }
}

bool IsBootLink(int32_t handle) {
    std::lock_guard lock(handlesMutex);
    return openHandles.count(handle) != 0;
}

void DiscardStaleBootReplies(int32_t handle) {
    uint8_t stale[kMaxPacket];
    while (::recv(handle, stale, sizeof stale, MSG_DONTWAIT) > 0) {
    }
}

bool SendBootPacket(int32_t handle, const uint8_t* data, size_t length) {
    return ::send(handle, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

BootReply ReceiveBootPacket(int32_t handle, uint8_t* reply, size_t capacity, size_t& length) {
    uint8_t answer[kMaxPacket];
    ssize_t got = -1;
    do {
        got = ::recv(handle, answer, sizeof answer, 0);  // the socket's time-out ends the wait
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        return BootReply::Closed;
    }
    if (got < 0) {
        return BootReply::None;
    }
    length = std::min(static_cast<size_t>(got), capacity);
    std::memcpy(reply, answer, length);
    return BootReply::Packet;
}

}  // namespace mx::sim
