#include "sim/TcpClient.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "sim/Wire.h"

namespace mx::sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

void StartWinsock() {
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Waits until the socket can be read (or written); false when `deadline` passed first.
bool WaitFor(SOCKET socket, bool write, SteadyClock::time_point deadline) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed = ready;
    const int ms = RemainingMs(deadline);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &wait) > 0;
}

// Exactly `length` bytes into `bytes`; Closed when the socket ended or failed first.
Received ReadExactly(SOCKET socket, char* bytes, size_t length, SteadyClock::time_point deadline) {
    size_t got = 0;
    while (got < length) {
        if (!WaitFor(socket, false, deadline)) {
            return got == 0 ? Received::TimedOut : Received::Closed;
        }
        const int count = ::recv(socket, bytes + got, static_cast<int>(length - got), 0);
        if (count <= 0) {
            return Received::Closed;
        }
        got += static_cast<size_t>(count);
    }
    return Received::Packet;
}

// A connected socket, within `deadline`; INVALID_SOCKET when the simulator is not there.
SOCKET Connect(SteadyClock::time_point deadline) {
    StartWinsock();
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return socket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(SimulatorPort()));
    // Not blocking while it connects, so that the wait is bounded.
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    const bool started =
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
        ::WSAGetLastError() == WSAEWOULDBLOCK;
    int error = 0;
    int size = sizeof error;
    const bool connected =
        started && WaitFor(socket, true, deadline) &&
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
        error == 0;
    nonBlocking = 0;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (!connected) {
        ::closesocket(socket);
        return INVALID_SOCKET;
    }
    // A frame goes out at once rather than waiting to fill a segment.
    const BOOL yes = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    return socket;
}

}  // namespace

int SimulatorPort() {
    const char* chosen = std::getenv("MX33SIM_PORT");
    if (chosen == nullptr || *chosen == '\0') {
        return kDefaultTcpPort;
    }
    char* end = nullptr;
    const long value = std::strtol(chosen, &end, 10);
    return *end == '\0' && value > 0 && value <= 65535 ? static_cast<int>(value) : kDefaultTcpPort;
}

TcpGreeting GreetOverTcp(const std::string& hello, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    TcpGreeting greeting;
    greeting.socket = Connect(deadline);
    if (greeting.socket == INVALID_SOCKET) {
        return greeting;
    }
    if (!SendPacket(greeting.socket, hello) ||
        ReceivePacket(greeting.socket, deadline, greeting.answer) != Received::Packet) {
        ::closesocket(greeting.socket);
        greeting.socket = INVALID_SOCKET;
    }
    return greeting;
}

bool SendPacket(SOCKET socket, std::string_view packet) {
    const std::string framed = FramePacket(packet);
    size_t sent = 0;
    while (sent < framed.size()) {
        const int count =
            ::send(socket, framed.data() + sent, static_cast<int>(framed.size() - sent), 0);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

Received ReceivePacket(SOCKET socket, SteadyClock::time_point deadline, std::string& packet) {
    std::string head(kPacketLengthSize, '\0');
    const Received start = ReadExactly(socket, head.data(), head.size(), deadline);
    if (start != Received::Packet) {
        return start;
    }
    const std::optional<size_t> length = PacketLengthOf(head);
    if (!length) {
        return Received::Closed;
    }
    packet.assign(*length, '\0');
    // The rest of a packet that has begun is waited for a little longer than its start.
    const auto rest = std::max(deadline, SteadyClock::now() + std::chrono::seconds(1));
    return ReadExactly(socket, packet.data(), packet.size(), rest) == Received::Packet
               ? Received::Packet
               : Received::Closed;
}

}  // namespace mx::sim
