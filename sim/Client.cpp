#include "sim/Client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "sim/Wire.h"

namespace mx::sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

bool SetTimeout(int fd, int option, int timeoutMs) {
    timeval value{};
    value.tv_sec = timeoutMs / 1000;
    value.tv_usec = (timeoutMs % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::max<long long>(left.count(), 1));
}

// One whole packet into `packet`, its size learnt first so that nothing is cut; false with the
// reason in `error` when none came before `deadline` or the other side closed.
bool ReceivePacket(int fd, SteadyClock::time_point deadline, std::string& packet,
                   std::string& error) {
    SetTimeout(fd, SO_RCVTIMEO, RemainingMs(deadline));
    ssize_t length = -1;
    do {
        length = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    } while (length < 0 && errno == EINTR && SteadyClock::now() < deadline);
    if (length > 0) {
        packet.assign(static_cast<size_t>(length), '\0');
        length = ::recv(fd, packet.data(), packet.size(), 0);
    }
    if (length <= 0) {
        error = length < 0 ? std::strerror(errno) : "closed";
        return false;
    }
    packet.resize(static_cast<size_t>(length));
    return true;
}

Greeting Failed(int fd, const std::string& error) {
    if (fd >= 0) {
        ::close(fd);
    }
    return Greeting{-1, "", error};
}

}  // namespace

std::string DefaultSocketPath() {
    const char* chosen = std::getenv("MX33SIM_SOCKET");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return (std::filesystem::path(runtime) / "mx33sim.sock").string();
    }
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return ((error ? std::filesystem::path("/tmp") : temp) / "mx33sim.sock").string();
}

bool SetTimeouts(int fd, int timeoutMs) {
    return SetTimeout(fd, SO_RCVTIMEO, timeoutMs) && SetTimeout(fd, SO_SNDTIMEO, timeoutMs);
}

Greeting Greet(const std::string& socketPath, const std::string& hello, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return Failed(-1, "socket path \"" + socketPath + "\" is empty or too long");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Failed(-1, std::string("cannot create a socket: ") + std::strerror(errno));
    }
    // A full backlog makes connect wait, for no longer than the send time-out.
    if (!SetTimeouts(fd, timeoutMs) ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Failed(fd, "cannot reach " + socketPath + ": " + std::strerror(errno));
    }
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(hello.size())) {
        return Failed(fd, "cannot talk to " + socketPath + ": " + std::strerror(errno));
    }
    std::string answer;
    std::string error;
    if (!ReceivePacket(fd, deadline, answer, error)) {
        return Failed(fd, "no answer from " + socketPath + ": " + error);
    }
    return Greeting{fd, answer, ""};
}

ControlAnswer AskControl(const std::string& socketPath, const std::string& hello, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    const Greeting greeting = Greet(socketPath, hello, timeoutMs);
    if (greeting.fd < 0) {
        return ControlAnswer{false, "", greeting.error};
    }
    ControlAnswer control{true, "", ""};
    std::string packet = greeting.answer;
    std::optional<size_t> announced;
    while (!(announced = ParseAnswerEnd(packet))) {
        control.answer += packet;
        if (!ReceivePacket(greeting.fd, deadline, packet, control.error)) {
            control.error = "the answer broke off after " + std::to_string(control.answer.size()) +
                            " bytes: " + control.error;
            break;
        }
    }
    if (announced && *announced != control.answer.size()) {
        control.error = "the answer came with " + std::to_string(control.answer.size()) +
                        " of its " + std::to_string(*announced) + " bytes";
    }
    ::close(greeting.fd);
    return control;
}

}  // namespace mx::sim
