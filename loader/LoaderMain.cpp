// fwloader: updates an actuator's firmware through its USB bootloader. This program runs the
// update on the console (--console ahead of its options) without Qt, and prints --help and
// --version; its window is the program fwloader-window beside it, run in its place otherwise.
// --trace writes every bootloader request and reply to standard error.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "loader/ConsoleUi.h"
#include "loader/LoaderJob.h"
#include "loader/LoaderTexts.h"
#include "platform/ProcessStarter.h"
#include "platform/SystemServices.h"
#include "platform/Trace.h"

namespace {

using namespace mx;

constexpr const char* kWindowProgram = "fwloader-window";

int RunOnConsole(const std::string& commandLine) {
    const ProgramPlace place = RunningProgramPlace();
    LoaderTexts texts(place.folder, commandLine);
    const Translate words = texts.translate();
    ConsoleDialogs dialogs(std::cout, words);
    ConsoleWindow window(std::cout);
    SystemClock realClock;
    return WithRun(commandLine, place, dialogs, words, realClock,
                   [&](RunSettings& settings, Clock& clock, PicbootLibrary& library) {
                       return ExitStatus(RunLoaderJob(settings, place, library,
                                                      {window, dialogs, clock, place.name, words}));
                   });
}

}  // namespace

int main(int argc, char** argv) {
    UseUtf8Console();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> texts;
    for (const std::string& argument : arguments) {
        texts.push_back(const_cast<char*>(argument.c_str()));
    }
    const int count = static_cast<int>(texts.size());
    const LeadingOptions options = ReadLeadingOptions(count, texts.data());
    if (options.print != LeadingOptions::Print::Nothing) {
        const bool help = options.print == LeadingOptions::Print::Help;
        std::fputs((help ? HelpText() : VersionText()).c_str(), stdout);
        return 0;
    }
    if (!options.console) {
        return RunWindowProgram(kLoaderName, kWindowProgram, arguments, std::cerr);
    }
    if (options.trace) {
        trace::Enable();
    }
    return RunOnConsole(JoinArguments(count, texts.data(), options.first));
}
