// fwloader-window: the loader in its window, which fwloader runs in its place when --console is
// not given; --trace writes every bootloader request and reply to standard error.

#include <QApplication>

#include <string>

#include "loader/FrmMain.h"
#include "loader/LoaderJob.h"
#include "loader/LoaderTexts.h"
#include "platform/QtServices.h"
#include "platform/Trace.h"

int main(int argc, char** argv) {
    using namespace mx;
    const LeadingOptions options = ReadLeadingOptions(argc, argv);
    if (options.trace) {
        trace::Enable();
    }
    const std::string commandLine = JoinArguments(argc, argv, options.first);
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
