// libPICBOOT_M.so: the bootloader library, reaching the devices of mx33sim. A handle is a
// connected socket; a packet is one request and the reply comes back on the same handle. The
// time-out given to OpenPIC is the wait for each reply, in milliseconds; a request is sent
// again, up to its retry count, when no reply came.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "protocol/Handles.h"
#include "protocol/PicbootApi.h"
#include "sim/Client.h"
#include "sim/Wire.h"

namespace {

using namespace mx::sim;

constexpr size_t kMaxPacket = 4096;
constexpr int16_t kNoLink = -1;
constexpr int16_t kNoReply = -2;
constexpr int16_t kBadReply = -3;

// The handles this library opened; any other value is refused rather than closed or used.
std::mutex handlesMutex;
std::set<int32_t> openHandles;

bool IsOpen(int32_t handle) {
    std::lock_guard lock(handlesMutex);
    return openHandles.count(handle) != 0;
}

// Drops replies that came too late for an earlier request.
void DiscardStale(int fd) {
    uint8_t stale[kMaxPacket];
    while (::recv(fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
    }
}

// Sends `packet` and waits for a reply whose first byte repeats its command, up to `attempts`
// times. The reply length, or a negative code.
int16_t Exchange(int32_t handle, const uint8_t* packet, size_t length, uint8_t* reply, size_t limit,
                 int attempts) {
    if (!IsOpen(handle) || length == 0 || length > kMaxPacket) {
        return kNoLink;
    }
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        DiscardStale(handle);
        if (::send(handle, packet, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
            return kNoLink;
        }
        uint8_t answer[kMaxPacket];
        ssize_t got = -1;
        do {
            got = ::recv(handle, answer, sizeof answer, 0);
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            return kNoLink;  // the simulator closed the link
        }
        if (got > 0 && answer[0] == packet[0]) {
            const size_t kept = std::min(static_cast<size_t>(got), limit);
            std::memcpy(reply, answer, kept);
            return static_cast<int16_t>(kept);
        }
    }
    return kNoReply;
}

void PutHead(uint8_t* packet, const BootRequest& request) {
    packet[0] = request.command;
    packet[1] = request.dataLength;
    packet[2] = static_cast<uint8_t>(request.address & 0xFF);
    packet[3] = static_cast<uint8_t>(request.address >> 8);
    packet[4] = static_cast<uint8_t>(request.address >> 16);
}

}  // namespace

#define PICBOOT_EXPORT extern "C" __attribute__((visibility("default")))

PICBOOT_EXPORT int32_t OpenPIC(int32_t connectionId, int32_t, int32_t timeout) {
    const int timeoutMs = timeout > 0 ? timeout : HandleTimeoutMs();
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

PICBOOT_EXPORT void ClosePIC(int32_t handle) {
    std::lock_guard lock(handlesMutex);
    if (openHandles.erase(handle) != 0) {
        ::close(handle);
    }
}

PICBOOT_EXPORT int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend,
                                     int32_t replyLimit, int32_t retries) {
    if (buffer == nullptr || bytesToSend <= 0 || replyLimit <= 0) {
        return kNoLink;
    }
    uint8_t packet[kMaxPacket];
    const size_t length = std::min(static_cast<size_t>(bytesToSend), kMaxPacket);
    std::memcpy(packet, buffer, length);
    return Exchange(handle, packet, length, buffer, static_cast<size_t>(replyLimit), retries);
}

PICBOOT_EXPORT int16_t ReadPIC(int32_t handle, BootRequest* request, uint8_t* buffer) {
    if (request == nullptr || buffer == nullptr) {
        return kNoLink;
    }
    uint8_t packet[5];
    PutHead(packet, *request);
    uint8_t reply[kMaxPacket];
    const int16_t got =
        Exchange(handle, packet, sizeof packet, reply, sizeof reply, request->retries + 1);
    if (got < 0) {
        return got;
    }
    if (got < 5 + request->dataLength || std::memcmp(reply, packet, sizeof packet) != 0) {
        return kBadReply;
    }
    std::memcpy(buffer, reply + 5, request->dataLength);
    return request->dataLength;
}

PICBOOT_EXPORT int16_t WritePIC(int32_t handle, BootRequest* request, uint8_t* buffer) {
    if (request == nullptr || buffer == nullptr) {
        return kNoLink;
    }
    uint8_t packet[5 + 255];
    PutHead(packet, *request);
    std::memcpy(packet + 5, buffer, request->dataLength);
    uint8_t reply[kMaxPacket];
    const int16_t got = Exchange(handle, packet, 5u + request->dataLength, reply, sizeof reply,
                                 request->retries + 1);
    if (got < 0) {
        return got;
    }
    if (got < 5 || std::memcmp(reply, packet, 5) != 0) {
        return kBadReply;
    }
    return request->dataLength;
}

PICBOOT_EXPORT void SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) {
    if (buffer != nullptr && count > 0 && IsOpen(handle)) {
        ::send(handle, buffer, count, MSG_NOSIGNAL);
    }
}

PICBOOT_EXPORT int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t* count) {
    if (buffer == nullptr || count == nullptr || !IsOpen(handle)) {
        if (count != nullptr) {
            *count = 0;
        }
        return 0;
    }
    uint8_t answer[kMaxPacket];
    ssize_t got = -1;
    do {
        got = ::recv(handle, answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
    const size_t kept = got > 0 ? std::min(static_cast<size_t>(got), size_t{*count}) : 0;
    std::memcpy(buffer, answer, kept);
    *count = static_cast<uint8_t>(kept);
    return static_cast<int16_t>(kept);
}
