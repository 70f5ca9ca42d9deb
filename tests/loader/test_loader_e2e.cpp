// Whole firmware updates: the launcher's command line, fwloader --console, our libPICBOOT_M.so
// and an mx33sim of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/KrvintfcLibrary.h"
#include "link/Transaction.h"
#include "protocol/Commands.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"
#include "update/UpdateFirmware.h"

extern char** environ;

using namespace mx;
using mx::sim::test::ProgramRun;
using mx::sim::test::RunProgram;
using mx::sim::test::SimProcess;

namespace {

// Keeps the program and the arguments instead of starting them.
class CapturingStarter : public ProcessStarter {
  public:
    void start(const std::string& startedProgram,
               const std::vector<std::string>& startedArguments) override {
        program = startedProgram;
        arguments = startedArguments;
    }
    std::string program;
    std::vector<std::string> arguments;
};

// The program-memory bytes of an Intel HEX file, read independently of the loader.
std::map<uint32_t, uint8_t> ProgramImage(const std::string& path) {
    std::map<uint32_t, uint8_t> image;
    std::ifstream in(path);
    uint32_t extended = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != ':') {
            continue;
        }
        auto byte = [&](size_t i) { return std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16); };
        const auto count = byte(0);
        const auto address = byte(1) << 8 | byte(2);
        const auto type = byte(3);
        if (type == 4) {
            extended = static_cast<uint32_t>(byte(4) << 8 | byte(5));
        } else if (type == 0 && extended < 0x20) {
            for (unsigned long i = 0; i < count; ++i) {
                image[extended << 16 | static_cast<uint32_t>(address + i)] =
                    static_cast<uint8_t>(byte(4 + i));
            }
        }
    }
    return image;
}

class FirmwareUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        namespace fs = std::filesystem;
        for (const char* file : {FWLOADER_PATH, PICBOOT_PATH, FWLOADER_INI_PATH}) {
            fs::copy_file(file, fs::path(folder.path()) / fs::path(file).filename());
        }
        const std::string make =
            std::string(MAKE_FIRMWARE) + " " + firmwareFolder() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        ::setenv("FWLOADER_CLOCK_SPEED", "50", 1);
        ::unsetenv("PICBOOT_M_LIBRARY");
    }
    void TearDown() override { ::unsetenv("FWLOADER_CLOCK_SPEED"); }

    std::string firmwareFolder() const { return folder.file("fw"); }
    std::string firmware() const { return firmwareFolder() + "/E-MX33_V2.71.hex"; }

    // What the configuration program starts for device `uid` and `file`, with --console first.
    std::vector<std::string> launch(int32_t uid, const std::string& file) {
        test::FakeDialogs dialogs;
        dialogs.chosenFiles = {file};
        CapturingStarter starter;
        UpdateFirmware(
            dialogs, [](const std::string& key) { return key; }, "English", uid,
            folder.path().string(), starter);
        EXPECT_EQ(starter.program, folder.file("fwloader"));
        std::vector<std::string> arguments = {"--console"};
        arguments.insert(arguments.end(), starter.arguments.begin(), starter.arguments.end());
        return arguments;
    }
    ProgramRun update(int32_t uid) {
        return RunProgram(folder.file("fwloader"), launch(uid, firmware()));
    }

    sim::StoredDevice dump(int32_t uid) {
        const ProgramRun run = sim.ctl({"dump", std::to_string(uid)});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto device = sim::ParseDump(run.out);
        EXPECT_TRUE(device) << run.out;
        return device.value_or(sim::StoredDevice{});
    }
    void ctl(const std::vector<std::string>& args) {
        const ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The identity the actuator answers through libKRVINTFC.so: major, product, minor.
    std::vector<int> identity(int32_t uid) {
        test::FakeServices fakes;
        KrvintfcLibrary library(fakes.dialogs, HandleTimeouts{300, 30, 300});
        LinkFlags flags;
        Transaction transaction(library, fakes.services, flags);
        ByteArray reply;
        const auto command = commands::Identite();
        if (!transaction.EnvoieCommande(uid, command.bytes, 16, reply, command.replyLength,
                                        "MXA/MXB Absent", false, "")) {
            return {};
        }
        return {reply[1], reply[2], reply[3]};
    }
    void expectImageProgrammed(const sim::StoredDevice& device) {
        const auto image = ProgramImage(firmware());
        ASSERT_EQ(image.size(), 4u + 2048u);
        for (const auto& [address, value] : image) {
            ASSERT_EQ(sim::FlashByte(device.chip, address), value) << std::hex << address;
        }
        // Nothing else but the end marker on the last line of program memory.
        size_t others = 0;
        for (uint32_t address = 0; address < device.chip.flash.size(); ++address) {
            const uint8_t value = device.chip.flash.at(address);
            if (value != 0xFF && !image.count(address)) {
                EXPECT_GE(address, 0x1FFF0u);
                EXPECT_EQ(value, 0x55);
                ++others;
            }
        }
        EXPECT_EQ(others, 16u);
    }

    SimProcess sim;
    test::TempFolder folder;
};

TEST_F(FirmwareUpdate, LauncherCommandLineUpdatesTheActuator) {
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 70}));
    const std::vector<std::string> arguments = launch(sim::kCurrentMx33Id, firmware());
    EXPECT_EQ(arguments, (std::vector<std::string>{"--console", "LANGUE=English",
                                                   ";device=e-TorqMX33;try_both;USBID=33001;prg=" +
                                                       firmware() + ";firmware=271"}));
    const ProgramRun run = RunProgram(folder.file("fwloader"), arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err << sim.log();
    EXPECT_NE(run.out.find("status: Erasing FLASH ...\n"), std::string::npos);
    EXPECT_NE(run.out.find("progress: [####################] 100%\n"), std::string::npos);
    EXPECT_NE(run.out.find("status: Leaving boot loader\n"
                           "box: fwloader [information] Programming complete.\n"),
              std::string::npos)
        << run.out;

    const sim::StoredDevice device = dump(sim::kCurrentMx33Id);
    expectImageProgrammed(device);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
    EXPECT_EQ(device.chip.eeprom[0x3FF], 0x00);  // try_both: the top of EEPROM too
    EXPECT_EQ(device.chip.config[2], 0x1F);
    EXPECT_EQ(device.chip.config[3], 0x1F);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 71}));
    // The work files lie beside the loader.
    EXPECT_EQ(test::ReadBytes(folder.file("progmem.txt")).substr(0, 7), "000200 ");
}

TEST_F(FirmwareUpdate, RefusalAndBrokenFilesLeaveTheActuatorAlone) {
    ctl({"refuse-boot", std::to_string(sim::kCurrentMx33Id), "1"});
    ProgramRun run = update(sim::kCurrentMx33Id);
    EXPECT_NE(run.status, 0);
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
    EXPECT_EQ(sim::FlashByte(device.chip, 0x201), 0xEF);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 70}));

    ASSERT_EQ(update(sim::kCurrentMx33Id).status, 0);
    EXPECT_EQ(identity(sim::kCurrentMx33Id), (std::vector<int>{2, 23, 71}));
}

TEST_F(FirmwareUpdate, InterruptedUpdateIsFinishedByASecondRun) {
    const int32_t uid = sim::kLegacyMx33Id;  // firmware 2.65: the update the launcher offers
    ctl({"delay", "2"});                     // every reply 2 ms late: the erase takes seconds
    std::vector<std::string> arguments = launch(uid, firmware());
    std::vector<char*> argv;
    const std::string program = folder.file("fwloader");
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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
    while (::getline(&line, &size, lines) > 0) {
        printed += line;
        if (!unplugged && printed.find("status: Erasing FLASH ...\n") != std::string::npos) {
            ctl({"unplug", std::to_string(uid)});
            ctl({"delay", "0"});
            unplugged = true;
        }
    }
    std::free(line);
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(unplugged) << printed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(printed.find("box: fwloader [error] Erreur effacement\n"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Programming complete."), std::string::npos);

    ctl({"plug", std::to_string(uid)});
    sim::StoredDevice device = dump(uid);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0xFF);  // no run-mode byte was written
    EXPECT_EQ(device.identity.minor, 65);
    EXPECT_TRUE(identity(uid).empty());  // its bootloader is in control

    const ProgramRun second = update(uid);
    ASSERT_EQ(second.status, 0) << second.out << sim.log();
    device = dump(uid);
    expectImageProgrammed(device);
    EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
    EXPECT_EQ(device.kind, sim::DeviceKind::Current);
    EXPECT_EQ(identity(uid), (std::vector<int>{2, 23, 71}));
}

}  // namespace
