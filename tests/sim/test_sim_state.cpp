#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

TEST(StateText, RoundTripKeepsEveryByte) {
    std::vector<StoredDevice> devices = FactoryBench();
    devices[0].internal.set(255, 0x9C);
    devices[1].external.set(0, 0x01);
    devices[2].plugged = false;
    devices[2].identity.digit = 7;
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
    ASSERT_EQ(SaveAtomically(path, FormatBench(devices)), "");
    ASSERT_EQ(SaveAtomically(path, FormatBench(devices)), "");  // replaces an existing file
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

TEST_F(StateFileTest, SaveIntoAMissingFolderFailsCleanly) {
    const std::string error = SaveAtomically((folder / "no-such" / "bench.txt").string(), "x");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST(BenchSaving, EveryStoredChangeIsSavedAndNothingElse) {
    mx::sim::test::BenchFixture f;
    int saves = 0;
    std::vector<StoredDevice> last;
    f.bench.setSaver([&](const std::vector<StoredDevice>& devices) {
        ++saves;
        last = devices;
    });
    f.send({CmdLitEEprom, 10});
    f.send({CmdMesures});
    f.send({CmdEEpromEXT, 0, 3});
    EXPECT_EQ(saves, 0);
    f.send({CmdEcritEEprom, 10, 0x33});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(last[0].internal.at(10), 0x33);
    f.send({CmdEcritEEprom, 10, 0x33});  // same value: nothing changed
    EXPECT_EQ(saves, 1);
    f.send({CmdEEpromEXT, 1, 3, 0x44});
    EXPECT_EQ(saves, 2);
    f.bench.setPlugged(kOtherProductId, false, f.now);
    EXPECT_EQ(saves, 3);
    EXPECT_FALSE(last[2].plugged);
}
