#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "LoaderFakes.h"
#include "loader/HexImage.h"

using namespace mx;
using namespace mx::test;

namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

const std::string kData = HexRecord(0x0200, 0, Counting(16));

}  // namespace

class HexTest : public ::testing::Test {
  protected:
    HexTest()
        : files{folder.file("pm.txt"), folder.file("ee.txt"), folder.file("id.txt"),
                folder.file("cf.txt")} {}
    int split(const std::string& text) {
        WriteBytes(folder.file("in.hex"), text);
        return SplitHexFile("in.hex", folder.path().string(), files, dialogs, "fwloader");
    }
    TempFolder folder;
    WorkFiles files;
    LoaderDialogs dialogs;
};

TEST_F(HexTest, CheckHexFileCodes) {
    struct Case {
        std::string name;
        std::string text;
        int code;
    };
    std::string badChecksum = kData;
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const std::vector<Case> cases = {
        {"sound", Lines({ExtendedAddress(0), kData, kEndRecord}), 1},
        {"sound without line ends", ExtendedAddress(0) + "\n" + kData + "\n" + kEndRecord, 1},
        {"blank and tab lines", Lines({"", kData, "   ", "\tx", kEndRecord}), 1},
        {"lower-case digits", Lines({":0400000001020304f2", kEndRecord}), 1},
        {"lines after the end record are not read", Lines({kData, kEndRecord, "garbage"}), 1},
        {"empty file", "", kHexEmpty},
        {"only blank lines", "\r\n\r\n", kHexNoEnd},
        {"bad checksum", Lines({badChecksum, kEndRecord}), kHexChecksum},
        {"stray line", Lines({kData, "S1130000", kEndRecord}), kHexStrayLine},
        {"no end record", Lines({ExtendedAddress(0), kData}), kHexNoEnd},
        {"end record not last", Lines({kData, kData}), kHexNoEnd},
        {"not hexadecimal", Lines({":10020000ZZ", kEndRecord}), kHexUnreadable},
        {"shorter than its count", Lines({kData.substr(0, 20), kEndRecord}), kHexUnreadable},
        {"255 bytes at a line start fit", Lines({HexRecord(0x0200, 0, Counting(255)), kEndRecord}),
         1},
        {"too long for the line buffer", Lines({HexRecord(0x0209, 0, Counting(248)), kEndRecord}),
         kHexTooLong},
    };
    for (const Case& c : cases) {
        WriteBytes(folder.file("c.hex"), c.text);
        EXPECT_EQ(CheckHexFile("c.hex", folder.path().string()), c.code) << c.name;
        EXPECT_EQ(CheckHexFile(folder.file("c.hex"), "/nonexistent"), c.code) << c.name;
    }
    EXPECT_EQ(CheckHexFile("missing.hex", folder.path().string()), kHexUnreadable);
    EXPECT_EQ(CheckHexFile(folder.path().string(), folder.path().string()),
              kHexUnreadable);  // a folder
}

TEST_F(HexTest, SplitHexFileLines) {
    struct Case {
        std::string name;
        std::vector<std::string> records;
        int count;
        std::string progmem;
    };
    const auto d = Counting(16, 0x10);
    const std::vector<Case> cases = {
        {"16 bytes at an address ending in 0", {HexRecord(0x0200, 0, d)}, 1, WorkLine(0x200, d)},
        {"8 bytes at an address ending in 8",
         {HexRecord(0x0208, 0, Counting(8))},
         1,
         WorkLine(0x200, Concat(Blank(8), Counting(8)))},
        {"16 bytes at an address ending in 8",
         {HexRecord(0x0208, 0, d)},
         2,
         WorkLine(0x200, Concat(Blank(8), Counting(8, 0x10))) +
             WorkLine(0x210, Concat(Counting(8, 0x18), Blank(8)))},
        {"two records sharing a line",
         {HexRecord(0x0300, 0, Counting(4)), HexRecord(0x0304, 0, Counting(4, 0x80))},
         2,
         WorkLine(0x300, Concat(Counting(4), Blank(12))) +
             WorkLine(0x300, Concat(Concat(Blank(4), Counting(4, 0x80)), Blank(8)))},
        {"extended address 1",
         {ExtendedAddress(1), HexRecord(0x1230, 0, d)},
         1,
         WorkLine(0x011230, d)},
        {"segment records do not move the area",
         {ExtendedAddress(1), HexRecord(0, 2, {0x10, 0x00}), HexRecord(0x0040, 0, d)},
         1,
         WorkLine(0x010040, d)},
        {"255 bytes", {HexRecord(0x0000, 0, Counting(255))}, 16, ""},
        {"data under other areas only",
         {ExtendedAddress(0xF0), HexRecord(0, 0, d), ExtendedAddress(0x40), HexRecord(0, 0, d)},
         0,
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = c.records;
        lines.push_back(kEndRecord);
        EXPECT_EQ(split(Lines(lines)), c.count) << c.name;
        if (c.name != "255 bytes") {
            EXPECT_EQ(ReadBytes(folder.file("pm.txt")), c.progmem) << c.name;
        }
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    const std::string line = WorkLine(0x200, d);
    EXPECT_EQ(line.size(), 55u + 2u);
    EXPECT_EQ(line.substr(0, 13), "000200 10 11 ");
}

TEST_F(HexTest, SplitSendsEachAreaToItsFile) {
    const auto d = Counting(16, 0xA0);
    const int lines = split(
        Lines({HexRecord(0x0200, 0, d), ExtendedAddress(0x20), HexRecord(0x0000, 0, Counting(8)),
               ExtendedAddress(0x30), HexRecord(0x0002, 0, {0x1F, 0x1F}), ExtendedAddress(0xF0),
               HexRecord(0x00F8, 0, Counting(8, 0x40)), ExtendedAddress(0x40),
               HexRecord(0x0000, 0, d), kEndRecord, HexRecord(0x10, 0, d)}));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ReadBytes(folder.file("pm.txt")), WorkLine(0x200, d));
    EXPECT_EQ(ReadBytes(folder.file("id.txt")), WorkLine(0x200000, Concat(Counting(8), Blank(8))));
    EXPECT_EQ(ReadBytes(folder.file("cf.txt")),
              WorkLine(0x300000, Concat(Concat(Blank(2), {0x1F, 0x1F}), Blank(12))));
    EXPECT_EQ(ReadBytes(folder.file("ee.txt")),
              WorkLine(0x0000F0, Concat(Blank(8), Counting(8, 0x40))));
}

TEST_F(HexTest, SplitReplacesOldWorkFilesAndReportsFailures) {
    WriteBytes(folder.file("pm.txt"), "old contents that must go\r\n");
    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord})), 1);
    EXPECT_EQ(ReadBytes(folder.file("pm.txt")), WorkLine(0x200, Counting(16)));

    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16))})), kHexNoEnd);
    EXPECT_TRUE(dialogs.boxes.empty());

    files.userid = folder.file("no-such-folder/id.txt");
    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord})), -1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "ERR 2/5 (No such file or directory)");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
}

TEST_F(HexTest, SampleFirmwareFilesGetTheirVerdicts) {
    const std::string command =
        std::string(MAKE_FIRMWARE) + " " + folder.path().string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string sound = "E-MX33_V2.71.hex";
    EXPECT_EQ(CheckHexFile(sound, folder.path().string()), kHexSound);
    EXPECT_EQ(CheckHexFile("bad-checksum/" + sound, folder.path().string()), kHexChecksum);
    EXPECT_EQ(CheckHexFile("no-end/" + sound, folder.path().string()), kHexNoEnd);
    EXPECT_EQ(CheckHexFile("stray-line/" + sound, folder.path().string()), kHexStrayLine);
    // The reset vector line and 128 lines of application from 0x000400 to 0x000BFF.
    EXPECT_EQ(SplitHexFile(sound, folder.path().string(), files, dialogs, "fwloader"), 129);
    const std::string progmem = ReadBytes(folder.file("pm.txt"));
    EXPECT_EQ(progmem.substr(0, 57), WorkLine(0x200, Concat({0x00, 0xEF, 0x02, 0xF0}, Blank(12))));
    EXPECT_EQ(ReadBytes(folder.file("cf.txt")),
              WorkLine(0x300000, Concat(Concat(Blank(2), {0x1F, 0x1F}), Blank(12))));
}
