#pragma once

// Windows only: our Windows libraries' connection to the simulator, over TCP on 127.0.0.1,
// each packet after its length (FramePacket in Wire.h).

#include <winsock2.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mx::sim {

// The simulator's port: $MX33SIM_PORT, else kDefaultTcpPort.
int SimulatorPort();

// A connection after its hello was answered; `socket` is INVALID_SOCKET when it failed.
struct TcpGreeting {
    SOCKET socket = INVALID_SOCKET;
    std::string answer;
};

// Connects to the simulator, sends `hello` and waits for the answer, all within `timeoutMs`.
// The caller closes the socket (closesocket).
TcpGreeting GreetOverTcp(const std::string& hello, int timeoutMs);

// True when the whole packet went.
bool SendPacket(SOCKET socket, std::string_view packet);

// What ReceivePacket found.
enum class Received { Packet, TimedOut, Closed };

// The next packet into `packet` when one comes before `deadline`. A packet that broke off, a
// length that is not one of a packet, an error or the simulator's closing all count as Closed:
// after them the connection cannot be read in step any more.
Received ReceivePacket(SOCKET socket, std::chrono::steady_clock::time_point deadline,
                       std::string& packet);

}  // namespace mx::sim
