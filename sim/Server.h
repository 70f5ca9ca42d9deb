#pragma once

#include <string>

namespace mx::sim {

struct ServerOptions {
    std::string socketPath;
    std::string statePath;
    bool verbose = false;  // log every frame and reply
};

// Runs the simulator until SIGINT or SIGTERM; returns the exit status. Logs go to stderr.
int Serve(const ServerOptions& options);

}  // namespace mx::sim
