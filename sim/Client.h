#pragma once

#include <string>

namespace mx::sim {

// The simulator's socket: $MX33SIM_SOCKET, else mx33sim.sock in $XDG_RUNTIME_DIR, else in the
// temp folder.
std::string DefaultSocketPath();

// The read time-out of device handles: $MX33SIM_TIMEOUT_MS (1 to 60000), else 200 ms.
int HandleTimeoutMs();

// A connection to the simulator after its hello was answered; fd is -1 when it failed.
struct Greeting {
    int fd = -1;
    std::string answer;  // the simulator's answer to the hello
    std::string error;   // why there is no connection
};

// Connects to `socketPath`, sends `hello` and waits for the answer, all within `timeoutMs`.
// The caller closes fd.
Greeting Greet(const std::string& socketPath, const std::string& hello, int timeoutMs);

// Sets the time-outs of reads and writes on `fd`; false when the system refused.
bool SetTimeouts(int fd, int timeoutMs);

}  // namespace mx::sim
