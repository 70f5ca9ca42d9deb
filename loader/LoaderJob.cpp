#include "loader/LoaderJob.h"

#include <iostream>
#include <string_view>

#include "loader/RunResult.h"
#include "loader/TracingBootloader.h"
#include "platform/ProgramFolders.h"
#include "platform/Trace.h"
#include "store/ConfigUpgrade.h"

namespace mx {

ProgramPlace RunningProgramPlace() {
    const ProgramFolders folders = RunningProgramFolders();
    const std::string iniName = std::string(kLoaderName) + ".INI";
    if (const std::string told = KeepUserCopy(folders, iniName, nullptr); !told.empty()) {
        std::cerr << kLoaderName << ": " << told << '\n';  // a missing file is then reported
    }
    // The texts: made or upgraded as the configuration program does at its start, so that a
    // loader run on its own speaks the user's language too.
    if (const std::string told = KeepUserCopy(folders, "config.xml", MergeShippedConfig);
        !told.empty()) {
        std::cerr << kLoaderName << ": " << told << '\n';  // the texts are then their keys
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
        const bool help = argument == "--help" || argument == "-h";
        if (argument == "--console") {
            options.console = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (help || argument == "--version") {
            if (options.print == LeadingOptions::Print::Nothing) {
                options.print = help ? LeadingOptions::Print::Help : LeadingOptions::Print::Version;
            }
        } else {
            break;
        }
    }
    return options;
}

std::string HelpText() {
    std::string usage = UsageText();
    for (size_t at = usage.find("\r\n"); at != std::string::npos; at = usage.find("\r\n", at)) {
        usage.erase(at, 1);
    }
    return "Usage: fwloader [--console] [--trace] OPTION[;OPTION]...\n"
           "       fwloader --help | --version\n"
           "The firmware loader of the KORVEL e-Torq actuators: it restarts an actuator into its\n"
           "USB bootloader, identifies its chip, writes its configuration bytes, erases, programs\n"
           "and verifies its program memory from an Intel HEX file and sets the run-mode byte.\n"
           "The configuration program eTorqMX33 starts it with the options of the update. Every\n"
           "failure says what the actuator is left doing and what to do next.\n"
           "\n"
           "Program options, ahead of the loader's options:\n"
           "      --console       run without a window: the status lines, the boxes and the\n"
           "                      progress are printed on standard output, nothing is asked\n"
           "      --trace         write every bootloader request and reply to standard error\n"
           "  -h, --help          print this help and exit\n"
           "      --version       print the version and exit\n"
           "\n"
           "The loader's options form one text, separated by \";\"; keys match in any case.\n"
           "LANGUE=NAME (sent first by eTorqMX33) picks the language of the loader's texts, one\n"
           "of config.xml (by default the one last chosen in eTorqMX33, else English).\n"
           "Without options the loader shows this usage text:\n"
           "\n" +
           usage +
           "\n"
           "\n"
           "Environment:\n"
           "  ETORQ_TRACE=1       as --trace\n"
           "  PICBOOT_M_LIBRARY   the bootloader library to load; by default libPICBOOT_M.so\n"
           "                      beside the program, else from the system's library path\n"
           "  MX33SIM_SOCKET      the socket of the simulator mx33sim that the shipped\n"
           "                      libPICBOOT_M.so reaches (default $XDG_RUNTIME_DIR/mx33sim.sock)\n"
           "  XDG_DATA_HOME       where an installed loader keeps its files (~/.local/share)\n"
           "\n"
           "Files, in the program's folder (an installed loader: $XDG_DATA_HOME/" +
           std::string(kPackageName) +
           "):\n"
           "  fwloader.INI        the devices and chips; the names of the four work files\n"
           "  config.xml          the texts in every language, shared with eTorqMX33\n"
           "\n"
           "Exit status: 0 after \"Programming complete.\" (or the chip's identity with idonly)\n"
           "and after --help or --version, 1 otherwise.\n";
}

std::string VersionText() {
    return std::string(kLoaderName) + " " + std::to_string(kLoaderVersionMajor) + "." +
           std::to_string(kLoaderVersionMinor) + "." + std::to_string(kLoaderVersionRevision) +
           " (" + kPackageName + " " ETORQ_VERSION ")\n";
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
