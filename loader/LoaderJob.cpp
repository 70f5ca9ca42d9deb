#include "loader/LoaderJob.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "loader/RunResult.h"
#include "loader/Text.h"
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

AcceleratedClock::AcceleratedClock(Clock& real, int speed)
    : real_(real), speed_(speed < 1 ? 1 : speed), start_(real.now()) {}

LocalDateTime AcceleratedClock::now() {
    LocalDateTime t = start_;
    long long seconds = elapsedMs_ / 1000 + t.second + 60LL * (t.minute + 60LL * t.hour);
    t.second = static_cast<int>(seconds % 60);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.hour = static_cast<int>(seconds / 3600 % 24);
    t.day += static_cast<int>(seconds / 86400);  // a loader run does not outlast a month
    return t;
}

void AcceleratedClock::sleepMs(int milliseconds) {
    elapsedMs_ += milliseconds;
    real_.sleepMs(milliseconds / speed_);
}

std::optional<int> ClockSpeedFromEnvironment() {
    const char* text = std::getenv("FWLOADER_CLOCK_SPEED");
    if (text == nullptr) {
        return std::nullopt;
    }
    const auto speed = ParseWholeNumber(text, 1, 1000);
    return speed ? std::optional(static_cast<int>(*speed)) : std::nullopt;
}

Clock& RunClock(Clock& real, std::optional<AcceleratedClock>& accelerated) {
    const std::optional<int> speed = ClockSpeedFromEnvironment();
    if (!speed) {
        return real;
    }
    return accelerated.emplace(real, *speed);
}

}  // namespace mx
