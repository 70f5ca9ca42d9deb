// eTorqMX33 --console as a production line runs it: the real program, our libKRVINTFC.so and an
// mx33sim of each test's own, every command and every exit code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/CodePage.h"
#include "protocol/MemoryMap.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/ConsoleProgram.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using mx::sim::test::ProgramRun;
using mx::sim::test::RunProgram;
using mx::sim::test::SimProcess;
using Json = nlohmann::ordered_json;

namespace {

const std::string kActuator = std::to_string(sim::kCurrentMx33Id);

// The program in a folder of its own and a simulator of its own.
class Console : public ::testing::Test, public test::ConsoleProgram {
  protected:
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
};

using Labels = std::vector<std::string>;

}  // namespace

TEST(ConsoleCommandLine, ConsoleTakesEveryArgumentAfterIt) {
    const char* argv[] = {"eTorqMX33", "--trace", "--console", "read", "--trace", "--help"};
    const app::StartOptions options = app::ReadStartOptions(6, argv);
    EXPECT_EQ(options.mode, app::StartMode::Console);
    EXPECT_TRUE(options.trace);
    EXPECT_EQ(options.console, (std::vector<std::string>{"read", "--trace", "--help"}));
    const char* help[] = {"eTorqMX33", "--help", "--console", "list"};
    EXPECT_EQ(app::ReadStartOptions(4, help).mode, app::StartMode::Help);
}

TEST_F(Console, HelpDescribesEveryCommandAndExitCode) {
    const ProgramRun help = RunProgram(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text :
         {"--console COMMAND", "  list\n", "  read [--device ID] [--json]\n",
          "  save FILE [--device ID] [--template]\n", "  compare FILE [OTHER] [--device ID]\n",
          "  restore FILE [--device ID] [--all] [--yes]\n",
          "  report ORDER [--device ID] [--comment TEXT] [--pdf FILE [--language NAME]]\n",
          "  history [--serial N] [--json] [--csv FILE]\n", "    0  done", "    1  the settings",
          "    2  the command line", "    3  no e-Torq", "    4  the actuator stopped",
          "    5  the file", "    6  restore", "    7  history"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    const ProgramRun console = run({"--help"});
    EXPECT_EQ(console.status, 0);
    EXPECT_NE(help.out.find(console.out), std::string::npos) << console.out;
}

TEST_F(Console, AWrongCommandLineIsTold) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"erase"}, "unknown command \"erase\""},
        {{"read", "--force"}, "unknown option --force"},
        {{"save"}, "save takes FILE"},
        {{"list", "extra"}, "list takes no file"},
        {{"save", "a.mx33", "--json"}, "save does not take that option"},
        {{"compare", "a.mx33", "b.mx33", "--device", "33001"}, "compare does not take that option"},
        {{"compare", "a.mx33", "b.mx33", "c.mx33"}, "compare takes FILE"},
        {{"read", "--device", "pump"}, "--device takes the id of a device"},
        {{"history", "--serial", "pump"}, "--serial takes a serial number, not \"pump\""},
        {{"history", "--device", "33001"}, "history does not take that option"},
        {{"read", "--serial", "330127"}, "read does not take that option"},
    };
    for (const auto& c : cases) {
        const ProgramRun wrong = run(c.arguments);
        EXPECT_EQ(wrong.status, 2) << c.error;
        EXPECT_NE(wrong.err.find(std::string("eTorqMX33: ") + c.error), std::string::npos)
            << wrong.err;
        EXPECT_EQ(wrong.out, "");
    }
}

TEST_F(Console, ListNamesEveryDeviceAndTheActuatorIsChosenOrNamed) {
    std::vector<sim::StoredDevice> devices = sim::FactoryBench();
    devices.push_back(sim::FactoryMx33(33002, sim::DeviceKind::Current, {2, 23, 71, 0}, 330128));
    start(devices);
    const ProgramRun list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "ID         KIND             FIRMWARE  SERIAL NUMBER\n"
              "33001      MXA-MXB          2.70      330127\n"
              "32907      MXA-MXB          2.65      (firmware older than 2.70: update it first)\n"
              "19005      e-Rec 33         1.05      --\n"
              "33002      MXA-MXB          2.71      330128\n");

    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* error;
    } cases[] = {
        {{"read"},
         2,
         "several e-Torq actuators are attached (33001, 33002): choose one with "
         "--device ID"},
        {{"read", "--device", "4242"}, 3, "device 4242 is not attached"},
        {{"read", "--device", "19005"}, 3, "device 19005 is not an e-Torq actuator but a e-Rec 33"},
        {{"read", "--device", "32907"}, 3, "device 32907 has a firmware older than 2.70"},
        {{"read", "--device", "33002"}, 0, ""},
    };
    for (const auto& c : cases) {
        const ProgramRun read = run(c.arguments);
        EXPECT_EQ(read.status, c.status) << c.arguments.back() << ": " << read.err;
        EXPECT_NE(read.err.find(c.error), std::string::npos) << read.err;
    }
    EXPECT_NE(run({"read", "--device", "33002"}).out.find("serial number 330128, firmware 2.71"),
              std::string::npos);

    ctl({"unplug", "33001"});
    ctl({"unplug", "33002"});
    const ProgramRun none = run({"read"});
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(none.err, "eTorqMX33: no e-Torq actuator is attached\n");
    ctl({"unplug", "32907"});
    const ProgramRun others = run({"list"});
    EXPECT_EQ(others.status, 3);
    EXPECT_NE(others.out.find("19005      e-Rec 33"), std::string::npos);
}

TEST_F(Console, ARoundTripRestoresExactlyTheThreeChangedSettingsWithTheirRecord) {
    start();
    const std::string file = saved();
    const sim::StoredDevice before = stored();
    const ProgramRun read = run({"read", "--json"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(Json::parse(read.out)["values"]["maxCurrent"]["value"], 200);

    // Two files are compared without the actuator.
    const std::string changed = threeChanged(file);
    const ProgramRun files = run({"compare", file, changed});
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_EQ(Marked(files.out, '*'),
              (Labels{"Maximum current", "Dead band", "High voltage threshold"}));
    EXPECT_NE(files.out.find("OTHER FILE"), std::string::npos);
    EXPECT_EQ(run({"compare", file, file}).status, 0);

    // Three settings changed through the command line, by restoring another file.
    const ProgramRun change = run({"restore", changed, "--yes"});
    ASSERT_EQ(change.status, 0) << change.err;
    EXPECT_NE(change.out.find("Written into actuator 33001: maxCurrent, deadBand, "
                              "highVoltageThreshold\n"),
              std::string::npos)
        << change.out;

    const ProgramRun differs = run({"compare", file});
    EXPECT_EQ(differs.status, 1) << differs.err;
    EXPECT_EQ(Marked(differs.out, '*'),
              (Labels{"Maximum current", "Dead band", "High voltage threshold"}));
    EXPECT_EQ(Marked(differs.out, '~'), Labels{"Last config prog."});  // shown, not counted
    EXPECT_NE(differs.out.find("3 settings differ between"), std::string::npos);

    const ProgramRun restore = run({"restore", file, "--yes"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(Marked(restore.out, '*'), Marked(differs.out, '*'));
    EXPECT_NE(restore.out.find("Read back: actuator 33001 holds the settings of"),
              std::string::npos);
    const ProgramRun same = run({"compare", file});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Marked(same.out, '*').empty());

    // The dump: the three values are the file's bytes again, and the configuration record is
    // new, stamped by this computer and user; nothing else of the memories changed.
    const sim::StoredDevice after = stored();
    for (int address : {0, 1, 48, 49, 54, 55}) {
        EXPECT_EQ(after.internal.at(address), before.internal.at(address)) << address;
    }
    const auto record = [](const sim::StoredDevice& d, int offset) {
        return std::string(d.external.bytes.begin() + offset,
                           d.external.bytes.begin() + offset + 32);
    };
    const std::string configuration = record(after, 640 - 512);
    EXPECT_NE(configuration, record(before, 640 - 512));
    const Json json = Json::parse(test::ReadBytes(file));
    const std::string stamp =
        ToWindows1252(json["computer"].get<std::string>() + "_" + json["user"].get<std::string>());
    EXPECT_EQ(configuration.substr(4, stamp.size()), stamp);
    EXPECT_EQ(record(after, 576 - 512), record(before, 576 - 512));  // no range was written
    sim::StoredDevice unchanged = after;
    for (int k = 0; k < 32; ++k) {
        unchanged.external.bytes[640 - 512 + k] = before.external.bytes[640 - 512 + k];
    }
    EXPECT_EQ(unchanged.internal, before.internal);
    EXPECT_EQ(unchanged.external, before.external);
}

// A file whose travel differs from the actuator's (a calibration changed it since): the travel is
// counted as a difference, said to be changed only by a calibration, and never written.
TEST_F(Console, ATravelThatDiffersIsADifferenceThatOnlyACalibrationMends) {
    start();
    const std::string file = edited(saved(), "travel.mx33",
                                    [](Json& json) { json["values"]["travel"]["value"] = 5.11; });
    const sim::StoredDevice before = stored();
    const ProgramRun compare = run({"compare", file});
    EXPECT_EQ(compare.status, 1) << compare.err;
    EXPECT_EQ(Marked(compare.out, '*'), Labels{"Travel (by calibration only)"});
    EXPECT_NE(compare.out.find("1 setting differs between"), std::string::npos) << compare.out;

    const ProgramRun restore = run({"restore", file, "--yes"});
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_NE(restore.err.find("nothing to write; The actuator still differs from the file in "
                               "what only a calibration changes, which a restore never writes: "
                               "travel (File 5.11, Actuator 10 turns)"),
              std::string::npos)
        << restore.err;
    const sim::StoredDevice after = stored();
    EXPECT_EQ(after.internal, before.internal);
    EXPECT_EQ(after.external, before.external);

    // With another setting to write, that one is written and the travel still differs after.
    const std::string two =
        edited(file, "two.mx33", [](Json& json) { json["values"]["deadBand"]["value"] = 150; });
    const ProgramRun both = run({"restore", two, "--yes"});
    EXPECT_EQ(both.status, 1) << both.err;
    EXPECT_NE(both.out.find("Written into actuator 33001: deadBand\n"), std::string::npos)
        << both.out;
    EXPECT_NE(both.err.find("read back, 1 settings still differ from the file; The actuator still "
                            "differs from the file in what only a calibration changes"),
              std::string::npos)
        << both.err;
    EXPECT_EQ(stored().internal.s32(address::kHighPoint), before.internal.s32(address::kHighPoint));
}

TEST_F(Console, RefusedFilesAreToldAndNothingIsWritten) {
    start();
    const std::string file = saved();
    const std::string text = test::ReadBytes(file);
    test::WriteBytes(folder.file("notes.mx33"), "pump 4: 200 mA, dead band 120\n");
    test::WriteBytes(folder.file("cut.mx33"), text.substr(0, text.size() / 3));
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {folder.file("notes.mx33"), "The file is not an e-Torq MX33 configuration: not JSON"},
        {edited(file, "newer.mx33", [](Json& j) { j["formatVersion"] = 3; }),
         "The file was saved by a newer version of the program: format version 3"},
        {edited(file, "other.mx33",
                [](Json& j) {
                    j["identity"]["productCode"] = 19;
                    j["identity"]["product"] = "e-Rec 33";
                    j["values"]["productCode"]["value"] = 19;
                }),
         "The file is of another product: file: 19 (e-Rec 33), actuator: 23 (MXA-MXB)"},
        {folder.file("cut.mx33"), "The file is cut short"},
        {edited(file, "limits.mx33", [](Json& j) { j["values"]["deadBand"]["value"] = 500; }),
         "A value to be written is outside its entry limits: deadBand = 500 tops (80 to 455)"},
        {folder.file("missing.mx33"), "The configuration file cannot be read"},
    };
    const std::string before = dump();
    for (const auto& c : cases) {
        const ProgramRun restore = run({"restore", c.path, "--yes"});
        EXPECT_EQ(restore.status, 5) << c.path << ": " << restore.err;
        EXPECT_NE(restore.err.find(c.error), std::string::npos) << restore.err;
        EXPECT_EQ(restore.out.find("Written"), std::string::npos);
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(run({"compare", folder.file("notes.mx33")}).status, 5);
    EXPECT_EQ(run({"save", folder.file("no/folder/x.mx33")}).status, 5);
}

TEST_F(Console, ARestoreIsWrittenOnlyWhenConfirmed) {
    start();
    const std::string file = saved();
    const std::string changed = threeChanged(file);
    const std::string before = dump();
    const ProgramRun unasked = run({"restore", changed});  // standard input at its end: no
    EXPECT_EQ(unasked.status, 6) << unasked.err;
    EXPECT_NE(unasked.err.find("Write these 3 values into actuator 33001? [y/N] "),
              std::string::npos);
    EXPECT_NE(unasked.err.find("eTorqMX33: nothing was written"), std::string::npos);
    EXPECT_EQ(dump(), before);
    const ProgramRun nothing = run({"restore", file, "--yes"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_NE(nothing.out.find("already holds the settings"), std::string::npos);
}

TEST_F(Console, AnActuatorThatStopsAnsweringIsALinkFailure) {
    start();
    const std::string file = saved();
    const sim::StoredDevice original = stored();
    const std::string changed = threeChanged(file);
    const std::string failure =
        "eTorqMX33: The actuator stopped answering during the restore: Time Out. ";
    const struct {
        std::string frame;
        std::string told;
    } cases[] = {
        // Out with the cable once byte 23 goes back, after the maximum current.
        {"FF 17", "Written: maxCurrent. Not written: deadBand, highVoltageThreshold.\n"},
        // Out with it once the maximum current's first byte has gone: its reply does not come.
        {"FF 30",
         "May have been written (its reply did not come): maxCurrent. Not written: deadBand, "
         "highVoltageThreshold.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(run({"restore", changed, "--yes"}).status, 0);
        // The replies come 100 ms late, so that the cable is out (a control command of its own,
        // slow on a loaded machine) before the reply to the frame seen goes.
        ctl({"delay", "100"});
        std::string told;
        EXPECT_EQ(unpluggedAt({"restore", file, "--yes"}, c.frame, told), 4);
        EXPECT_EQ(told, failure + c.told);

        const ProgramRun gone = run({"read"});
        EXPECT_EQ(gone.status, 3);
        ctl({"delay", "0"});
        ctl({"plug", kActuator});
        // Plugged back, a comparison shows what the actuator took: the maximum current is the
        // file's when its bytes are.
        const sim::StoredDevice now = stored();
        const bool maxCurrentWritten = now.internal.at(48) == original.internal.at(48) &&
                                       now.internal.at(49) == original.internal.at(49);
        const ProgramRun truth = run({"compare", file});
        EXPECT_EQ(truth.status, 1);
        EXPECT_EQ(Marked(truth.out, '*'),
                  maxCurrentWritten
                      ? (Labels{"Dead band", "High voltage threshold"})
                      : (Labels{"Maximum current", "Dead band", "High voltage threshold"}));
    }

    ctl({"drop", "1000"});
    const ProgramRun dropped = run({"read", "--device", kActuator});
    EXPECT_EQ(dropped.status, 4) << dropped.err;
    EXPECT_EQ(dropped.err, "eTorqMX33: device 33001 does not answer\n");
}

TEST_F(Console, AReportEntryIsAddedToTheOrdersLog) {
    start();
    const ProgramRun report = run({"report", "1234", "--comment", "bench 3"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string log = test::ReadBytes(folder.file("1234.log"));
    EXPECT_NE(log.find(" \r\n------------------------------------------\r\n"), std::string::npos);
    for (const char* line :
         {"Order No. 1234\r\n", "Version : (23) 2.70\r\n", "Serial No. : 330127\r\n",
          "Selected Language-->English\r\n", "20 mA Output in bar-->13.79\r\n",
          "Dead Band (Tops)-->120\r\n", "bench 3\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    const ProgramRun outside = run({"report", "../1234"});
    EXPECT_EQ(outside.status, 5);
    EXPECT_NE(outside.err.find("The order number cannot be used as a file name"),
              std::string::npos);
}

// The folders of config.xml: a report goes to the ReportFolder setting; a save into a folder
// named with its "/" gets the name of the actuator and the day.
TEST_F(Console, ReportsGoToTheReportFolderAndASaveIntoAFolderIsNamedAfterTheActuator) {
    start();
    const std::string reports = folder.file("reports");
    std::filesystem::create_directory(reports);
    std::string config = test::ReadBytes(folder.file("config.xml"));
    const std::string empty = "<ReportFolder></ReportFolder>";
    ASSERT_NE(config.find(empty), std::string::npos);
    config.replace(config.find(empty), empty.size(),
                   "<ReportFolder>" + reports + "</ReportFolder>");
    test::WriteBytes(folder.file("config.xml"), config);
    const ProgramRun report = run({"report", "A-17"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(std::filesystem::exists(reports + "/A-17.log"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("A-17.log")));

    const std::string saves = folder.file("saves");
    std::filesystem::create_directory(saves);
    const ProgramRun save = run({"save", saves + "/"});
    ASSERT_EQ(save.status, 0) << save.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(saves)) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    // 330127_YYYY-MM-DD.mx33, the day the file says it was saved.
    EXPECT_EQ(names[0].size(), std::string("330127_2024-05-17.mx33").size()) << names[0];
    EXPECT_EQ(names[0].rfind("330127_20", 0), 0u) << names[0];
    const Json file = Json::parse(test::ReadBytes(saves + "/" + names[0]));
    EXPECT_EQ(file["saved"].get<std::string>().substr(0, 10), names[0].substr(7, 10));
    EXPECT_NE(save.out.find("saved to " + saves + "/" + names[0]), std::string::npos) << save.out;
}

TEST_F(Console, APdfReportNeedsItsWriterBesideTheProgramAndHoldsTheSettings) {
    start();
    const std::string pdf = folder.file("1234.pdf");
    // Without the writer: told before anything is read, nothing written.
    const ProgramRun missing = run({"report", "1234", "--pdf", pdf});
    EXPECT_EQ(missing.status, 5);
    EXPECT_EQ(missing.err.rfind("eTorqMX33: PDF files are not available: ", 0), 0u) << missing.err;
    EXPECT_NE(missing.err.find("; no report was written\n"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(folder.file("1234.log")));
    if (std::string(ETORQ_PDF_LIBRARY_PATH).empty() || sim::test::TestsWindowsPrograms()) {
        return;  // built without the PDF writer, which the Windows build has not either
    }
    std::filesystem::copy_file(ETORQ_PDF_LIBRARY_PATH, folder.file("libetorq_pdf.so"));
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } refused[] = {
        {{"report", "1234", "--language", "Français"}, 2, "--language goes with --pdf FILE"},
        {{"report", "1234", "--pdf", pdf, "--language", "Deutsch"},
         2,
         "--language takes a language of config.xml (English, Français), not \"Deutsch\""},
        {{"report", "1234", "--pdf", folder.file("no-folder/1234.pdf")},
         5,
         "the PDF report cannot be written: " + folder.file("no-folder/1234.pdf") + ": "},
    };
    for (const auto& c : refused) {
        const ProgramRun run = this->run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.error;
        EXPECT_NE(run.err.find("eTorqMX33: " + c.error), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("1234.log"))) << c.error;
    }
    const ProgramRun report =
        run({"report", "1234", "--comment", "bench 3", "--pdf", pdf, "--language", "Français"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, "Commissioning report of actuator " + kActuator + " written to " + pdf +
                              "\nReport of actuator " + kActuator + " added to " +
                              folder.file("1234.log") + "\n");
    const ProgramRun text = RunProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"Rapport de mise en service", "N° de commande 1234", "bench 3",
                             "330127", "Courant maximal", "Technicien", "Client"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // The value as the actuator holds it, with its unit.
    const Json read = Json::parse(run({"read", "--json"}).out);
    const std::string current = std::to_string(read["values"]["maxCurrent"]["value"].get<int>());
    EXPECT_TRUE(std::regex_search(text.out,
                                  std::regex("\n *Courant maximal {2,}" + current + " {2,}mA *\n")))
        << text.out;
}
