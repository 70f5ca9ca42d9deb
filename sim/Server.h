#pragma once

#include <string>

namespace mx::sim {

struct ServerOptions {
    std::string socketPath;
    std::string statePath;
    bool verbose = false;  // log every frame and reply
    int tcpPort = -1;      // also listen on 127.0.0.1 at this port (0: a free one); -1: not
};

// Runs the simulator until SIGINT or SIGTERM; returns the exit status. Logs go to stderr.
int Serve(const ServerOptions& options);

}  // namespace mx::sim
