#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace mx::app {
namespace {

StartOptions Read(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "eTorqMX33");
    return ReadStartOptions(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, OptionsChooseWhatTheProgramDoes) {
    struct Case {
        std::vector<const char*> arguments;
        StartMode mode;
        bool trace;
    };
    const Case cases[] = {
        {{}, StartMode::Window, false},
        {{"--help"}, StartMode::Help, false},
        {{"-h"}, StartMode::Help, false},
        {{"--version"}, StartMode::Version, false},
        {{"--trace"}, StartMode::Window, true},
        {{"--trace", "--help"}, StartMode::Help, true},
        {{"--version", "--help"}, StartMode::Version, false},
        {{"--help", "--version"}, StartMode::Help, false},
        // The toolkit's own options, and anything else, are left alone.
        {{"-platform", "offscreen", "--helpme", "help"}, StartMode::Window, false},
    };
    for (const Case& c : cases) {
        const StartOptions options = Read(c.arguments);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(options.mode, c.mode) << shown;
        EXPECT_EQ(options.trace, c.trace) << shown;
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndTheUsersFolder) {
    const std::string help = HelpText();
    EXPECT_EQ(help.rfind("Usage: eTorqMX33 [OPTION]...\n", 0), 0u);
    for (const char* option : {"-h, --help", "--version", "--trace"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_NE(help.find("$XDG_DATA_HOME/etorq-mx33-tool"), std::string::npos);
    EXPECT_EQ(VersionText(), std::string("eTorqMX33 ") + ETORQ_VERSION + "\n");
}

}  // namespace
}  // namespace mx::app
