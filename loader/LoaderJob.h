#pragma once

#include <optional>
#include <string>

#include "loader/BootloaderRun.h"
#include "loader/LoaderUi.h"
#include "loader/Options.h"
#include "loader/PicbootLibrary.h"
#include "platform/AcceleratedClock.h"
#include "platform/Services.h"

namespace mx {

// The loader's name: the title of its boxes and the stem of its parameter file.
inline constexpr const char* kLoaderName = "fwloader";

// The loader's data folder (the program's own, or the user's for an installed loader, given its
// copies of the parameter file and of config.xml there) and the loader's name.
ProgramPlace RunningProgramPlace();

// The command-line text: the arguments from `first` on, joined with single blanks.
std::string JoinArguments(int argc, char** argv, int first);

// The program's own options, ahead of the loader's in any order: --console runs without a
// window, --trace writes the frame trace, --help (-h) and --version print their text instead of
// running (the first of them counts); `first` is the first argument of the loader's options.
struct LeadingOptions {
    enum class Print { Nothing, Help, Version };
    bool console = false;
    bool trace = false;
    Print print = Print::Nothing;
    int first = 1;
};
LeadingOptions ReadLeadingOptions(int argc, char** argv);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

// The run once the options are read: nothing without the bootloader library (its box has been
// shown), otherwise the bootloader run, through the frame trace when that is on. How it ended is
// left in the result file of its device beside the work files (RunResult.h).
RunOutcome RunLoaderJob(RunSettings& settings, const ProgramPlace& place, PicbootLibrary& library,
                        LoaderUi ui);

// The exit status of the program: 0 only after a complete run.
int ExitStatus(RunOutcome outcome);

// The clock the run waits by: `real`, unless FWLOADER_CLOCK_SPEED gives a speed from 1 to 1000
// (for tests), and then an accelerated clock over it, made in `accelerated`.
Clock& RunClock(Clock& real, std::optional<AcceleratedClock>& accelerated);

// Reads the options and runs `job` with them, the run's clock and the bootloader library, as the
// console and the window both do; 1 when the options are refused (said through `dialogs`).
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

}  // namespace mx
