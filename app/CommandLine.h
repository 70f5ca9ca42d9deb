#pragma once

#include <string>

namespace mx::app {

// What the command line asks the configuration program to do.
enum class StartMode { Window, Help, Version };

struct StartOptions {
    StartMode mode = StartMode::Window;
    bool trace = false;
};

// The program's own options. Every other argument is left to the window toolkit, which takes
// its own (-platform, -display, -style ...). Of --help and --version the first one counts.
StartOptions ReadStartOptions(int argc, const char* const* argv);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace mx::app
