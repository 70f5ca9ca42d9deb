/*
 * Turns the program's arguments into a StartOptions and builds the texts that help and version
 * requests print. The kOptions table serves both jobs: ReadStartOptions matches arguments against
 * it and runs the setter of the matching row, and HelpText prints a line for each row. The console
 * option is handled apart from the table's setters because it ends the scan and hands the rest of
 * the line over untouched. Arguments that match nothing are passed over without an error.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <string_view>

#include "app/Console.h"
#include "platform/ProgramFolders.h"

namespace mx::app {

namespace {

// One option of the command line: its names, its line of the help and what it sets.
struct Option {
    std::string_view name;
    std::string_view shortName;
    std::string_view help;
    // Null marks a row that ReadStartOptions handles itself. A plain function pointer is enough
    // because the setters capture nothing, which also lets the table be constexpr.
    void (*apply)(StartOptions&);
};

// The first request wins, because the mode changes only while it is still Window. With "--help
// --version" the second call finds Help and leaves it.
void AskFor(StartOptions& options, StartMode mode) {
    if (options.mode == StartMode::Window) {
        options.mode = mode;
    }
}

// A row added here is matched and shown in the help without further code. The --console row has no
// setter and is here for its help line.
constexpr Option kOptions[] = {
    {"--trace", "", "write every frame sent and every reply read to standard error",
     [](StartOptions& options) { options.trace = true; }},
    {"--help", "-h", "print this help and exit",
     [](StartOptions& options) { AskFor(options, StartMode::Help); }},
    {"--version", "", "print the version and exit",
     [](StartOptions& options) { AskFor(options, StartMode::Version); }},
    {"--console", "", "run COMMAND without a window (below); every argument after it is its own",
     nullptr},
};

}  // namespace

StartOptions ReadStartOptions(int argc, const char* const* argv) {
    StartOptions options;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--console") {
            AskFor(options, StartMode::Console);
            // After an earlier --help or --version the mode is not Console, so the command is
            // dropped: "--help --console list" leaves the console arguments empty.
            if (options.mode == StartMode::Console) {
                // When --console is the last argument both pointers are equal and the list is
                // empty, which RunConsole later reports as a missing command.
                options.console.assign(argv + i + 1, argv + argc);
            }
            // Stops even when the mode was already taken, so a --trace after --console is not read
            // as the program's own option.
            break;
        }
        for (const Option& option : kOptions) {
            // The test for an empty short name matters: without it an empty argument would equal
            // the empty short name of --trace and switch tracing on.
            if (option.apply && (argument == option.name ||
                                 (!option.shortName.empty() && argument == option.shortName))) {
                option.apply(options);
            }
        }
    }
    return options;
}

std::string HelpText() {
    const std::string package = kPackageName;
    std::string text =
        "Usage: eTorqMX33 [OPTION]...\n"
        "       eTorqMX33 [--trace] --console COMMAND [ARGUMENT]...\n"
        "The configuration program of the KORVEL e-Torq MX33 valve actuator (MXA, MXB): it reads\n"
        "an actuator plugged in over USB, watches it live, calibrates its 4-20 mA range, programs\n"
        "its settings, clears its counters, writes production reports and starts fwloader to\n"
        "update its firmware.\n"
        "\n"
        "Options:\n";
    for (const Option& option : kOptions) {
        // The six blanks are as wide as "  -h, ", so the long names line up whether or not a short
        // one stands before them.
        std::string names = option.shortName.empty() ? "      " + std::string(option.name)
                                                     : "  " + std::string(option.shortName) + ", " +
                                                           std::string(option.name);
        // Pads to column 22 but keeps at least two blanks: "      --version" is 15 characters and
        // grows to 22, while a 21-character name would grow to 23 and push its help text right.
        names.resize(std::max<size_t>(names.size() + 2, 22), ' ');
        text += names + std::string(option.help) + "\n";
    }
    text += "\n" + ConsoleHelp();
    text +=
        "\n"
        "The window toolkit's own options (-platform NAME, -display DISPLAY, ...) are accepted.\n"
        "\n"
        "Environment:\n"
        "  ETORQ_TRACE=1       as --trace\n"
        "  KRVINTFC_LIBRARY    the USB access library to load; by default libKRVINTFC.so beside\n"
        "                      the program, else from the system's library path\n"
        "  MX33SIM_SOCKET      the socket of the simulator mx33sim that the shipped\n"
        "                      libKRVINTFC.so reaches (default $XDG_RUNTIME_DIR/mx33sim.sock)\n"
        "  XDG_DATA_HOME       where an installed program keeps its files (~/.local/share)\n"
        "\n"
        "Files:\n"
        "  config.xml          the texts in every language and the settings, in the program's\n"
        "                      folder; an installed program uses $XDG_DATA_HOME/" +
        package +
        ",\n"
        "                      made at its first start from /usr/share/" +
        package +
        "\n"
        "  ORDER.log           the production reports, in the folder of the setting\n"
        "                      ReportFolder (by default beside config.xml)\n"
        "  NAME.mx33           saved configurations (JSON): the identity, every value in its\n"
        "                      unit and both memories as read\n"
        "  history.sqlite      the history of the operations on actuators (SQLite), beside\n"
        "                      config.xml, whose setting HistoryDatabase may name a shared\n"
        "                      PostgreSQL database (a libpq connection string or service name,\n"
        "                      never a password)\n"
        "\n"
        "Settings (in config.xml, section Configuration; the window's Settings > Preferences\n"
        "sets the first three):\n"
        "  Maintenance         True switches the maintenance functions on: the Factory\n"
        "                      Settings frame and the Maintenance tab (serial number, self-test,\n"
        "                      Quick Set, clearing the counters, power settings); Preferences\n"
        "                      says what they do and asks before switching them on\n"
        "  ReportFolder        the folder of the production reports\n"
        "  ConfigurationFolder the folder the dialogs of saved configurations open in first\n"
        "  LastConfigurationFolder, LastReportFolder, LastDataLogFolder, LastFirmwareFolder\n"
        "                      the folder each kind of file was last chosen in, where its\n"
        "                      dialog opens next (the firmware dialog first opens in a folder\n"
        "                      firmware beside config.xml or the program, when there is one)\n"
        "  WindowPlacement     the main window's place and size when it last closed, in\n"
        "                      device-independent pixels\n";
    return text;
}

std::string VersionText() {
    // The literals are joined at compile time, so ETORQ_VERSION must be a macro that expands to a
    // string literal.
    return "eTorqMX33 " ETORQ_VERSION "\n";
}

}  // namespace mx::app
