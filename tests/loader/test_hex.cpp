/*
 * Tests the check and the split of Intel HEX firmware files, and the reading back of the
 * program-memory work file. The cases put their text together from records, write it to a
 * temporary folder and compare the verdict's code and reason; the split tests go on to compare the
 * work files' contents. SplitHexFile refuses with the same codes as CheckHexFile and otherwise
 * returns the number of program-memory lines, and ReadProgramImage turns that work file into a map
 * from address to 16-byte line. The HexTest fixture gives each test its own folder, work-file
 * paths and dialog recorder, so no test sees another's files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "LoaderFakes.h"
#include "loader/HexImage.h"
#include "loader/LoaderTexts.h"

using namespace mx;
using namespace mx::test;

namespace {

// Ends each line with CR LF, the last one included. Cases that need other line ends join their
// records by hand.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for a negative char, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An application's first line: its GOTO, then bytes 4 to 15.
const std::string kData = HexRecord(0x0200, 0, Concat(kResetGoto, Counting(12, 4)));
// A small chip: program memory 0x000200 to 0x0002FF.
const ProgramRange kSmallChip{0x200, 0x2FF, 1};
// Large enough for data under extended address 1, such as 0x010200, and for the sample firmware,
// which ends at 0x000BFF; kSmallChip would refuse both.
const ProgramRange kBigChip{0x200, 0x1FFFF, 1};

}  // namespace

class HexTest : public ::testing::Test {
  protected:
    HexTest()
        : files{folder.file("pm.txt"), folder.file("ee.txt"), folder.file("id.txt"),
                folder.file("cf.txt")} {}
    // Passes no program range, so the split tests may put data at 0x0000 or leave out the GOTO
    // without being refused. The text stays behind as in.hex, where a test can split it again with
    // other arguments.
    int split(const std::string& text) {
        WriteBytes(folder.file("in.hex"), text);
        return SplitHexFile("in.hex", folder.path().string(), files, {}, dialogs, "fwloader");
    }
    HexVerdict check(const std::string& path, std::vector<ProgramRange> ranges = {kSmallChip}) {
        return CheckHexFile(path, folder.path().string(), ranges);
    }
    // Must stay declared before files: members are constructed in the order of declaration, and
    // the constructor builds the paths in files from this folder.
    TempFolder folder;
    WorkFiles files;
    LoaderDialogs dialogs;
};

TEST_F(HexTest, CheckHexFileCodes) {
    struct Case {
        std::string name;
        std::string text;
        int code;
        std::string reason;  // checked when not empty
    };
    std::string badChecksum = kData;
    // Swaps the last checksum digit for one that is sure to differ: a 0 becomes 1, anything else
    // becomes 0.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const auto eeprom = HexRecord(0x0000, 0, Counting(8));
    // The length cases sit at two limits. A record has at most 521 characters: the colon and two
    // digits for each of 260 bytes (count, two address bytes, type, 255 data bytes, checksum), so
    // 522 blanks are one too many. The line buffer holds 256 bytes, counted from the 16-byte
    // boundary below the address: 255 bytes at 0x0200 fit, but 248 bytes at 0x0209 need 9 + 248 =
    // 257. The range case with 9 bytes at 0x02F8 ends at 0x000300, one past the chip. The overlap
    // across extended addresses also holds data at 0x100210, outside the chip, yet the overlap is
    // what gets reported.
    const std::vector<Case> cases = {
        {"sound", Lines({ExtendedAddress(0), kData, kEndRecord}), 1, ""},
        {"sound without line ends", ExtendedAddress(0) + "\n" + kData + "\n" + kEndRecord, 1, ""},
        {"blank and tab lines", Lines({"", kData, "   ", "\tx", kEndRecord}), 1, ""},
        {"lower-case digits", Lines({Lower(kData), kEndRecord}), 1, ""},
        {"lines after the end record are not read", Lines({kData, kEndRecord, "garbage"}), 1, ""},
        {"the other areas beside program memory",
         Lines({kData, ExtendedAddress(0x20), eeprom, ExtendedAddress(0x30), eeprom,
                ExtendedAddress(0xF0), eeprom, kEndRecord}),
         1, ""},
        {"empty file", "", kHexEmpty, "the file is empty"},
        {"only blank lines", "\r\n\r\n", kHexNoEnd, "no end-of-file record"},
        {"bad checksum", Lines({kData, badChecksum, kEndRecord}), kHexChecksum,
         "line 2: checksum error"},
        {"stray line", Lines({kData, "S1130000", kEndRecord}), kHexStrayLine,
         "line 2: not a record"},
        {"no end record", Lines({ExtendedAddress(0), kData}), kHexNoEnd, ""},
        {"end record not last", Lines({kData, kData}), kHexNoEnd, ""},
        {"not hexadecimal", Lines({":10020000ZZ", kEndRecord}), kHexUnreadable, ""},
        {"shorter than its count", Lines({kData.substr(0, 20), kEndRecord}), kHexUnreadable, ""},
        {"255 bytes at a line start fit",
         Lines({HexRecord(0x0200, 0, Concat(kResetGoto, Counting(251, 4))), kEndRecord}), 1, ""},
        {"too long for the line buffer", Lines({HexRecord(0x0209, 0, Counting(248)), kEndRecord}),
         kHexTooLong, ""},
        {"a line longer than any record", Lines({kData + std::string(500, '0'), kEndRecord}),
         kHexLineTooLong, "line 1: longer than 521 characters"},
        {"a blank line longer than any record", Lines({std::string(522, ' '), kData, kEndRecord}),
         kHexLineTooLong, ""},
        {"a megabyte without a line break", std::string(1 << 20, ':'), kHexLineTooLong, ""},
        {"records overlapping with other data",
         Lines({kData, HexRecord(0x0208, 0, Counting(4, 0x80)), kEndRecord}), kHexOverlap,
         "line 2: gives 0x000208 another value than an earlier record"},
        {"records overlapping with the same data",
         Lines({kData, HexRecord(0x0208, 0, Counting(4, 8)), kEndRecord}), 1, ""},
        {"overlap across extended addresses",
         Lines({ExtendedAddress(0), HexRecord(0x0210, 0, {1}), ExtendedAddress(0x10),
                HexRecord(0x0210, 0, {2}), ExtendedAddress(0), kData, HexRecord(0x0210, 0, {3}),
                kEndRecord}),
         kHexOverlap, ""},
        {"data in an unknown area", Lines({kData, ExtendedAddress(0x40), eeprom, kEndRecord}),
         kHexUnknownArea,
         "line 3: data under the extended address 0x0040, which is no memory of the chip"},
        {"an empty record in an unknown area",
         Lines({kData, ExtendedAddress(0x40), HexRecord(0, 0, {}), kEndRecord}), 1, ""},
        {"data below the application", Lines({HexRecord(0x01F0, 0, Counting(16)), kEndRecord}),
         kHexOutsideRange,
         "program-memory data from 0x0001F0 to 0x0001FF lies outside the writable program "
         "memory 0x000200 to 0x0002FF"},
        {"data above the range", Lines({kData, HexRecord(0x02F8, 0, Counting(9)), kEndRecord}),
         kHexOutsideRange, ""},
        {"data in a higher part of program memory",
         Lines({kData, ExtendedAddress(1), kData, kEndRecord}), kHexOutsideRange, ""},
        {"no program-memory data", Lines({ExtendedAddress(0xF0), eeprom, kEndRecord}),
         kHexNoProgram, "no program-memory data"},
        {"only the end record", Lines({kEndRecord}), kHexNoProgram, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.file("c.hex"), c.text);
        const HexVerdict verdict = check("c.hex");
        EXPECT_EQ(verdict.code, c.code);
        // The same file by its absolute path: the folder argument must then play no part, so one
        // that does not exist gives the same code.
        EXPECT_EQ(CheckHexFile(folder.file("c.hex"), "/nonexistent", {&kSmallChip, 1}).code,
                  c.code);
        // The reason is empty exactly when the image is sound; a refusal without a reason fails
        // here even if the case names none.
        EXPECT_EQ(verdict.reason.empty(), c.code == kHexSound) << verdict.reason;
        if (!c.reason.empty()) {
            EXPECT_EQ(verdict.reason, c.reason);
        }
    }
}

TEST_F(HexTest, TheImageMustStartTheApplicationAndKeepToTheChipsMemories) {
    // Both ranges cover the same program memory as kSmallChip. The fourth field set to true keeps
    // the last 16-byte line of the range free for the end marker; the last two fields are the
    // first and last address of the data EEPROM.
    const ProgramRange marked{0x200, 0x2FF, 1, true};
    const ProgramRange eeprom{0x200, 0x2FF, 1, false, 0, 0x3FF};
    // The address counts from the start of the data EEPROM, without the extended address 0xF0, and
    // the reasons print it the same way: 8 bytes at 0x0500 are reported as 0x000500 to 0x000507.
    const auto eepromAt = [](uint16_t address, size_t count) {
        return Lines(
            {kData, ExtendedAddress(0xF0), HexRecord(address, 0, Counting(count)), kEndRecord});
    };
    struct Case {
        std::string name;
        std::string text;
        ProgramRange range;
        int code;
        std::string reason;
    };
    // The GOTO is recognised by the high byte of the first instruction word, at 0x000201.
    // Counting(16) starts at 00, which puts 01 there, while the four bytes of kResetGoto alone are
    // enough to pass. For the end marker, 16 bytes at 0x02E0 end at 0x0002EF, just below its line,
    // and pass. For the data EEPROM, 9 bytes at 0x03F8 end at 0x000400, one past the last address,
    // while 8 bytes end exactly on it.
    const std::vector<Case> cases = {
        {"no record at the reset vector", Lines({HexRecord(0x0210, 0, Counting(16)), kEndRecord}),
         kSmallChip, kHexNoResetVector,
         "no GOTO at the reset vector 0x000200 (no data there): the application would not start"},
        {"a reset vector without a GOTO", Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord}),
         kSmallChip, kHexNoResetVector,
         "no GOTO at the reset vector 0x000200 (its high byte is 01): the application would not "
         "start"},
        {"the GOTO alone", Lines({HexRecord(0x0200, 0, kResetGoto), kEndRecord}), kSmallChip, 1,
         ""},
        {"data in the end marker's line", Lines({kData, HexRecord(0x02F8, 0, {1}), kEndRecord}),
         marked, kHexEndMarkerLine,
         "program-memory data up to 0x0002F8 reaches the line 0x0002F0 to 0x0002FF, where the end "
         "marker is written"},
        {"data up to the end marker's line",
         Lines({kData, HexRecord(0x02E0, 0, Counting(16)), kEndRecord}), marked, 1, ""},
        {"the same without an end marker", Lines({kData, HexRecord(0x02F8, 0, {1}), kEndRecord}),
         kSmallChip, 1, ""},
        {"data EEPROM beyond the chip's", eepromAt(0x0500, 8), eeprom, kHexEepromOutside,
         "data EEPROM data from 0x000500 to 0x000507 lies outside the chip's data EEPROM "
         "0x000000 to 0x0003FF"},
        {"data EEPROM across its end", eepromAt(0x03F8, 9), eeprom, kHexEepromOutside, ""},
        {"data EEPROM up to its end", eepromAt(0x03F8, 8), eeprom, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.file("c.hex"), c.text);
        const HexVerdict verdict = check("c.hex", {c.range});
        EXPECT_EQ(verdict.code, c.code) << verdict.reason;
        if (!c.reason.empty()) {
            EXPECT_EQ(verdict.reason, c.reason);
        }
        // Split against the same chip, a refused image writes no work file.
        std::filesystem::remove(files.progmem);
        EXPECT_EQ(SplitHexFile("c.hex", folder.path().string(), files, {&c.range, 1}, dialogs,
                               "fwloader") > 0,
                  c.code == kHexSound);
        EXPECT_EQ(std::filesystem::exists(files.progmem), c.code == kHexSound);
    }
}

TEST_F(HexTest, TheRangeIsTheChipsAndAnyOfSeveralWill) {
    WriteBytes(folder.file("c.hex"), Lines({kData, ExtendedAddress(1), kData, kEndRecord}));
    EXPECT_EQ(check("c.hex", {kSmallChip}).code, kHexOutsideRange);
    // It is enough that one of the ranges holds the whole image. The data at 0x010200 is too high
    // for kSmallChip but fits kBigChip.
    EXPECT_EQ(check("c.hex", {kSmallChip, kBigChip}).code, kHexSound);
    EXPECT_EQ(check("c.hex", {}).code, kHexSound);  // no chip given: no range to keep
    // Two bytes per address: the image's byte addresses are halved.
    EXPECT_EQ(check("c.hex", {{0x100, 0x10FFF, 2}}).code, kHexSound);
    // With two bytes per address this range starts at byte 0x400. The image's first byte, 0x200,
    // halves to 0x100 and falls below it.
    EXPECT_EQ(check("c.hex", {{0x200, 0x10FFF, 2}}).code, kHexOutsideRange);
    // Neither range holds the whole image: 0x010200 is above the first and 0x000200 is below the
    // second. The reason then lists both, joined by "or".
    const HexVerdict both = check("c.hex", {kSmallChip, {0x300, 0xFFFF, 1}});
    EXPECT_NE(both.reason.find("0x000200 to 0x0002FF or 0x000300 to 0x00FFFF"), std::string::npos)
        << both.reason;
}

TEST_F(HexTest, OnlyRegularFilesOfABoundedSizeAreRead) {
    const std::string fifo = folder.file("pipe.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder.file("big.hex");
    WriteBytes(big, Lines({kData, kEndRecord}));
    // One byte over the limit, so that together with fits.hex, which has exactly the limit, both
    // sides of the size check are covered.
    std::filesystem::resize_file(big, kMaxHexFileBytes + 1);
    const std::string fits = folder.file("fits.hex");
    WriteBytes(fits, Lines({kData, kEndRecord}));
    std::filesystem::resize_file(fits, kMaxHexFileBytes);  // NULs after the end record
    struct Case {
        std::string path;
        int code;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {fifo, kHexNotAFile, "not a regular file"},  // would block a reader for ever
        {"/dev/zero", kHexNotAFile, "not a regular file"},
        {folder.path().string(), kHexNotAFile, "not a regular file"},
        {big, kHexFileTooBig, "larger than 16 MiB"},
        {fits, kHexSound, ""},
        {"missing.hex", kHexUnreadable, "cannot be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HexVerdict verdict = check(c.path);
        EXPECT_EQ(verdict.code, c.code);
        EXPECT_EQ(verdict.reason, c.reason);
        dialogs.boxes.clear();
        // For a sound file the split returns its line count, here 1 because kData fills a single
        // 16-byte line. A refused file gives the verdict's code and opens no box; telling the user
        // is left to the caller.
        EXPECT_EQ(SplitHexFile(c.path, folder.path().string(), files, {&kSmallChip, 1}, dialogs,
                               "fwloader"),
                  c.code == kHexSound ? 1 : c.code);
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

TEST_F(HexTest, SplitHexFileLines) {
    struct Case {
        std::string name;
        std::vector<std::string> records;
        int count;
        std::string progmem;
    };
    const auto d = Counting(16, 0x10);
    // A record is cut at 16-byte boundaries and its missing bytes are filled with blanks, so 16
    // bytes at 0x0208 become two half-filled lines, at 0x000200 and 0x000210. Records are not
    // merged: two that share a line give two lines with the same address, which ReadProgramImage
    // joins later. A type 2 record is passed over, so the data after it still goes to 0x010040,
    // under the extended address 1 set before it.
    const std::vector<Case> cases = {
        {"16 bytes at an address ending in 0",
         {HexRecord(0x0200, 0, d)},
         1,
         WorkFileLine(0x200, d)},
        {"8 bytes at an address ending in 8",
         {HexRecord(0x0208, 0, Counting(8))},
         1,
         WorkFileLine(0x200, Concat(Blank(8), Counting(8)))},
        {"16 bytes at an address ending in 8",
         {HexRecord(0x0208, 0, d)},
         2,
         WorkFileLine(0x200, Concat(Blank(8), Counting(8, 0x10))) +
             WorkFileLine(0x210, Concat(Counting(8, 0x18), Blank(8)))},
        {"two records sharing a line",
         {HexRecord(0x0300, 0, Counting(4)), HexRecord(0x0304, 0, Counting(4, 0x80))},
         2,
         WorkFileLine(0x300, Concat(Counting(4), Blank(12))) +
             WorkFileLine(0x300, Concat(Concat(Blank(4), Counting(4, 0x80)), Blank(8)))},
        {"extended address 1",
         {ExtendedAddress(1), HexRecord(0x1230, 0, d)},
         1,
         WorkFileLine(0x011230, d)},
        {"segment records do not move the area",
         {ExtendedAddress(1), HexRecord(0, 2, {0x10, 0x00}), HexRecord(0x0040, 0, d)},
         1,
         WorkFileLine(0x010040, d)},
        {"255 bytes", {HexRecord(0x0000, 0, Counting(255))}, 16, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = c.records;
        lines.push_back(kEndRecord);
        EXPECT_EQ(split(Lines(lines)), c.count) << c.name;
        // The long record is checked by its count alone: 255 bytes from 0x0000 make 15 full lines
        // and one with 15 bytes, 16 in all.
        if (c.name != "255 bytes") {
            EXPECT_EQ(ReadBytes(folder.file("pm.txt")), c.progmem) << c.name;
        }
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    const std::string line = WorkFileLine(0x200, d);
    // Six address digits and a blank make 7 characters, 16 times two digits and a blank make 48,
    // together 55; CR LF adds 2. The last byte is thus followed by a blank too.
    EXPECT_EQ(line.size(), 55u + 2u);
    EXPECT_EQ(line.substr(0, 13), "000200 10 11 ");
}

TEST_F(HexTest, SplitSendsEachAreaToItsFile) {
    const auto d = Counting(16, 0xA0);
    // The record after kEndRecord has the same bytes as the first one; if it were read, the count
    // would be 2 and pm.txt would have a second line.
    const int lines = split(
        Lines({HexRecord(0x0200, 0, d), ExtendedAddress(0x20), HexRecord(0x0000, 0, Counting(8)),
               ExtendedAddress(0x30), HexRecord(0x0002, 0, {0x1F, 0x1F}), ExtendedAddress(0xF0),
               HexRecord(0x00F8, 0, Counting(8, 0x40)), kEndRecord, HexRecord(0x10, 0, d)}));
    // Counts the program-memory lines alone, although the other three files get a line each as
    // well.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ReadBytes(folder.file("pm.txt")), WorkFileLine(0x200, d));
    EXPECT_EQ(ReadBytes(folder.file("id.txt")),
              WorkFileLine(0x200000, Concat(Counting(8), Blank(8))));
    EXPECT_EQ(ReadBytes(folder.file("cf.txt")),
              WorkFileLine(0x300000, Concat(Concat(Blank(2), {0x1F, 0x1F}), Blank(12))));
    // Data EEPROM lines carry the address within the EEPROM, 0x0000F0, while the user ID and
    // configuration lines above keep their full addresses 0x200000 and 0x300000. The record starts
    // at 0x00F8, so the first 8 bytes of its line are blanks.
    EXPECT_EQ(ReadBytes(folder.file("ee.txt")),
              WorkFileLine(0x0000F0, Concat(Blank(8), Counting(8, 0x40))));
}

TEST_F(HexTest, SplitReplacesOldWorkFilesAndReportsFailures) {
    // Stale contents would mix with the new lines if the split appended to the file instead of
    // replacing it.
    WriteBytes(folder.file("pm.txt"), "old contents that must go\r\n");
    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord})), 1);
    EXPECT_EQ(ReadBytes(folder.file("pm.txt")), WorkFileLine(0x200, Counting(16)));

    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16))})), kHexNoEnd);
    EXPECT_TRUE(dialogs.boxes.empty());
    HexVerdict verdict;
    // Reads the in.hex that the split() call above left behind, the text without an end record.
    // The last argument takes the verdict, which gives the caller the reason as well as the code.
    EXPECT_EQ(
        SplitHexFile("in.hex", folder.path().string(), files, {}, dialogs, "fwloader", &verdict),
        kHexNoEnd);
    EXPECT_EQ(verdict.reason, "no end-of-file record");

    // The folder does not exist, so this work file cannot be created although the image is sound.
    // Unlike a refused image, such a failure returns -1 and shows its own warning box with the
    // system's error text.
    files.userid = folder.file("no-such-folder/id.txt");
    EXPECT_EQ(split(Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord})), -1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "ERR 2/5 (No such file or directory)");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
}

TEST_F(HexTest, ProgramImageOfTheWorkFileAndsLinesOfOneAddress) {
    // Two of the three lines share the address 0x300, each with blanks where the other has data,
    // as a split writes them for two records within one line.
    WriteBytes(folder.file("pm.txt"),
               WorkFileLine(0x300, Concat(Counting(4), Blank(12))) +
                   WorkFileLine(0x200, Counting(16)) +
                   WorkFileLine(0x300, Concat(Concat(Blank(4), Counting(4, 0x80)), Blank(8))));
    const auto image = ReadProgramImage(folder.file("pm.txt"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 2u);
    // The map is ordered by address, so 0x200 comes first although its line is second in the file.
    EXPECT_EQ(image->begin()->first, 0x200u);
    // ANDing the two lines lets the data of each through the blanks of the other: bytes 0 to 3
    // come from the first, 4 to 7 from the second, and the last 8 stay blank.
    const auto& shared = image->at(0x300);
    EXPECT_EQ(std::vector<uint8_t>(shared.begin(), shared.end()),
              Concat(Concat(Counting(4), Counting(4, 0x80)), Blank(8)));

    // One malformed line voids the whole image, even after a good one, so a caller never gets part
    // of a program. A missing file gives an empty result too.
    WriteBytes(folder.file("pm.txt"), WorkFileLine(0x200, Counting(16)) + "000210 broken\r\n");
    EXPECT_FALSE(ReadProgramImage(folder.file("pm.txt")));
    EXPECT_FALSE(ReadProgramImage(folder.file("missing.txt")));
}

TEST_F(HexTest, SampleFirmwareFilesGetTheirVerdicts) {
    const std::string command =
        std::string(MAKE_FIRMWARE) + " " + folder.path().string() + " > /dev/null";
    // Runs the generator, which fills the folder with one sound image and faulty variants in
    // subfolders named after their fault. Without its output the cases below would have no files
    // to read, so a failure ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string sound = "E-MX33_V2.71.hex";
    struct Case {
        std::string file;
        int code;
    };
    const std::vector<Case> cases = {
        {sound, kHexSound},
        {"bad-checksum/" + sound, kHexChecksum},
        {"no-end/" + sound, kHexNoEnd},
        {"stray-line/" + sound, kHexStrayLine},
        {"below-application/" + sound, kHexOutsideRange},
        {"overlap/" + sound, kHexOverlap},
        {"no-program/" + sound, kHexNoProgram},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.file, {kBigChip}).code, c.code) << c.file;
    }
    // The reset vector line and 128 lines of application from 0x000400 to 0x000BFF.
    EXPECT_EQ(
        SplitHexFile(sound, folder.path().string(), files, {&kBigChip, 1}, dialogs, "fwloader"),
        129);
    // The first 57 characters are one whole work-file line with its CR LF: the sample's GOTO at
    // the reset vector and 12 blanks.
    const std::string progmem = ReadBytes(folder.file("pm.txt"));
    EXPECT_EQ(progmem.substr(0, 57),
              WorkFileLine(0x200, Concat({0x00, 0xEF, 0x02, 0xF0}, Blank(12))));
    EXPECT_EQ(ReadBytes(folder.file("cf.txt")),
              WorkFileLine(0x300000, Concat(Concat(Blank(2), {0x1F, 0x1F}), Blank(12))));
}

// The reasons are in the user's language, every one of them in the shipped config.xml.
TEST_F(HexTest, ReasonsAreInTheUsersLanguage) {
    // Works on a copy, as the file may be changed during the test. Its contents are kept now and
    // compared at the end.
    std::filesystem::copy_file(ETORQ_SHIPPED_CONFIG, folder.file("config.xml"));
    const std::string shipped = ReadBytes(folder.file("config.xml"));
    // The language comes from the same LANGUE= argument that the loader takes on its command line;
    // the texts come from the config.xml in the given folder.
    LoaderTexts texts(folder.path().string(), "LANGUE=Fran\u00e7ais");
    const Translate words = texts.translate();
    const ProgramRange marked{0x200, 0x2FF, 1, true};
    const ProgramRange eeprom{0x200, 0x2FF, 1, false, 0, 0x3FF};
    const ProgramRange upper{0x300, 0xFFFF, 1};
    const std::string big = folder.file("big.hex");
    // The file holds nothing but NULs after the resize, yet the reason must name its size: that is
    // judged before the content.
    WriteBytes(big, "");
    std::filesystem::resize_file(big, kMaxHexFileBytes + 1);
    struct Case {
        std::string text;  // the file's content; a path when it starts with "/"
        std::vector<ProgramRange> ranges;
        std::string reason;
    };
    // The numbers in the reasons must come through translation unchanged, and two ranges are
    // joined by "ou" instead of "or". The system's own error text, as for the missing file, stays
    // as the system gives it.
    const std::vector<Case> cases = {
        {"", {kSmallChip}, "Le fichier est vide"},
        {Lines({kData}), {kSmallChip}, "pas d'enregistrement de fin de fichier"},
        {Lines({kData, "S1130000", kEndRecord}), {kSmallChip}, "ligne 2 : pas un enregistrement"},
        {Lines({":10020000ZZ", kEndRecord}),
         {kSmallChip},
         "ligne 1 : pas un enregistrement complet en chiffres hexad\u00e9cimaux"},
        {Lines({kData, kData.substr(0, kData.size() - 1) + (kData.back() == '0' ? "1" : "0"),
                kEndRecord}),
         {kSmallChip},
         "ligne 2 : erreur de somme de contr\u00f4le"},
        {Lines({HexRecord(0x0209, 0, Counting(248)), kEndRecord}),
         {kSmallChip},
         "ligne 1 : l'enregistrement ne tient pas dans une ligne de 256 octets"},
        {Lines({kData + std::string(500, '0'), kEndRecord}),
         {kSmallChip},
         "ligne 1 : plus de 521 caract\u00e8res"},
        {Lines({kData, HexRecord(0x0208, 0, Counting(4, 0x80)), kEndRecord}),
         {kSmallChip},
         "ligne 2 : donne \u00e0 0x000208 une autre valeur qu'un enregistrement "
         "pr\u00e9c\u00e9dent"},
        {Lines({kData, ExtendedAddress(0x40), HexRecord(0, 0, {1}), kEndRecord}),
         {kSmallChip},
         "ligne 3 : des donn\u00e9es sous l'adresse \u00e9tendue 0x0040, qui n'est aucune "
         "m\u00e9moire de la puce"},
        {Lines({HexRecord(0x01F0, 0, Counting(16)), kEndRecord}),
         {kSmallChip, upper},
         "les donn\u00e9es de m\u00e9moire programme de 0x0001F0 \u00e0 0x0001FF sortent de la "
         "m\u00e9moire programme inscriptible 0x000200 \u00e0 0x0002FF ou 0x000300 \u00e0 "
         "0x00FFFF"},
        {Lines({ExtendedAddress(0xF0), HexRecord(0, 0, {1}), kEndRecord}),
         {kSmallChip},
         "aucune donn\u00e9e de m\u00e9moire programme"},
        {Lines({HexRecord(0x0200, 0, Counting(16)), kEndRecord}),
         {kSmallChip},
         "pas de GOTO au vecteur de reset 0x000200 (son octet haut vaut 01) : l'application ne "
         "d\u00e9marrerait pas"},
        {Lines({HexRecord(0x0210, 0, Counting(16)), kEndRecord}),
         {kSmallChip},
         "pas de GOTO au vecteur de reset 0x000200 (aucune donn\u00e9e \u00e0 cet endroit) : "
         "l'application ne d\u00e9marrerait pas"},
        {Lines({kData, HexRecord(0x02F8, 0, {1}), kEndRecord}),
         {marked},
         "les donn\u00e9es de m\u00e9moire programme jusqu'\u00e0 0x0002F8 atteignent la ligne "
         "0x0002F0 \u00e0 0x0002FF, o\u00f9 le marqueur de fin est \u00e9crit"},
        {Lines({kData, ExtendedAddress(0xF0), HexRecord(0x0500, 0, Counting(8)), kEndRecord}),
         {eeprom},
         "les donn\u00e9es EEPROM de 0x000500 \u00e0 0x000507 sortent de l'EEPROM de la puce "
         "0x000000 \u00e0 0x0003FF"},
        {folder.path().string(), {kSmallChip}, "pas un fichier ordinaire"},
        {big, {kSmallChip}, "plus de 16 Mio"},
        {folder.file("missing.hex"),
         {kSmallChip},
         "ne peut pas \u00eatre lu (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string path = c.text;
        // With position 0, rfind looks at the first character only, so this asks whether the text
        // starts with "/". Records start with ":", and the empty text counts as content, which
        // gives the empty file of the first case.
        if (c.text.rfind('/', 0) != 0) {
            path = folder.file("c.hex");
            WriteBytes(path, c.text);
        }
        // The folder argument can be empty because each path here is absolute.
        EXPECT_EQ(CheckHexFile(path, "", c.ranges, words).reason, c.reason);
    }
    // A changed file is taken as the sign that a text was looked up and not found in it.
    // EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(ReadBytes(folder.file("config.xml")) == shipped) << "a reason is not in the file";
}
