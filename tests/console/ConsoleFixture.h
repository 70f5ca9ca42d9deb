#pragma once

// eTorqMX33 --console as a production line runs it: the real program in a folder of its own,
// our libKRVINTFC.so and an mx33sim of each test's own.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TempFolder.h"

namespace mx::test {

using mx::sim::test::ProgramRun;
using mx::sim::test::RunProgram;
using mx::sim::test::SimProcess;
using Json = nlohmann::ordered_json;

inline const std::string kActuator = std::to_string(sim::kCurrentMx33Id);

// The program in a folder of its own with the shipped config.xml, as a production line installs
// it: the reports and config.xml stay out of the build.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy_file(ETORQ_PATH, folder.file("eTorqMX33"));
        fs::copy_file(std::string(ETORQ_DATA_DIR) + "/config.xml", folder.file("config.xml"));
    }
    void start(const std::vector<sim::StoredDevice>& devices = sim::FactoryBench()) {
        test::WriteBytes(sim.statePath(), sim::FormatBench(devices));
        ASSERT_TRUE(sim.start()) << sim.log();
    }
    // The program's console run; one that hangs is ended after a minute (status 124).
    ProgramRun run(std::vector<std::string> arguments) {
        return Bounded(folder.file("eTorqMX33"), arguments, true);
    }
    static ProgramRun Bounded(const std::string& program, std::vector<std::string> arguments,
                              bool console) {
        if (console) {
            arguments.insert(arguments.begin(), "--console");
        }
        arguments.insert(arguments.begin(), {"-k", "5", "60", program});
        return RunProgram("/usr/bin/timeout", arguments);
    }
    void ctl(const std::vector<std::string>& args) {
        const ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    std::string dump() {
        const ProgramRun run = sim.ctl({"dump", kActuator});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    sim::StoredDevice stored() {
        const auto device = sim::ParseDump(dump());
        EXPECT_TRUE(device);
        return device.value_or(sim::StoredDevice{});
    }
    // A copy of the saved file `from` with `edit` made to it.
    std::string edited(const std::string& from, const std::string& name,
                       const std::function<void(Json&)>& edit) {
        Json json = Json::parse(test::ReadBytes(from));
        edit(json);
        const std::string path = folder.file(name);
        test::WriteBytes(path, json.dump(2));
        return path;
    }
    std::string saved() {
        const std::string path = folder.file("pump4.mx33");
        const ProgramRun save = run({"save", path});
        EXPECT_EQ(save.status, 0) << save.err;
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
    static std::vector<std::string> Marked(const std::string& out, char mark) {
        std::vector<std::string> labels;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > 2 && line[0] == mark && line[1] == ' ') {
                labels.push_back(line.substr(2, line.find("  ", 2) - 2));
            }
        }
        return labels;
    }

    test::TempFolder folder;
    SimProcess sim;
};

using Labels = std::vector<std::string>;

}  // namespace mx::test
