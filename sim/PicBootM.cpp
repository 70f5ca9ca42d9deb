// libPICBOOT_M.so (PICBOOT_M.dll): the bootloader library, reaching the devices of mx33sim. A
// handle is a link to the simulator (sim/BootLink.h); a packet is one request and the reply
// comes back on the same handle. The time-out given to OpenPIC is the wait for each reply, in
// milliseconds; a request is sent again, up to its retry count, when no reply came.

#include <algorithm>
#include <cstring>

#include "protocol/PicbootApi.h"
#include "sim/BootLink.h"
#include "sim/Wire.h"

namespace {

using namespace mx::sim;

constexpr size_t kMaxPacket = 4096;
constexpr int16_t kNoLink = -1;
constexpr int16_t kNoReply = -2;
constexpr int16_t kBadReply = -3;

// Sends `packet` and waits for a reply whose first byte repeats its command, up to `attempts`
// times. The reply length, or a negative code.
int16_t Exchange(int32_t handle, const uint8_t* packet, size_t length, uint8_t* reply, size_t limit,
                 int attempts) {
    if (!IsBootLink(handle) || length == 0 || length > kMaxPacket) {
        return kNoLink;
    }
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        DiscardStaleBootReplies(handle);
        if (!SendBootPacket(handle, packet, length)) {
            return kNoLink;
        }
        uint8_t answer[kMaxPacket];
        size_t got = 0;
        const BootReply received = ReceiveBootPacket(handle, answer, sizeof answer, got);
        if (received == BootReply::Closed) {
            return kNoLink;  // the simulator closed the link
        }
        if (received == BootReply::Packet && got > 0 && answer[0] == packet[0]) {
            const size_t kept = std::min(got, limit);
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

#ifdef _WIN32
#define PICBOOT_EXPORT extern "C" __declspec(dllexport)
#else
#define PICBOOT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PICBOOT_EXPORT int32_t OpenPIC(int32_t connectionId, int32_t, int32_t timeout) {
    return OpenBootLink(connectionId, timeout > 0 ? timeout : HandleTimeoutMs());
}

PICBOOT_EXPORT void ClosePIC(int32_t handle) {
    CloseBootLink(handle);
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
    if (buffer != nullptr && count > 0 && IsBootLink(handle)) {
        SendBootPacket(handle, buffer, count);
    }
}

PICBOOT_EXPORT int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t* count) {
    if (buffer == nullptr || count == nullptr || !IsBootLink(handle)) {
        if (count != nullptr) {
            *count = 0;
        }
        return 0;
    }
    size_t got = 0;
    if (ReceiveBootPacket(handle, buffer, *count, got) != BootReply::Packet) {
        got = 0;
    }
    *count = static_cast<uint8_t>(got);
    return static_cast<int16_t>(got);
}
