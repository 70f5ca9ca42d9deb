// eTorqMX33: the configuration program of the e-Torq MX33 actuator. This program reads the command
// line and runs the console commands without Qt; the windows are the program eTorqMX33-window
// beside it, run in its place.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Console.h"
#include "link/KrvintfcLibrary.h"
#include "platform/AcceleratedClock.h"
#include "platform/PdfLibrary.h"
#include "platform/ProcessStarter.h"
#include "platform/ProgramFolders.h"
#include "platform/SystemServices.h"
#include "platform/ThreadTiming.h"
#include "platform/Trace.h"
#include "store/ConfigStore.h"
#include "store/ConfigUpgrade.h"
#include "store/FileFolders.h"

namespace {

// Sorts a start into one of four ways by its command line. Help and version texts go to standard
// output and end with 0. A console command gets its dialogs, clock, device, settings and history
// built on the stack of one function, and its exit code becomes that of the process. Any other
// start hands the arguments on to the window program.
constexpr const char* kProgram = "eTorqMX33";
constexpr const char* kWindowProgram = "eTorqMX33-window";

// eTorqMX33 --console: the command on the attached actuators, without a window or a display.
int RunConsoleMode(const std::vector<std::string>& arguments) {
    // The exchanges, and so their waits, run on this thread.
    mx::TightenWaitsOfThisThread();
    // Declared before the device and the history, which are given it, so it is destroyed after
    // them; its destructor then writes a repeat count still pending.
    mx::app::ConsoleDialogs dialogs(std::cerr);
    mx::SystemClock realClock;
    std::optional<mx::AcceleratedClock> accelerated;
    mx::SystemLocaleFormats locale;
    mx::LocalSystemNames names;
    mx::Services services{
        dialogs,
        mx::RunClock(realClock, accelerated, mx::kProgramClockSpeed, mx::AcceleratedTime::Real),
        locale, names};
    const mx::ProgramFolders folders = mx::RunningProgramFolders();
    // Comes before the store is built on the same data folder. A problem is reported, but the
    // command still runs.
    if (const std::string problem = mx::KeepUserCopy(folders, "config.xml", mx::MergeShippedConfig);
        !problem.empty()) {
        dialogs.showMessage(problem, "", mx::BoxButtons::Ok, mx::BoxIcon::Error);
    }
    mx::KrvintfcLibrary device(dialogs);
    mx::ConfigStore store(folders.data);
    // The lambda holds the store by reference, so the store must outlive the history.
    mx::history::History history(
        mx::history::SettingsOf(store, folders.data), dialogs,
        [&store](const std::string& key) { return store.TraduitMessage("English", key, ""); });
    mx::PdfLibrary pdf;
    // Filled by position: the order must follow the fields of Console.
    mx::app::Console console{device,  services, store,     mx::FileFolders(store).reportFolder(),
                             history, pdf,      std::cout, std::cerr,
                             std::cin};
    return mx::app::RunConsole(arguments, console);
}

}  // namespace

int main(int argc, char** argv) {
    mx::UseUtf8Console();
    const std::vector<std::string> arguments = mx::ProgramArguments(argc, argv);
    // These pointers refer to the strings in arguments, which must stay alive and unchanged while
    // texts is used.
    std::vector<const char*> texts;
    for (const std::string& argument : arguments) {
        texts.push_back(argument.c_str());
    }
    const mx::app::StartOptions options =
        mx::app::ReadStartOptions(static_cast<int>(texts.size()), texts.data());
    switch (options.mode) {
        case mx::app::StartMode::Console:
            if (options.trace) {
                mx::trace::Enable();
            }
            return RunConsoleMode(options.console);
        case mx::app::StartMode::Help:
            std::fputs(mx::app::HelpText().c_str(), stdout);
            return 0;
        case mx::app::StartMode::Version:
            std::fputs(mx::app::VersionText().c_str(), stdout);
            return 0;
        // Tracing is not enabled here: the window program reads the same arguments and enables it
        // itself.
        case mx::app::StartMode::Window:
            break;
    }
    return mx::RunWindowProgram(kProgram, kWindowProgram, arguments, std::cerr);
}
