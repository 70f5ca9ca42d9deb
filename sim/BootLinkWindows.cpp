#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "sim/BootLink.h"
#include "sim/TcpClient.h"
#include "sim/Wire.h"

namespace mx::sim {

namespace {

struct Link {
    SOCKET socket = INVALID_SOCKET;
    int timeoutMs = 0;
};

// The links this library opened, by their handle; any other value is refused rather than closed
// or used.
std::mutex linksMutex;
std::map<int32_t, Link> links;
int32_t nextHandle = 1;

// The link behind `handle`, or one whose socket is INVALID_SOCKET.
Link Find(int32_t handle) {
    std::lock_guard lock(linksMutex);
    const auto found = links.find(handle);
    return found == links.end() ? Link{} : found->second;
}

}  // namespace

int32_t OpenBootLink(int32_t connectionId, int timeoutMs) {
    TcpGreeting greeting = GreetOverTcp(
        EncodeHello({HelloKind::Open, Protocol::Picboot, connectionId, {}}), timeoutMs);
    if (greeting.socket == INVALID_SOCKET) {
        return -1;
    }
    if (greeting.answer != "OK") {
        ::closesocket(greeting.socket);
        return -1;
    }
    std::lock_guard lock(linksMutex);
    const int32_t handle = nextHandle++;
    links[handle] = Link{greeting.socket, timeoutMs};
    return handle;
}

void CloseBootLink(int32_t handle) {
    std::lock_guard lock(linksMutex);
    if (const auto found = links.find(handle); found != links.end()) {
        ::closesocket(found->second.socket);
        links.erase(found);
    }
}

bool IsBootLink(int32_t handle) {
    return Find(handle).socket != INVALID_SOCKET;
}

void DiscardStaleBootReplies(int32_t handle) {
    const Link link = Find(handle);
    std::string stale;
    while (link.socket != INVALID_SOCKET &&
           ReceivePacket(link.socket, std::chrono::steady_clock::now(), stale) ==
               Received::Packet) {
    }
}

bool SendBootPacket(int32_t handle, const uint8_t* data, size_t length) {
    const Link link = Find(handle);
    return link.socket != INVALID_SOCKET &&
           SendPacket(link.socket, std::string_view(reinterpret_cast<const char*>(data), length));
}

BootReply ReceiveBootPacket(int32_t handle, uint8_t* reply, size_t capacity, size_t& length) {
    const Link link = Find(handle);
    if (link.socket == INVALID_SOCKET) {
        return BootReply::Closed;
    }
    std::string packet;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(link.timeoutMs);
    switch (ReceivePacket(link.socket, deadline, packet)) {
        case Received::Packet:
            length = std::min(packet.size(), capacity);
            std::memcpy(reply, packet.data(), length);
            return BootReply::Packet;
        case Received::TimedOut:
            return BootReply::None;
        case Received::Closed:
            break;
    }
    return BootReply::Closed;
}

}  // namespace mx::sim
