// fwloader: updates an actuator's firmware through its USB bootloader, in a window or, with
// --console as the first argument, on the console.

#include <QApplication>

#include <iostream>
#include <optional>
#include <string>

#include "loader/ConsoleUi.h"
#include "loader/FrmMain.h"
#include "loader/LoaderJob.h"
#include "platform/QtServices.h"

namespace {

using namespace mx;

int RunOnConsole(const std::string& commandLine, Clock& realClock) {
    const ProgramPlace place = RunningProgramPlace();
    ConsoleDialogs dialogs(std::cout);
    ConsoleWindow window(std::cout);
    std::optional<AcceleratedClock> accelerated;
    Clock& clock = RunClock(realClock, accelerated);
    std::optional<RunSettings> settings = ReadOptions(commandLine, place, dialogs);
    if (!settings) {
        return 1;
    }
    PicbootLibrary library(dialogs, place.name);
    return ExitStatus(
        RunLoaderJob(*settings, place, library, {window, dialogs, clock, place.name}));
}

int RunInWindow(int argc, char** argv, const std::string& commandLine) {
    QApplication application(argc, argv);
    const ProgramPlace place = RunningProgramPlace();
    app::QtDialogs dialogs;
    app::QtClock realClock;
    std::optional<AcceleratedClock> accelerated;
    Clock& clock = RunClock(realClock, accelerated);
    std::optional<RunSettings> settings = ReadOptions(commandLine, place, dialogs);
    if (!settings) {
        return 1;
    }
    PicbootLibrary library(dialogs, place.name);
    FrmMain window([&](LoaderWindow& loaderWindow) {
        return RunLoaderJob(*settings, place, library, {loaderWindow, dialogs, clock, place.name});
    });
    window.show();
    application.exec();
    return ExitStatus(window.outcome());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--console") {
        mx::app::QtClock realClock;
        return RunOnConsole(JoinArguments(argc, argv, 2), realClock);
    }
    return RunInWindow(argc, argv, JoinArguments(argc, argv, 1));
}
