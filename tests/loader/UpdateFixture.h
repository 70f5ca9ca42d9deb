#pragma once

// Whole firmware updates against an mx33sim of the test's own: the launcher's command line,
// fwloader --console and our libPICBOOT_M.so, with the loader, its library, its parameter file
// and config.xml copied into a private folder and the sample firmware made beside them.

#include <gtest/gtest.h>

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

namespace mx::test {

using sim::test::ProgramRun;
using sim::test::RunProgram;
using sim::test::SimProcess;

// Keeps the program and the arguments instead of starting them, and what to call once the
// program the test runs in their place has ended.
class CapturingStarter : public ProcessStarter {
  public:
    void start(const std::string& startedProgram,
               const std::vector<std::string>& startedArguments) override {
        program = startedProgram;
        arguments = startedArguments;
    }
    std::unique_ptr<ProcessWatch> startWatched(const std::string& startedProgram,
                                               const std::vector<std::string>& startedArguments,
                                               std::function<void(int)> whenEnded) override {
        start(startedProgram, startedArguments);
        ended = std::move(whenEnded);
        return std::make_unique<ProcessWatch>();
    }
    std::string program;
    std::vector<std::string> arguments;
    std::function<void(int)> ended;
};

// The program-memory bytes of an Intel HEX file, read independently of the loader.
inline std::map<uint32_t, uint8_t> ProgramImage(const std::string& path) {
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

// The last line a run printed: its last box, or its last status.
inline std::string LastLine(const std::string& out) {
    const size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class FirmwareUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.log();
        namespace fs = std::filesystem;
        program = sim::test::CopyProgramUnderTest(
            {FWLOADER_PATH, {PICBOOT_PATH}, {"PICBOOT_M.dll"}}, folder.path().string());
        // The launcher, which makes the loader's command line here, looks for the Linux loader
        // beside it, also when the Windows one is tested.
        if (sim::test::TestsWindowsPrograms()) {
            fs::copy_file(FWLOADER_PATH, folder.file("fwloader"));
        }
        fs::copy_file(FWLOADER_INI_PATH, folder.file("fwloader.INI"));
        fs::copy_file(CONFIG_XML_PATH, folder.file("config.xml"));
        const std::string make =
            std::string(MAKE_FIRMWARE) + " " + firmwareFolder() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        ::setenv("FWLOADER_CLOCK_SPEED", "50", 1);
        ::unsetenv("PICBOOT_M_LIBRARY");
    }
    void TearDown() override { ::unsetenv("FWLOADER_CLOCK_SPEED"); }

    std::string firmwareFolder() const { return folder.file("fw"); }
    std::string firmware(const std::string& version = "2.71") const {
        return firmwareFolder() + "/E-MX33_V" + version + ".hex";
    }

    // What the configuration program starts for device `uid` and `file`, with --console first.
    std::vector<std::string> launch(int32_t uid, const std::string& file,
                                    const std::string& language = "English") {
        FakeDialogs dialogs;
        dialogs.chosenFiles = {file};
        CapturingStarter starter;
        FirmwareLauncher(
            dialogs, [](const std::string& key) { return key; }, folder.path().string(), starter)
            .UpdateFirmware(language, {uid, "", "", false});
        EXPECT_EQ(starter.program, folder.file("fwloader")) << "the launcher refused " << file;
        std::vector<std::string> arguments = {"--console"};
        arguments.insert(arguments.end(), starter.arguments.begin(), starter.arguments.end());
        return arguments;
    }
    ProgramRun loader(const std::vector<std::string>& arguments) {
        return RunProgram(program, arguments);
    }
    ProgramRun update(int32_t uid, const std::string& file) { return loader(launch(uid, file)); }
    ProgramRun update(int32_t uid) { return update(uid, firmware()); }

    // The parameter file beside the loader with `from` replaced by `to`.
    void changeIni(const std::string& from, const std::string& to) {
        std::string ini = ReadBytes(FWLOADER_INI_PATH);
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
        WriteBytes(folder.file("fwloader.INI"), ini);
    }
    void restoreIni() { WriteBytes(folder.file("fwloader.INI"), ReadBytes(FWLOADER_INI_PATH)); }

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
    // The identity the actuator answers through libKRVINTFC.so: major, product, minor; nothing
    // when it does not answer (its bootloader is in control).
    std::vector<int> identity(int32_t uid) {
        FakeServices fakes;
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
    // Program memory holds the file's image and, on the last line, the end marker (when the run
    // got so far), nothing else.
    void expectImageProgrammed(const sim::StoredDevice& device, const std::string& file = "",
                               bool endMarker = true) {
        const auto image = ProgramImage(file.empty() ? firmware() : file);
        ASSERT_EQ(image.size(), 4u + 2048u);
        for (const auto& [address, value] : image) {
            ASSERT_EQ(sim::FlashByte(device.chip, address), value) << std::hex << address;
        }
        size_t others = 0;
        for (uint32_t address = 0; address < device.chip.flash.size(); ++address) {
            const uint8_t value = device.chip.flash.at(address);
            if (value != 0xFF && !image.count(address)) {
                EXPECT_GE(address, 0x1FFF0u);
                EXPECT_EQ(value, 0x55);
                ++others;
            }
        }
        EXPECT_EQ(others, endMarker ? 16u : 0u);
    }

    SimProcess sim;
    TempFolder folder;
    std::string program;  // the loader under test, in `folder`
};

}  // namespace mx::test
