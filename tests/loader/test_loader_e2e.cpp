// Whole firmware updates: the launcher's command line, fwloader --console, our libPICBOOT_M.so
// and an mx33sim of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "UpdateFixture.h"

// posix_spawn takes the child's environment as an argument; this hands the loader the test's own.
extern char** environ;

using namespace mx;
using namespace mx::test;

namespace {

// Runs the very arguments that launch() returns, so the launcher's wording and the loader's
// parsing are tested against each other. The device is examined twice: by its stored memory
// through dump(), and by what its running firmware reports through identity().
TEST_F(FirmwareUpdate, LauncherCommandLineUpdatesTheActuator) {
    // The order is major version, product code, minor version: firmware 2.70 of product 23.
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 70}));
    const std::vector<std::string> arguments = launch(sim::kCurrentMx33Id, firmware());
    // The option line is split at its space, so the second part begins with the semicolon.
    // firmware=271 is version 2.71 written as 2 * 100 + 71.
    EXPECT_EQ(arguments, (std::vector<std::string>{"--console", "LANGUE=English",
                                                   ";device=e-TorqMX33;try_both;USBID=33001;prg=" +
                                                       firmware() + ";firmware=271"}));
    const ProgramRun run = RunProgram(folder.file("fwloader"), arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err << sim.log();
    EXPECT_NE(run.out.find("status: Erasing FLASH ...\n"), std::string::npos);
    // The three lines are matched as one string, which pins their order: programming reaches 100%
    // before the verification starts its own bar at 0%.
    EXPECT_NE(run.out.find("progress: [####################] 100%\n"
                           "status: Verifying ...\n"
                           "progress: [....................] 0%\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("progress: [####################] 100%\n"
                           "status: Leaving boot loader\n"
                           "box: fwloader [information] Programming complete.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");  // no trace unless asked for

    const sim::StoredDevice device = dump(sim::kCurrentMx33Id);
    expectImageProgrammed(device);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
    EXPECT_EQ(device.chip.eeprom[0x3FF], 0x00);  // try_both: the top of EEPROM too
    // The trace test shows a configuration byte read at 0x300002 with the same value, 1F; the
    // index here is the offset from 0x300000.
    EXPECT_EQ(device.chip.config[2], 0x1F);
    EXPECT_EQ(device.chip.config[3], 0x1F);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 71}));
    // The work files lie beside the loader.
    EXPECT_EQ(test::ReadBytes(folder.file("progmem.txt")).substr(0, 7), "000200 ");
}

// Checks the protocol from the loader's trace on standard error. The first four lines and the last
// are compared by position; those in between are looked up anywhere, so their order is not tested.
TEST_F(FirmwareUpdate, TraceShowsEveryRequestAndReplyUnderTheDevicesId) {
    std::vector<std::string> arguments = launch(sim::kCurrentMx33Id, firmware());
    // The switch goes in after --console and before the option text.
    arguments.insert(arguments.begin() + 1, "--trace");
    const ProgramRun run = loader(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        ASSERT_EQ(line.rfind("trace 20", 0), 0u) << line;
        // Cuts off the varying start of the line so that the rest can be compared whole. A line
        // without " device " makes substr throw, which fails the test.
        lines.push_back(line.substr(line.find(" device ")));
    }
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Nine bytes: 0x17 is product code 23, and 02 47 is the new version, 2 and 0x47 = 71.
    EXPECT_EQ(lines.at(0), " device 33001 > 17 A5 5A C3 02 47 00 2A 00");  // the bootload request
    EXPECT_EQ(lines.at(1), " device 33001 < -");                           // agreed: no answer
    // Requests to the bootloader carry a command, a byte count and a three-byte address, low byte
    // first: here 2 bytes at 0x3FFFFE.
    EXPECT_EQ(lines.at(2), " device 33001 > 01 02 FE FF 3F");              // chip ID
    EXPECT_EQ(lines.at(3), " device 33001 < 63 51");
    EXPECT_TRUE(has(" device 33001 > 06 01 02 00 30"));
    // This reply repeats the request before the value 1F, whereas the chip ID reply above holds
    // the data alone.
    EXPECT_TRUE(has(" device 33001 < 06 01 02 00 30 1F"));
    EXPECT_TRUE(has(" device 33001 > 03 01 00 02 00"));
    // Sixteen data bytes (0x10) for address 0x000200: 00 EF 02 F0 and twelve of FF. The second of
    // them is the 0xEF that the refusal test looks for at 0x201.
    EXPECT_TRUE(
        has(" device 33001 > 02 10 00 02 00 00 EF 02 F0 FF FF FF FF FF FF FF FF FF FF FF "
            "FF"));
    EXPECT_TRUE(has(" device 33001 > 01 30 00 04 00"));  // the verification's 48-byte reads
    // This write has to be last: until it is done the bootloader stays in control, which is what
    // lets an interrupted update be run again.
    EXPECT_EQ(lines.back(), " device 33001 > 05 01 FF 7F 00 00");  // the run-mode byte, last
    // The block at 0x400 is read exactly once; a repeated verification would raise the count to 2.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " device 33001 > 01 30 00 04 00"), 1);
}

// Two failures in a row, one from the device and one from the file, followed by a normal update
// that shows neither left the actuator stuck.
TEST_F(FirmwareUpdate, RefusalAndBrokenFilesLeaveTheActuatorAlone) {
    // The test does not lift the refusal, yet the last update has to succeed, so this 1 must be
    // used up by the first run.
    ctl({"refuse-boot", std::to_string(sim::kCurrentMx33Id), "1"});
    ProgramRun run = update(sim::kCurrentMx33Id);
    EXPECT_NE(run.status, 0);
    // The console prints a box on one line, with " | " where its text breaks.
    EXPECT_NE(run.out.find("box: fwloader [error] Device refused to enter bootload: you are "
                           "trying to | install an older"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Current version is 2.70 | Product code 23 | Required programming "
                           "software V2.5"),
              std::string::npos);

    const std::string broken = firmwareFolder() + "/bad-checksum/E-MX33_V2.71.hex";
    run = RunProgram(folder.file("fwloader"), launch(sim::kCurrentMx33Id, broken));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("box: fwloader [error] Error loading file: " + broken),
              std::string::npos)
        << run.out;
    // The file is refused before the bootload request: the actuator keeps running its old
    // firmware.
    EXPECT_EQ(run.out.find("Starting boot loader"), std::string::npos) << run.out;
    const sim::StoredDevice device = dump(sim::kCurrentMx33Id);
    // An erased byte would read 0xFF, so 0xEF here shows that the flash was not erased.
    EXPECT_EQ(sim::FlashByte(device.chip, 0x201), 0xEF);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 70}));

    ASSERT_EQ(update(sim::kCurrentMx33Id).status, 0);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 71}));
}

// Cuts the connection in the middle of the erase and checks that the device stays in its
// bootloader, from which an ordinary second run completes the update. The loader is spawned by
// hand because the test has to act while it is still running, and RunProgram returns only with the
// finished output.
TEST_F(FirmwareUpdate, InterruptedUpdateIsFinishedByASecondRun) {
    const int32_t uid = sim::kLegacyMx33Id;  // firmware 2.65: the update the launcher offers
    ctl({"delay", "2"});                     // every reply 2 ms late: the erase takes seconds
    std::vector<std::string> arguments = launch(uid, firmware());
    // argv holds pointers into program and arguments, so neither may change or go away before the
    // spawn.
    std::vector<char*> argv;
    const std::string program = folder.file("fwloader");
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes into the pipe; standard error stays that of the test.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);

    // Unplug the actuator as soon as the loader starts erasing.
    FILE* lines = ::fdopen(output[0], "r");
    std::string printed;
    char* line = nullptr;
    size_t size = 0;
    bool unplugged = false;
    // The loop ends at end of file, which comes only when no write end is open. The parent must
    // therefore have closed its own copy, or it would wait forever after the loader exits.
    while (::getline(&line, &size, lines) > 0) {
        printed += line;
        // printed keeps growing and goes on containing the status line, so the flag makes the
        // unplugging happen once.
        if (!unplugged && printed.find("status: Erasing FLASH ...\n") != std::string::npos) {
            // Unplug first, then lift the delay: the other way round, the erase could finish
            // before the device is gone.
            ctl({"unplug", std::to_string(uid)});
            ctl({"delay", "0"});
            unplugged = true;
        }
    }
    // getline allocated this buffer and enlarged it as needed; it has to be freed even if no line
    // was read.
    std::free(line);
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Asserted only after waitpid, so that a failure here leaves no child process behind.
    ASSERT_TRUE(unplugged) << printed;
    // The loader has to end by itself with an error code; death by a signal does not count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(printed.find("box: fwloader [error] Erase error | The actuator waits in its "
                           "bootloader: run the update again.\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Programming complete."), std::string::npos);

    ctl({"plug", std::to_string(uid)});
    sim::StoredDevice device = dump(uid);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0xFF);  // no run-mode byte was written
    // The stored identity is still 2.65, although that firmware no longer runs.
    EXPECT_EQ(device.identity.minor, 65);
    EXPECT_TRUE(identity(uid).empty());  // its bootloader is in control

    const ProgramRun second = update(uid);
    ASSERT_EQ(second.status, 0) << second.out << sim.log();
    device = dump(uid);
    expectImageProgrammed(device);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
    // The device started out as the legacy kind; with the new firmware it counts as a current one.
    EXPECT_EQ(device.kind, sim::DeviceKind::Current);
    EXPECT_EQ(identity(uid), (std::vector<int>{2, 23, 71}));
}

}  // namespace

namespace {

// The environment of a machine without a display: no X or Wayland display, and a window
// toolkit platform that does not exist, so that a window program cannot start.
class WithoutDisplay {
  public:
    // Changes the environment of the whole test process, which the programs started during the
    // object's lifetime inherit. Each value is copied before it is unset, and QT_QPA_PLATFORM gets
    // its replacement only after the loop, which would otherwise save and remove the replacement.
    WithoutDisplay() {
        for (const char* name : kNames) {
            if (const char* value = std::getenv(name)) {
                saved_.emplace_back(name, value);
            }
            ::unsetenv(name);
        }
        ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
        // A window program that cannot start aborts: no core file of it.
        const rlimit none{0, 0};
        ::getrlimit(RLIMIT_CORE, &core_);
        ::setrlimit(RLIMIT_CORE, &none);
    }
    // Removes the made-up platform first: if the variable was not set before, saved_ has no entry
    // that would overwrite it.
    ~WithoutDisplay() {
        ::unsetenv("QT_QPA_PLATFORM");
        for (const auto& [name, value] : saved_) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::setrlimit(RLIMIT_CORE, &core_);
    }

  private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // Name and value of the variables that were set; one that was unset has no entry and so stays
    // unset afterwards.
    std::vector<std::pair<std::string, std::string>> saved_;
    rlimit core_{};
};

// The directory order is unspecified, which does not matter to a comparison with a single name.
std::vector<std::string> FilesOf(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

// fwloader --help and --version print on standard output and exit 0 with no display, without
// making the window's toolkit and without reading or writing any file; the first of them counts.
TEST(LoaderCommandLine, HelpAndVersionPrintWithoutADisplay) {
    TempFolder folder;
    const std::string loader = folder.file("fwloader");
    // The copy stands alone in its folder: there is no parameter file for it to read, and a file
    // it wrote beside itself would show up in FilesOf().
    std::filesystem::copy_file(FWLOADER_PATH, loader);
    const WithoutDisplay noDisplay;
    const std::string version = "fwloader 2.4.2 (etorq-mx33-tool " ETORQ_VERSION ")\n";
    struct Case {
        std::vector<std::string> arguments;
        bool help;
    };
    // The first of the two switches decides: "--trace --help --version" gives the help, "--version
    // --help" the version. Other switches and option text around them change nothing.
    const std::vector<Case> cases = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--console", "--help"}, true},
        {{"--trace", "--help", "--version"}, true},
        {{"--help", "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1"}, true},
        {{"--version"}, false},
        {{"--version", "--help"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const ProgramRun run = RunProgram(loader, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.help) {
            // rfind with position 0 can match only at the start, so this tests how the output
            // begins.
            EXPECT_EQ(
                run.out.rfind("Usage: fwloader [--console] [--trace] OPTION[;OPTION]...\n", 0), 0u)
                << run.out;
            for (const std::string part :
                 {"  -h, --help ", "      --version ", "      --console ", "      --trace ",
                  "LANGUE=NAME", "fwloader.INI", "config.xml", "PICBOOT_M_LIBRARY",
                  // The usage text of the loader's box, its lines ended for a terminal.
                  "\nCommand line parameters: <opt1>;<opt2>;<opt3> ...\n    device=<dev>\n",
                  "\n    noprog\t\tDo not program (config bits only)\n",
                  "\n\t\tIDONLY option, default is 9 (must be 8 for e-Rec)\n"}) {
                EXPECT_NE(run.out.find(part), std::string::npos) << part;
            }
            // UsageText() ends its lines with CR LF for the box; on a terminal no CR may be left.
            EXPECT_EQ(run.out.find('\r'), std::string::npos);
        } else {
            EXPECT_EQ(run.out, version);
        }
        EXPECT_EQ(FilesOf(folder), std::vector<std::string>{"fwloader"});
    }
    // Without them the loader makes its window, which cannot start here.
    const ProgramRun window = RunProgram(loader, {"LANGUE=English ;device=e-TorqMX33;USBID=1"});
    // The failure also proves that the cases above really ran where no window can open.
    EXPECT_NE(window.status, 0);
    EXPECT_EQ(window.out, "");
}
