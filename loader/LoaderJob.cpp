#include "loader/LoaderJob.h"

#include <iostream>
#include <string_view>

#include "loader/RunResult.h"
#include "loader/TracingBootloader.h"
#include "platform/ProgramFolders.h"
#include "platform/Trace.h"

namespace mx {

ProgramPlace RunningProgramPlace() {
    const ProgramFolders folders = RunningProgramFolders();
    const std::string iniName = std::string(kLoaderName) + ".INI";
    if (const std::string told = KeepUserCopy(folders, iniName, nullptr); !told.empty()) {
        std::cerr << kLoaderName << ": " << told << '\n';  // a missing file is then reported
    }
    return {folders.data, kLoaderName};
}

std::string JoinArguments(int argc, char** argv, int first) {
    std::string text;
    for (int i = first; i < argc; ++i) {
        text += (i == first ? "" : " ") + std::string(argv[i]);
    }
    return text;
}

LeadingOptions ReadLeadingOptions(int argc, char** argv) {
    LeadingOptions options;
    for (; options.first < argc; ++options.first) {
        const std::string_view argument = argv[options.first];
        if (argument == "--console") {
            options.console = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else {
            break;
        }
    }
    return options;
}

namespace {

RunOutcome RunJob(RunSettings& settings, const ProgramPlace& place, PicbootLibrary& library,
                  LoaderUi ui) {
    if (!library.available()) {
        return RunOutcome::Failed;
    }
    if (trace::Enabled()) {
        TracingBootloader traced(library, settings.UsbID);
        return BootloaderRun(settings, place, traced, ui).Run();
    }
    return BootloaderRun(settings, place, library, ui).Run();
}

}  // namespace

RunOutcome RunLoaderJob(RunSettings& settings, const ProgramPlace& place, PicbootLibrary& library,
                        LoaderUi ui) {
    RunRecorder recorder(ui);
    const RunOutcome outcome = RunJob(settings, place, library, recorder.ui());
    if (settings.UsbID >= 0) {
        const std::string problem = WriteLoaderResult(place.folder, settings.UsbID,
                                                      recorder.result(outcome, settings.hexPath));
        if (!problem.empty()) {
            std::cerr << kLoaderName << ": the result of the run cannot be written: " << problem
                      << '\n';
        }
    }
    return outcome;
}

int ExitStatus(RunOutcome outcome) {
    return outcome == RunOutcome::Complete ? 0 : 1;
}

Clock& RunClock(Clock& real, std::optional<AcceleratedClock>& accelerated) {
    return RunClock(real, accelerated, "FWLOADER_CLOCK_SPEED");
}

}  // namespace mx
