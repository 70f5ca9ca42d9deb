/*
 * Checks how the loader turns its command line and parameter file into RunSettings, from the small
 * text helpers up to ReadOptions. GetToken, ParseWholeNumber and IniFile are tested alone first,
 * because their rules on trimming, rounding and missing entries explain the results further down.
 * The options tests then write a small fwloader.INI into a temporary folder and pass option lines
 * through read(), while a LoaderDialogs object collects the message boxes. A bad option value
 * gives a warning or is passed over and settings still come back; a missing ID, device or usable
 * parameter gives one error box and no settings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LoaderFakes.h"
#include "loader/IniFile.h"
#include "loader/Options.h"
#include "loader/Text.h"

using namespace mx;
using namespace mx::test;

// GetToken returns the text before the first delimiter and leaves the text after it in its first
// argument, so repeated calls walk through a list.
TEST(GetToken, CutsAtTheFirstDelimiterAndTrims) {
    struct Case {
        std::string str, delim, token, rest;
    };
    // The whole string is trimmed before the cut and the two parts are not trimmed again: "  key =
    // value " becomes "key = value", then "key " and " value". Without a delimiter the whole text
    // is the token and nothing remains.
    const std::vector<Case> cases = {
        {"a;b;c", ";", "a", "b;c"},
        {"  key = value ", "=", "key ", " value"},
        {"no delimiter", ";", "no delimiter", ""},
        {"   ", ";", "", ""},
        {"", ";", "", ""},
        {";rest", ";", "", "rest"},
        {"a==b", "=", "a", "=b"},
        {"A;b", "a", "A;b", ""},  // the delimiter is matched case-sensitively
        {"\tx;y", ";", "x", "y"},
    };
    for (const Case& c : cases) {
        // A copy, because GetToken shortens the string it is given.
        std::string str = c.str;
        EXPECT_EQ(GetToken(str, c.delim), c.token) << "'" << c.str << "'";
        EXPECT_EQ(str, c.rest) << "'" << c.str << "'";
    }
}

// Text is accepted as a decimal number with optional sign, fraction, exponent and surrounding
// spaces, then rounded to a whole one. Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4
// and .5 gives 0. Hexadecimal, inf, nan and trailing letters give no value.
TEST(Numbers, DecimalTextOnlyAndHalvesToEven) {
    struct Case {
        std::string text;
        std::optional<int64_t> whole;
    };
    const std::vector<Case> cases = {
        {"270", 270},
        {" 270 ", 270},
        {"2.70", 3},
        {"2.5", 2},
        {"3.5", 4},
        {"-1", -1},
        {"+7", 7},
        {".5", 0},
        {"1e3", 1000},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseWholeNumber(c.text, INT32_MIN, INT32_MAX), c.whole) << "'" << c.text << "'";
    }
    // A number out of range gives no value; it is not clamped to 255.
    EXPECT_EQ(ParseWholeNumber("256", 0, 255), std::nullopt);
    // HexPad fills up with zeros to the given width, Hex uses as few digits as it can, and both
    // write capital letters.
    EXPECT_EQ(HexPad(0x3FF, 6), "0003FF");
    EXPECT_EQ(Hex(0x28B), "28B");
    EXPECT_EQ(Hex(0), "0");
}

class IniTest : public ::testing::Test {
  protected:
    TempFolder folder;
};

// Section and key names match without regard to case, and the first match wins: "Key=one" hides
// the later "key=", and the second [first] section is not searched, so "later" reads as empty.
TEST_F(IniTest, PrivateProfileRules) {
    // One character longer than ReadIni returns: the expected value below is cut to 49.
    const std::string fifty(50, 'x');
    WriteBytes(folder.file("t.INI"),
               "\xEF\xBB\xBF; a comment\r\n"
               "[First]\r\n"
               "Key=one\r\n"
               "  spaced  =   two words   \r\n"
               "quoted=\"  kept  \"\r\n"
               "key=second of the same name\r\n"
               "empty=\r\n"
               "long=" +
                   fifty +
                   "\r\n"
                   "[ other ]\r\n"
                   "Key=three\r\n"
                   "novalue\r\n"
                   "[first]\r\n"
                   "later=not searched\r\n");
    const IniFile ini(folder.file("t.INI"));
    struct Case {
        std::string section, key, value;
    };
    // Quotes are removed but protect the spaces inside them, whereas unquoted values lose theirs
    // at both ends. An empty value, a key without "=", a missing key and a missing section all
    // read as an empty string, so a caller cannot tell them apart.
    const std::vector<Case> cases = {
        {"First", "Key", "one"},          {"FIRST", "KEY", "one"},
        {"first", "spaced", "two words"}, {"First", "quoted", "  kept  "},
        {"First", "empty", ""},           {"First", "long", std::string(49, 'x')},
        {"OTHER", "key", "three"},        {"Other", "novalue", ""},
        {"First", "later", ""},           {"First", "missing", ""},
        {"Missing", "Key", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadIni(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
    // A missing file also reads as empty, which is why IniMissing exists as a separate question.
    EXPECT_EQ(IniFile(folder.file("none.INI")).ReadIni("First", "Key"), "");
    // The name is given without its .INI ending.
    EXPECT_FALSE(IniMissing(folder.path().string(), "t"));
    EXPECT_TRUE(IniMissing(folder.path().string(), "none"));
}

class OptionsTest : public ::testing::Test {
  protected:
    // The last three sections are broken on purpose, each in one way: a CMDLEN that is no number,
    // one that is too large, and no CMDVAL.
    OptionsTest() {
        WriteBytes(folder.file("fwloader.INI"),
                   "[PIC18FBOOT]\nprogmem=pm.txt\needata=ee.txt\nuserid=id.txt\nconfig=cf.txt\n"
                   "[E-TORQMX33]\nTARGET=PIC18F67K22\nCMDLEN=9\nCMDVAL=23\n"
                   "[E-SAGE]\nTARGET=PIC18F46K22\nCMDLEN=7\nCMDVAL=11\n"
                   "[E-SAGEPILE]\nTARGET=ignored\nCMDLEN=6\nCMDVAL=12\n"
                   "[E-REC]\nTARGET=PIC18F46K22\nCMDLEN=8\nCMDVAL=19\n"
                   "[E-BADLEN]\nTARGET=PIC18F46K22\nCMDLEN=abc\nCMDVAL=1\n"
                   "[E-HUGELEN]\nTARGET=PIC18F46K22\nCMDLEN=60\nCMDVAL=1\n"
                   "[E-NOVAL]\nTARGET=PIC18F46K22\nCMDLEN=9\n");
    }
    // Clears the boxes first, so that after each call dialogs holds those of this line alone, even
    // inside a loop over many lines.
    std::optional<RunSettings> read(const std::string& line) {
        dialogs.boxes.clear();
        return ReadOptions(line, {folder.path().string(), "fwloader"}, dialogs);
    }
    TempFolder folder;
    LoaderDialogs dialogs;
};

TEST_F(OptionsTest, LauncherCommandLine) {
    const auto settings = read(
        "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=/Fw/E-MX33_V2.70.hex;"
        "firmware=270");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The device name is put in capitals, while the path below keeps its case.
    EXPECT_EQ(settings->deviceName, "E-TORQMX33");
    EXPECT_EQ(settings->targetChips, "PIC18F67K22");
    EXPECT_EQ(settings->hexPath, "/Fw/E-MX33_V2.70.hex");
    EXPECT_EQ(settings->UsbID, 1234);
    EXPECT_TRUE(settings->TryBoth);
    EXPECT_FALSE(settings->OldMode);
    // 270 is split by hundreds: 270 / 100 = 2 and the remainder is 70.
    EXPECT_EQ(settings->firmwareHigh, 2);
    EXPECT_EQ(settings->firmwareLow, 70);
    // The firmware option does not set a product code; prodcode does.
    EXPECT_EQ(settings->productCode, 0);
    // Length and code of the bootload request come from CMDLEN and CMDVAL in the device's section.
    EXPECT_EQ(settings->requestLength, 9);
    EXPECT_EQ(settings->requestCode, 23);
    EXPECT_FALSE(settings->noProgram || settings->identifyOnly || settings->bootLoop ||
                 settings->monitor);
    // The parameter file gives bare names; they are placed in the folder passed to ReadOptions.
    EXPECT_EQ(settings->workFiles.progmem, folder.file("pm.txt"));
    EXPECT_EQ(settings->workFiles.eedata, folder.file("ee.txt"));
    EXPECT_EQ(settings->workFiles.userid, folder.file("id.txt"));
    EXPECT_EQ(settings->workFiles.config, folder.file("cf.txt"));
}

// Each line has to give settings, whatever its faults. A refused value leaves the earlier one in
// place, and a repeated option counts by its last valid value: usbid=12.5 and then 13.5 ends as
// 14.
TEST_F(OptionsTest, EdgeCasesOfTheOptions) {
    using Check = std::function<void(const RunSettings&)>;
    struct Case {
        std::string line;
        // Texts of the warnings in the order they appear; empty if the line is accepted or its
        // fault is passed over in silence.
        std::vector<std::string> boxes;
        Check check;
    };
    const std::string base = "device=e-torqmx33;usbid=1;";
    // 25599 is the largest firmware number, 255 and 99; 25600 would need 256 as its high part and
    // is refused.
    const std::vector<Case> cases = {
        {base + "firmware=2.70",
         {},
         [](const RunSettings& s) {
             // 2.70 is rounded to 3 before the split by hundreds, which gives version 0.03. A
             // dotted version belongs in prodcode.
             EXPECT_EQ(s.firmwareHigh, 0);
             EXPECT_EQ(s.firmwareLow, 3);
         }},
        {base + "firmware=270.5",
         {},
         [](const RunSettings& s) {
             // 270.5 lies halfway and goes to the even 270.
             EXPECT_EQ(s.firmwareHigh, 2);
             EXPECT_EQ(s.firmwareLow, 70);
         }},
        {base + "firmware=25599", {}, [](const RunSettings& s) { EXPECT_EQ(s.firmwareHigh, 255); }},
        {base + "firmware=271;firmware=abc",
         {"Firmware version n\u00b0 must be numeric"},
         [](const RunSettings& s) { EXPECT_EQ(s.firmwareLow, 71); }},
        {base + "firmware=25600",
         {"Firmware version n\u00b0 must be numeric"},
         [](const RunSettings& s) { EXPECT_EQ(s.firmwareHigh, 0); }},
        {base + "prodcode=19:2.114",
         {},
         [](const RunSettings& s) {
             EXPECT_EQ(s.productCode, 19);
             EXPECT_EQ(s.firmwareHigh, 2);
             // The dotted form allows a low part above 99; by hundreds, 2 * 100 + 114 = 314 would
             // be read as 3.14.
             EXPECT_EQ(s.firmwareLow, 114);
         }},
        {base + "firmware=271;prodcode=19",
         {"Version n\u00b0 incorrect"},
         [](const RunSettings& s) {
             // Without its version the option is refused as a whole: the readable 19 is not kept,
             // and 71 from the earlier option stays.
             EXPECT_EQ(s.productCode, 0);
             EXPECT_EQ(s.firmwareLow, 71);
         }},
        {base + "prodcode=:2.1",
         {"Product code must be numeric"},
         [](const RunSettings& s) { EXPECT_EQ(s.firmwareHigh, 0); }},
        {base + "prodcode=x:2.1", {"Product code must be numeric"}, [](const RunSettings&) {}},
        {base + "prodcode=19:2.", {"Version n\u00b0 incorrect"}, [](const RunSettings&) {}},
        {"DEVICE=E-TorqMX33;UsbId=7;Try_Both;OLD_mode;NoProg",
         {},
         [](const RunSettings& s) {
             EXPECT_EQ(s.UsbID, 7);
             EXPECT_TRUE(s.TryBoth && s.OldMode && s.noProgram);
         }},
        {"  device = e-torqmx33 ;  usbid = 5 ; prg = Mixed Case.hex ;",
         {},
         [](const RunSettings& s) {
             // Spaces around names and values are dropped and a trailing semicolon does no harm;
             // the space and capitals inside the path stay.
             EXPECT_EQ(s.deviceName, "E-TORQMX33");
             EXPECT_EQ(s.UsbID, 5);
             EXPECT_EQ(s.hexPath, "Mixed Case.hex");
         }},
        {base + "usbid=12.5;usbid=13.5", {}, [](const RunSettings& s) { EXPECT_EQ(s.UsbID, 14); }},
        {base + "usbid=-7", {}, [](const RunSettings& s) { EXPECT_EQ(s.UsbID, -7); }},
        {base + "usbid=abc",
         {"USB ID must be numeric"},
         [](const RunSettings& s) { EXPECT_EQ(s.UsbID, 1); }},
        {base + "noprog;noprog=off;prg",
         {},
         [](const RunSettings& s) {
             // A switch counts by its name alone, so "noprog=off" still turns it on.
             EXPECT_TRUE(s.noProgram);
             EXPECT_EQ(s.hexPath, "");
         }},
        {base + "boot",
         {},
         [](const RunSettings& s) { EXPECT_TRUE(s.bootLoop && s.noProgram && !s.identifyOnly); }},
        {base + "spy;;unknown=1;LANGUE=Francais",
         {},
         [](const RunSettings& s) { EXPECT_TRUE(s.monitor && !s.noProgram); }},
        {"idonly;usbid=3",
         {},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.identifyOnly && s.noProgram);
             // With idonly no device is needed, and 9 and 23 are the defaults. cmdlen may replace
             // the 9; "abc" and 99 are ignored without a box, as is cmdlen for the named device
             // e-sage, which keeps the 7 of its section.
             EXPECT_EQ(s.requestLength, 9);
             EXPECT_EQ(s.requestCode, 23);
         }},
        {"idonly;usbid=3;cmdlen=8",
         {},
         [](const RunSettings& s) { EXPECT_EQ(s.requestLength, 8); }},
        {"idonly;usbid=3;cmdlen=abc;cmdlen=99",
         {},
         [](const RunSettings& s) { EXPECT_EQ(s.requestLength, 9); }},
        {"device=e-sagepile;usbid=3",
         {},
         [](const RunSettings& s) {
             // The section says TARGET=ignored, yet the chip has to be this one; length and code
             // do come from the section.
             EXPECT_EQ(s.targetChips, "PIC18F46K22");
             EXPECT_EQ(s.requestLength, 6);
             EXPECT_EQ(s.requestCode, 12);
         }},
        {"device=e-rec;usbid=3",
         {},
         [](const RunSettings& s) {
             // This device turns both modes on by itself; the line does not ask for them.
             EXPECT_TRUE(s.OldMode && s.TryBoth);
             EXPECT_EQ(s.requestLength, 8);
             EXPECT_EQ(s.requestCode, 19);
         }},
        {"device=e-sage;usbid=3;cmdlen=4",
         {},
         [](const RunSettings& s) { EXPECT_EQ(s.requestLength, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto settings = read(c.line);
        ASSERT_TRUE(settings);
        EXPECT_EQ(dialogs.texts(), c.boxes);
        for (const ShownBox& box : dialogs.boxes) {
            EXPECT_EQ(box.icon, BoxIcon::Warning);
            EXPECT_EQ(box.title, "fwloader");
        }
        // Each case needs a callable here, as an empty std::function throws; cases with nothing to
        // check pass an empty lambda.
        c.check(*settings);
    }
}

// Here ReadOptions returns nothing and shows exactly one box, made of the fault, the notice that
// nothing was sent and the advice, each on its own line.
TEST_F(OptionsTest, ErrorsThatEndTheProgram) {
    // Each says that the actuator was left alone and what to do.
    const std::string options = "Start the update from eTorqMX33, which gives these options.";
    const std::string device = "Name a device of the parameter file, then start the update again.";
    const std::string file = "Correct the parameter file, then start the update again.";
    struct Case {
        std::string line;
        std::string box;
        std::string advice;
    };
    // An ID of -1 counts as not supplied, although -7 is accepted above. idonly makes the device
    // optional but does not excuse an unknown one. The missing CMDVAL reads as an empty string,
    // which is no number, and so fails the same check as a wrong one.
    const std::vector<Case> cases = {
        {"device=e-torqmx33", "USB device ID not supplied", options},
        {"device=e-torqmx33;usbid=-1", "USB device ID not supplied", options},
        {"usbid=2", "Device not specified", options},
        {"usbid=2;device=e-foo", "Device E-FOO not found in fwloader.INI", device},
        {"usbid=2;device=e-foo;idonly", "Device E-FOO not found in fwloader.INI", device},
        {"usbid=2;device=e-badlen",
         "Device E-BADLEN: CMDLEN in fwloader.INI must be a number from 0 to 51", file},
        {"usbid=2;device=e-hugelen",
         "Device E-HUGELEN: CMDLEN in fwloader.INI must be a number from 0 to 51", file},
        {"usbid=2;device=e-noval",
         "Device E-NOVAL: CMDVAL in fwloader.INI must be a number from -32768 to 32767", file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(read(c.line));
        // Asserted, because the lines below index the first box.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, c.box + "\r\n" + kNothingSent + "\r\n" + c.advice);
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    }
}

TEST_F(OptionsTest, UsageAndMissingParameterFile) {
    // A line of nothing but spaces asks for the usage text, which is shown without an icon since
    // it is not an error.
    EXPECT_FALSE(read("   "));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::None);
    const std::string usage = dialogs.boxes[0].text;
    EXPECT_EQ(usage, UsageText());
    EXPECT_EQ(usage.rfind("Command line parameters: <opt1>;<opt2>;<opt3> ...\r\n", 0), 0u);
    EXPECT_NE(usage.find("\r\n    noprog\t\tDo not program (config bits only)\r\n"),
              std::string::npos);
    EXPECT_NE(usage.find("\r\n    old_mode\tUse top-of-EEPROM as run-mode byte\r\n"),
              std::string::npos);
    EXPECT_NE(usage.find("as run-mode byte\r\n\r\n    <dev>\t\te-sage/"), std::string::npos);
    const std::string last = "\r\n\t\tIDONLY option, default is 9 (must be 8 for e-Rec)";
    EXPECT_EQ(usage.substr(usage.size() - last.size()), last);
    // Starts at 1 because the last line has no line break after it: 24 breaks make 25 lines.
    size_t lines = 1;
    for (size_t at = usage.find("\r\n"); at != std::string::npos; at = usage.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 25u);

    // Affects this test alone: the fixture is built anew for each test, with its own folder and
    // parameter file.
    std::filesystem::remove(folder.file("fwloader.INI"));
    EXPECT_FALSE(read("device=e-torqmx33;usbid=1"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              std::string("Parameter file fwloader.INI missing\r\n") + kNothingSent +
                  "\r\nPut back the parameter file that comes with the program, then start the "
                  "update again.");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
}
