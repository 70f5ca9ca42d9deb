#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/AcceleratedClock.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WatchedRun.h"

namespace mx::test {

// eTorqMX33 in a folder of its own with the shipped config.xml, as a production line installs it
// (the reports, config.xml and the history stay out of the build), and an mx33sim of its own.
// The program's waits pass fifty times faster; the simulator keeps its own time. The test's
// target defines ETORQ_PATH and ETORQ_DATA_DIR.
class ConsoleProgram {
  public:
    using Json = nlohmann::ordered_json;

    ConsoleProgram() {
        namespace fs = std::filesystem;
        fs::copy_file(ETORQ_PATH, folder.file("eTorqMX33"));
        fs::copy_file(std::string(ETORQ_DATA_DIR) + "/config.xml", folder.file("config.xml"));
        ::setenv(kProgramClockSpeed, "50", 1);
    }
    ~ConsoleProgram() { ::unsetenv(kProgramClockSpeed); }
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    void start(const std::vector<sim::StoredDevice>& devices = sim::FactoryBench()) {
        WriteBytes(sim.statePath(), sim::FormatBench(devices));
        ASSERT_TRUE(sim.start()) << sim.log();
    }
    sim::test::ProgramRun run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--console");
        return RunBounded(folder.file("eTorqMX33"), arguments);
    }
    // `program` with `arguments`; one that hangs is ended after a minute (status 124).
    static sim::test::ProgramRun RunBounded(const std::string& program,
                                            std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-k", "5", "60", program});
        return sim::test::RunProgram("/usr/bin/timeout", arguments);
    }
    void ctl(const std::vector<std::string>& args) {
        const sim::test::ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The actuator as `mx33sim ctl dump` prints it, and as the state file holds it.
    std::string dump(int32_t id = sim::kCurrentMx33Id) {
        const sim::test::ProgramRun run = sim.ctl({"dump", std::to_string(id)});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    sim::StoredDevice stored(int32_t id = sim::kCurrentMx33Id) {
        const auto device = sim::ParseDump(dump(id));
        EXPECT_TRUE(device);
        return device.value_or(sim::StoredDevice{});
    }
    // Runs the command with its frames traced and unplugs the actuator `id` once a frame that
    // starts with `frame` has gone out; what the program told, without the trace, in `told`.
    int unpluggedAt(std::vector<std::string> arguments, const std::string& frame, std::string& told,
                    int32_t id = sim::kCurrentMx33Id) {
        arguments.insert(arguments.begin(), {"--trace", "--console"});
        bool unplugged = false;
        const int status =
            RunWatchingErrors(folder.file("eTorqMX33"), arguments, [&](const std::string& line) {
                if (!unplugged && line.find("> " + frame) != std::string::npos) {
                    ctl({"unplug", std::to_string(id)});
                    unplugged = true;
                }
                if (line.rfind("trace ", 0) != 0) {
                    told += line;
                }
            });
        EXPECT_TRUE(unplugged) << frame;
        return status;
    }

    // The actuator's configuration saved by the program.
    std::string saved() {
        const std::string path = folder.file("pump4.mx33");
        const sim::test::ProgramRun save = run({"save", path});
        EXPECT_EQ(save.status, 0) << save.err;
        return path;
    }
    // A copy of the saved file `from` with `edit` made to it.
    std::string edited(const std::string& from, const std::string& name,
                       const std::function<void(Json&)>& edit) {
        Json json = Json::parse(ReadBytes(from));
        edit(json);
        const std::string path = folder.file(name);
        WriteBytes(path, json.dump(2));
        return path;
    }
    // The file with three settings changed: two of Programmer, one power setting.
    std::string threeChanged(const std::string& from) {
        return edited(from, "changed.mx33", [](Json& json) {
            json["values"]["maxCurrent"]["value"] = 300;
            json["values"]["deadBand"]["value"] = 150;
            json["values"]["highVoltageThreshold"]["value"] = 28;
        });
    }

    TempFolder folder;
    sim::test::SimProcess sim;
};

}  // namespace mx::test
