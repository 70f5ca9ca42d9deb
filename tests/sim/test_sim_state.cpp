#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/Files.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/sim/SimTestSupport.h"

using namespace mx;
using namespace mx::sim;
namespace fs = std::filesystem;

namespace {

class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("mx33sim-state-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "bench.txt").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file) << text;
    }
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
    std::string path;
};

// The text of the factory bench with `from` replaced by `to` once.
std::string FactoryTextWith(const std::string& from, const std::string& to) {
    std::string text = FormatBench(FactoryBench());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The text up to the end of its `devices`-th device block, as a file cut short there would be.
std::string CutAfterDevice(const std::string& text, int devices) {
    size_t at = 0;
    for (int i = 0; i < devices; ++i) {
        at = text.find("\nend\n", at) + 5;
    }
    return text.substr(0, at);
}

}  // namespace

TEST(Flash, PagesComeAndGoWithWhatTheyHold) {
    Flash flash(0x20000);
    EXPECT_EQ(flash.at(0x1FFFF), 0xFF);
    EXPECT_EQ(flash.page(0), nullptr);
    flash.set(0x3FF, 0x12);    // last byte of page 0
    flash.set(0x400, 0x34);    // first of page 1
    flash.set(0x20000, 0x00);  // beyond the chip: ignored
    EXPECT_EQ(flash.at(0x3FF), 0x12);
    EXPECT_EQ(flash.at(0x400), 0x34);
    EXPECT_EQ(flash.at(0x20000), 0xFF);
    const uint64_t revision = flash.revision();
    flash.set(0x3FF, 0x12);  // the same value is no change
    EXPECT_EQ(flash.revision(), revision);

    Flash copy = flash;
    EXPECT_TRUE(copy == flash);
    copy.erase(0x3FF, 0x401);  // across the page boundary
    EXPECT_EQ(copy.at(0x3FF), 0xFF);
    EXPECT_EQ(copy.at(0x400), 0xFF);
    EXPECT_GT(copy.revision(), revision);
    EXPECT_EQ(flash.at(0x400), 0x34);     // the copy has pages of its own
    EXPECT_NE(copy.page(1), nullptr);     // emptied, not freed: only a whole page is freed
    EXPECT_TRUE(copy == Flash(0x20000));  // erased bytes equal missing pages
    copy.erase(0, 0x20000);
    EXPECT_EQ(copy.page(1), nullptr);
    EXPECT_FALSE(Flash(0x10000) == Flash(0x20000));
}

TEST(StateText, VersionOneFilesNeedNoLastLine) {
    std::string text = FormatBench(FactoryBench());
    text.replace(0, std::string("mx33sim-state 2").size(), "mx33sim-state 1");
    text.erase(text.rfind("end of bench\n"));
    const ParsedBench parsed = ParseBench(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.devices, FactoryBench());
}

TEST(StateText, RoundTripKeepsEveryByte) {
    std::vector<StoredDevice> devices = FactoryBench();
    devices[0].internal.set(255, 0x9C);
    devices[1].external.set(0, 0x01);
    devices[2].plugged = false;
    devices[2].identity.digit = 7;
    devices[0].chip.flash.set(0x01FFFF, 0x00);  // the last byte of program memory
    devices[1].chip.flash.erase(0, 0x020000);
    const ParsedBench parsed = ParseBench(FormatBench(devices));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.devices, devices);
}

TEST(StateText, DeviceBlockIsSixteenBytesALine) {
    const std::string block = FormatDevice(FactoryBench()[0]);
    EXPECT_NE(block.find("device 33001\nkind current\nplugged yes\nidentity 2 23 70 0\n"),
              std::string::npos);
    EXPECT_NE(block.find("\nint 064: 8F 09 05 00 "), std::string::npos);  // serial 330127
    EXPECT_NE(block.find("\next 752: "), std::string::npos);
    EXPECT_EQ(block.substr(block.size() - 4), "end\n");
    std::istringstream lines(block);
    std::string line;
    int memoryLines = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("int ", 0) == 0 || line.rfind("ext ", 0) == 0) {
            EXPECT_EQ(line.size(), 8u + 16 * 3) << line;
            ++memoryLines;
        }
    }
    EXPECT_EQ(memoryLines, 32);
}

TEST(StateText, BrokenTextNamesTheLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no header", "device 1\n", "line 1:"},
        {"bad hex", FactoryTextWith("int 064: 8F", "int 064: 8G"), "16 bytes"},
        {"short line", FactoryTextWith("int 064: 8F ", "int 064: "), "16 bytes"},
        {"byte above 0x7F", FactoryTextWith("int 064: 8F", "int 064: \xC3\xA9"), "16 bytes"},
        {"chip byte above 0x7F", FactoryTextWith("config 0x300000: ", "config 0x300000: \xFF\x80 "),
         "16 bytes"},
        {"odd address", FactoryTextWith("int 064:", "int 065:"), "multiple of 16"},
        {"repeated line", FactoryTextWith("int 080:", "int 064:"), "given twice"},
        {"unknown kind", FactoryTextWith("kind legacy", "kind toaster"), "kind must be"},
        {"unknown entry", FactoryTextWith("plugged yes", "colour red"), "unknown entry"},
        {"no end", FactoryTextWith("end\n\ndevice 32907", "device 32907"), "has no \"end\""},
        {"same id twice", FactoryTextWith("device 32907", "device 33001"), "appears twice"},
        {"identity out of range", FactoryTextWith("identity 2 23 70 0", "identity 2 23 700 0"),
         "identity"},
        {"truncated", FormatBench(FactoryBench()).substr(0, 900), "line"},
        {"cut after a device", CutAfterDevice(FormatBench(FactoryBench()), 2), "cut short"},
        {"cut before its last line", FactoryTextWith("\nend of bench\n", "\n"), "cut short"},
        {"text after the last line", FormatBench(FactoryBench()) + "device 5\n",
         "after \"end of bench\""},
        {"flash before the chip",
         FactoryTextWith("chip 20835\nflash 0x000200: 00 EF 02 F0", "flash 0x000200: 00 EF 02 F0"),
         "after the chip line"},
        {"flash beyond the chip", FactoryTextWith("flash 0x000200:", "flash 0x020000:"),
         "below 0x020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedBench parsed = ParseBench(c.text);
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.rfind("line ", 0), 0u) << parsed.error;
    }
}

TEST_F(StateFileTest, MissingFileIsCreatedWithTheFactoryBench) {
    const LoadedBench loaded = LoadOrCreate(path);
    EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    EXPECT_EQ(loaded.devices, FactoryBench());
    EXPECT_EQ(Read(path), FormatBench(FactoryBench()));
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(StateFileTest, SavedBenchIsLoadedBack) {
    std::vector<StoredDevice> devices = FactoryBench();
    devices[0].internal.set(100, 0x42);
    ASSERT_EQ(mx::ReplaceFile(path, FormatBench(devices)), "");
    ASSERT_EQ(mx::ReplaceFile(path, FormatBench(devices)), "");  // replaces an existing file
    const LoadedBench loaded = LoadOrCreate(path);
    EXPECT_EQ(loaded.devices, devices);
    EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(StateFileTest, BrokenFileIsKeptAsideNotOverwritten) {
    const std::string broken = FactoryTextWith("int 064: 8F", "int 064: ZZ");
    Write(path, broken);
    const LoadedBench first = LoadOrCreate(path);
    EXPECT_TRUE(first.error.empty()) << first.error;
    EXPECT_EQ(first.devices, FactoryBench());
    EXPECT_EQ(Read(path + ".broken"), broken);
    ASSERT_FALSE(first.notes.empty());
    EXPECT_NE(first.notes.back().find(path + ".broken"), std::string::npos);

    Write(path, "garbage");
    LoadOrCreate(path);
    EXPECT_EQ(Read(path + ".broken"), broken);
    EXPECT_EQ(Read(path + ".broken.1"), "garbage");
    EXPECT_TRUE(ParseBench(Read(path)).ok());
}

TEST_F(StateFileTest, FileCutShortIsKeptAsideNotLoadedAsASmallerBench) {
    std::vector<StoredDevice> five = FactoryBench();
    five.push_back(FactoryMx33(41001, DeviceKind::Current, {2, 23, 71, 0}, 1));
    five.push_back(FactoryMx33(41002, DeviceKind::Current, {2, 23, 71, 0}, 2));
    const std::string cut = CutAfterDevice(FormatBench(five), 4);
    Write(path, cut);
    const LoadedBench loaded = LoadOrCreate(path);
    EXPECT_EQ(loaded.devices, FactoryBench());
    EXPECT_EQ(Read(path + ".broken"), cut);
    ASSERT_FALSE(loaded.notes.empty());
    EXPECT_NE(loaded.notes.back().find("cut short"), std::string::npos) << loaded.notes.back();
}

TEST_F(StateFileTest, SaveIntoAMissingFolderFailsCleanly) {
    const std::string error = mx::ReplaceFile((folder / "no-such" / "bench.txt").string(), "x");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST(BenchChanges, EveryStoredChangeIsNotedAndNothingElse) {
    mx::sim::test::BenchFixture f;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<size_t> changed;  // indexes in the factory bench
    };
    const std::vector<Step> steps = {
        {"reads",
         [&] {
             f.send({CmdLitEEprom, 10});
             f.send({CmdMesures});
             f.send({CmdEEpromEXT, 0, 3});
         },
         {}},
        {"a write",
         [&] {
             f.send({CmdEcritEEprom, 10, 0x33});
         },
         {0}},
        {"the same value again",
         [&] {
             f.send({CmdEcritEEprom, 10, 0x33});
         },
         {}},
        {"two writes to one device",
         [&] {
             f.send({CmdEEpromEXT, 1, 3, 0x44});
             f.send({CmdEcritEEprom, 11, 0x45});
         },
         {0}},
        {"an unplugging", [&] { f.bench.setPlugged(kOtherProductId, false, f.now); }, {2}},
        {"a fault", [&] { f.bench.faults().dropNext(2); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(f.bench.hasChanges(), !step.changed.empty());
        EXPECT_EQ(f.bench.takeChanges(), step.changed);
        EXPECT_FALSE(f.bench.hasChanges());
    }
    EXPECT_EQ(f.bench.find(kCurrentMx33Id)->internal.at(11), 0x45);
}

TEST(BenchChanges, DueWhenQuietOrAfterTheBusyLimit) {
    mx::sim::test::BenchFixture f;
    f.send({CmdEcritEEprom, 10, 1});  // at 1000
    EXPECT_EQ(f.bench.changesDueMs(200, 900), 1200);
    for (int i = 2; i <= 8; ++i) {  // kept busy every 100 ms
        f.advanceMs(100);
        f.send({CmdEcritEEprom, 10, static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(f.bench.changesDueMs(200, 900), 1900);  // not 1900 + 200: the first waits longest
    f.bench.takeChanges();
    f.advanceMs(100);
    f.send({CmdEcritEEprom, 10, 9});
    EXPECT_EQ(f.bench.changesDueMs(200, 900), f.now + 200);
}
