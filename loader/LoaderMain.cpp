// fwloader: updates an actuator's firmware through its USB bootloader, in a window or, with
// --console ahead of its options, on the console; --trace writes every bootloader request and
// reply to standard error; --help and --version print their text and need no display.

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "loader/ConsoleUi.h"
#include "loader/FrmMain.h"
#include "loader/LoaderJob.h"
#include "loader/LoaderTexts.h"
#include "platform/QtServices.h"
#include "platform/Trace.h"

namespace {

using namespace mx;

// Reads the options and runs `job` with them, the run's clock and the bootloader library; 1 when
// the options are refused (said through `dialogs`).
template <class Job>
int WithRun(const std::string& commandLine, const ProgramPlace& place, Dialogs& dialogs,
            const Translate& words, Clock& realClock, Job job) {
    std::optional<AcceleratedClock> accelerated;
    Clock& clock = RunClock(realClock, accelerated);
    std::optional<RunSettings> settings = ReadOptions(commandLine, place, dialogs, words);
    if (!settings) {
        return 1;
    }
    PicbootLibrary library(dialogs, place.name, words);
    return job(*settings, clock, library);
}

int RunOnConsole(const std::string& commandLine, Clock& realClock) {
    const ProgramPlace place = RunningProgramPlace();
    LoaderTexts texts(place.folder, commandLine);
    const Translate words = texts.translate();
    ConsoleDialogs dialogs(std::cout, words);
    ConsoleWindow window(std::cout);
    return WithRun(commandLine, place, dialogs, words, realClock,
                   [&](RunSettings& settings, Clock& clock, PicbootLibrary& library) {
                       return ExitStatus(RunLoaderJob(settings, place, library,
                                                      {window, dialogs, clock, place.name, words}));
                   });
}

int RunInWindow(int argc, char** argv, const std::string& commandLine) {
    QApplication application(argc, argv);
    const ProgramPlace place = RunningProgramPlace();
    LoaderTexts texts(place.folder, commandLine);
    const Translate words = texts.translate();
    app::QtDialogs dialogs;
    app::QtClock realClock;
    return WithRun(commandLine, place, dialogs, words, realClock,
                   [&](RunSettings& settings, Clock& clock, PicbootLibrary& library) {
                       FrmMain window(
                           [&](LoaderWindow& loaderWindow) {
                               return RunLoaderJob(
                                   settings, place, library,
                                   {loaderWindow, dialogs, clock, place.name, words});
                           },
                           dialogs, place.name, words("Programmation"));
                       window.show();
                       application.exec();
                       return ExitStatus(window.outcome());
                   });
}

}  // namespace

int main(int argc, char** argv) {
    const mx::LeadingOptions options = mx::ReadLeadingOptions(argc, argv);
    if (options.print != mx::LeadingOptions::Print::Nothing) {
        const bool help = options.print == mx::LeadingOptions::Print::Help;
        std::fputs((help ? mx::HelpText() : mx::VersionText()).c_str(), stdout);
        return 0;
    }
    if (options.trace) {
        mx::trace::Enable();
    }
    const std::string commandLine = JoinArguments(argc, argv, options.first);
    if (options.console) {
        mx::app::QtClock realClock;
        return RunOnConsole(commandLine, realClock);
    }
    return RunInWindow(argc, argv, commandLine);
}
