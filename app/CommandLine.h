#pragma once

#include <string>
#include <vector>

namespace mx::app {

// What the command line asks the configuration program to do.
enum class StartMode { Window, Help, Version, Console };

struct StartOptions {
    StartMode mode = StartMode::Window;
    bool trace = false;
    std::vector<std::string> console;  // what follows --console: a command and its options
};

// The program's own options. Every other argument is left to the window toolkit, which takes
// its own (-platform, -display, -style ...). Of --help and --version the first one counts;
// --console takes every argument after it for its command.
StartOptions ReadStartOptions(int argc, const char* const* argv);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace mx::app
