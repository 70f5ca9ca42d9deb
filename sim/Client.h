#pragma once

#include <string>

#include "sim/Wire.h"

namespace mx::sim {

// The simulator's socket: $MX33SIM_SOCKET, else mx33sim.sock in $XDG_RUNTIME_DIR, else in the
// temp folder.
std::string DefaultSocketPath();

// A connection to the simulator after its hello was answered; fd is -1 when it failed.
struct Greeting {
    int fd = -1;
    std::string answer;  // the simulator's answer to the hello
    std::string error;   // why there is no connection
};

// Connects to `socketPath`, sends `hello` and waits for the answer, all within `timeoutMs`.
// The caller closes fd.
Greeting Greet(const std::string& socketPath, const std::string& hello, int timeoutMs);

// The whole answer to a control command: "OK\n" + output or "ERR reason".
struct ControlAnswer {
    bool reached = false;  // the simulator took the command
    std::string answer;
    std::string error;  // why the answer is missing or incomplete; empty when it came whole
};

// Sends the control `hello` and reads every part of its answer, all within `timeoutMs`.
ControlAnswer AskControl(const std::string& socketPath, const std::string& hello, int timeoutMs);

// Sets the time-outs of reads and writes on `fd`; false when the system refused.
bool SetTimeouts(int fd, int timeoutMs);

}  // namespace mx::sim
