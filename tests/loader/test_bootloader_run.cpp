#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "LoaderFakes.h"
#include "ScriptedBootloader.h"
#include "loader/BootloaderRun.h"
#include "loader/Options.h"

using namespace mx;
using namespace mx::test;

namespace {

// A small chip so that the whole request log can be compared: erase blocks at 0x200, 0x240,
// 0x280 and 0x2C0; the last line of program memory is 0x2F0.
const char* kIni =
    "[PIC18FBOOT]\nprogmem=pm.txt\needata=ee.txt\nuserid=id.txt\nconfig=cf.txt\n"
    "[DEVICELIST]\n651=PIC18F67K22\n672=PIC18F46K22\n"
    "[E-TORQMX33]\nTARGET=PIC18F67K22\nCMDLEN=9\nCMDVAL=23\n"
    "[E-TORQ]\nTARGET=PIC18F67K22\nCMDLEN=9\nCMDVAL=23\n"
    "[E-REC]\nTARGET=PIC18F67K22\nCMDLEN=8\nCMDVAL=19\n"
    "[E-SAGE12-24]\nTARGET=PIC18F67K22\nCMDLEN=9\nCMDVAL=23\n"
    "[E-OTHER]\nTARGET=PIC18F46K22\nCMDLEN=9\nCMDVAL=23\n"
    "[PIC18F67K22]\npmrangelow=200\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=64\n"
    "writeblock=64\n"
    "[PIC18F46K22]\npmrangelow=200\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=0\n"
    "writeblock=64\n";

// GOTO 0x000400 at the reset vector, then 16 counting bytes.
const std::vector<uint8_t> kResetVector = {0x00, 0xEF, 0x02, 0xF0};

std::string FirmwareText() {
    return ExtendedAddress(0) + "\r\n" +
           HexRecord(0x0200, 0, Concat(kResetVector, Counting(12, 0x40))) + "\r\n" +
           HexRecord(0x0210, 0, Counting(16, 0x80)) + "\r\n" + kEndRecord + "\r\n";
}

const std::string kLauncherLine =
    "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=E-MX33_V2.71.hex;firmware=271";

}  // namespace

class RunTest : public ::testing::Test {
  protected:
    RunTest() {
        WriteBytes(folder.file("fwloader.INI"), kIni);
        WriteBytes(folder.file("E-MX33_V2.71.hex"), FirmwareText());
    }

    RunOutcome run(const std::string& line) {
        auto read = ReadOptions(line, place, dialogs);
        if (!read) {
            ADD_FAILURE() << "the options were not read: " << line;
            return RunOutcome::Stopped;
        }
        settings = *read;
        BootloaderRun job(settings, place, library, {window, dialogs, clock, "fwloader"});
        const RunOutcome outcome = job.Run();
        chip = job.chip();
        EXPECT_EQ(library.openLinks, 0) << "a link was left open";
        return outcome;
    }
    bool logged(const std::string& prefix) const { return !library.calls(prefix).empty(); }

    TempFolder folder;
    ProgramPlace place{folder.path().string(), "fwloader"};
    LoaderDialogs dialogs;
    RecordingWindow window;
    FakeClock clock;
    ScriptedBootloader library;
    RunSettings settings;
    ChipParameters chip;
};

TEST_F(RunTest, LauncherRunSendsTheRequestsInOrder) {
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    const std::string line200 = "00 EF 02 F0 40 41 42 43 44 45 46 47 48 49 4A 4B";
    const std::string line210 = "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F";
    const std::vector<std::string> expected = {
        "OpenPIC 1234 250",
        "SendRawData 17 A5 5A C3 02 47 00 2A 00",
        "ReadRawData 8",
        "ClosePIC",
        "OpenPIC 1234 150",
        "ReadPIC 1 3FFFFE 2",
        "Packet 06 01 02 00 30 /255/1",
        "Packet 06 01 03 00 30 /255/1",
        "Packet 06 01 06 00 30 /255/1",
        "Packet 07 01 02 00 30 1F /255/1",
        "Packet 07 01 03 00 30 1F /255/1",
        "Packet 03 01 00 02 00 /255/5",
        "Packet 03 01 40 02 00 /255/5",
        "Packet 03 01 80 02 00 /255/5",
        "Packet 03 01 C0 02 00 /255/5",
        "WritePIC 2 000200 64 1 : " + line200,
        "WritePIC 2 000210 64 1 : " + line210,
        "Packet 06 01 01 02 00 /255/1",
        "WritePIC 2 0002F0 64 1 : 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55",
        "WritePIC 5 0000FF 1 1 : 00",
        "WritePIC 5 007FFF 1 1 : 00",
        "ClosePIC",
    };
    EXPECT_EQ(library.log, expected);
    EXPECT_EQ(window.statuses, (std::vector<std::string>{
                                   "Chargement du fichier en cours ...", "Starting boot loader ...",
                                   "Waiting on connection ...", "Programming CONFIG bits ...",
                                   "Erasing FLASH ...", "Programming ...", "Leaving boot loader"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Programming complete.");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
    EXPECT_EQ(library.Read(0x200), 0x00);
    EXPECT_EQ(library.Read(0x201), 0xEF);
    EXPECT_EQ(library.Read(0x21F), 0x8F);
    EXPECT_EQ(library.Read(0x220), 0xFF);
    EXPECT_EQ(library.Read(0x2FF), 0x55);
    EXPECT_EQ(library.eeprom[0xFF], 0x00);
    EXPECT_EQ(library.config[0x300002], 0x1F);
    EXPECT_TRUE(window.progressShown);
    EXPECT_EQ(window.progressMaximum, 2);  // the program-memory line count
    EXPECT_EQ(window.progressValue, 2);
    EXPECT_GE(clock.sleptMs, 1000);  // the wait for the restart
    EXPECT_EQ(chip.name, "PIC18F67K22");
}

TEST_F(RunTest, OnlyTheRequestLengthIsSentWithTheProductCode) {
    run("device=e-rec;usbid=2;prodcode=19:2.114;noprog");
    EXPECT_EQ(library.calls("SendRawData"),
              std::vector<std::string>{"SendRawData 13 A5 5A C3 02 72 13 2A"});
}

TEST_F(RunTest, ConfigurationWriteSucceedsAfterReconnecting) {
    library.failConfigWrites = 3;
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    const auto& log = library.log;
    const auto first = std::find(log.begin(), log.end(), "Packet 07 01 02 00 30 1F /255/1");
    ASSERT_NE(first, log.end());
    const std::vector<std::string> retries(first, first + 10);
    EXPECT_EQ(retries, (std::vector<std::string>{
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1"}));
    EXPECT_EQ(library.config[0x300002], 0x1F);
    EXPECT_GE(clock.sleptMs, 4 * 1000);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programming complete."});
}

TEST_F(RunTest, ConfigurationWriteThatKeepsFailingEndsTheRun) {
    library.failConfigWrites = 4;
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/1"});
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    // E-TORQMX33 still tries its second byte; nothing is erased and no run-mode byte written.
    EXPECT_EQ(library.calls("Packet 07").size(), 5u);
    EXPECT_EQ(library.config[0x300003], 0x1F);
    EXPECT_FALSE(logged("Packet 03"));
    EXPECT_FALSE(logged("WritePIC"));
}

TEST_F(RunTest, EtorqSkipsItsSecondByteAfterAFailure) {
    library.failConfigWrites = 4;
    EXPECT_EQ(run("device=e-torq;usbid=1;noprog"), RunOutcome::Failed);
    EXPECT_EQ(library.calls("Packet 07").size(), 4u);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/1"});
}

TEST_F(RunTest, SecondPositionIsReported) {
    // Let the first write through, then fail every attempt of the second.
    struct SecondFails : ScriptedBootloader {
        int16_t SendGetPacket(int32_t h, uint8_t* b, int32_t n, int32_t l, int32_t r) override {
            if (b[0] == 7 && b[2] == 0x03) {
                failConfigWrites = 1;
            }
            return ScriptedBootloader::SendGetPacket(h, b, n, l, r);
        }
    };
    SecondFails second;
    auto read = ReadOptions("device=e-sage12-24;usbid=1;noprog", place, dialogs);
    ASSERT_TRUE(read);
    BootloaderRun job(*read, place, second, {window, dialogs, clock, "fwloader"});
    EXPECT_EQ(job.Run(), RunOutcome::Failed);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/2"});
    EXPECT_EQ(second.calls("Packet 07 01 03 00 30 1F").size(), 4u);  // 0x1F for PIC18F67K22
}

TEST_F(RunTest, RefusalShowsTheFirmwaresFields) {
    library.reply = {0x00, 2, 23, 1, 7, 2, 5, 0};
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Device refused to enter bootload: you are trying to\r\n"
              "install an older, incompatible firmware version, OR\r\n"
              "you are using an incompatible version of this program.\r\n"
              "Current version is 2.71\r\n"
              "Product code 23\r\n"
              "Required programming software V2.5");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(logged("ReadPIC"));
    EXPECT_EQ(library.log.back(), "ClosePIC");
}

TEST_F(RunTest, ShortAnswerIsAgreementAndFourBytesAreARefusal) {
    library.reply = {1, 2, 3};
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    library = ScriptedBootloader();
    dialogs.boxes.clear();
    library.reply = {9, 2, 23, 0};
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
    EXPECT_NE(dialogs.boxes.at(0).text.find("Current version is 2.00\r\n"), std::string::npos);
}

TEST_F(RunTest, IdentifyOnlyWritesOnlyTheRunModeByte) {
    library.program = {{0x201, 0xEF}};
    library.config = {{0x300002, 0x1F}, {0x300003, 0x0F}};
    library.failReads = {{0x300006, true}};
    EXPECT_EQ(run("idonly;usbid=4"), RunOutcome::Complete);
    EXPECT_TRUE(logged("SendRawData 17 A5 5A C3 00 00 00 2A 00"));
    EXPECT_FALSE(logged("Packet 07"));
    EXPECT_FALSE(logged("Packet 03"));
    EXPECT_EQ(library.calls("WritePIC"), std::vector<std::string>{"WritePIC 5 0000FF 1 1 : 55"});
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Device = PIC18F67K22 (Code = 28B) REV 3\r"
                                       "CONFIG bits: \r\n   0x300002 - 1F\r\n   0x300003 - F\r\n"
                                       "   0x300006 - FFFC"});
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::None);
}

TEST_F(RunTest, IdentifyOnlyNamesAnUnknownChip) {
    library.chipId = 0x1234;
    EXPECT_EQ(run("idonly;usbid=4"), RunOutcome::Complete);
    EXPECT_EQ(dialogs.texts().at(0).rfind("Device = UNKNOWN (Code = 91) REV 20\r", 0), 0u);
    EXPECT_EQ(library.calls("WritePIC"), std::vector<std::string>{"WritePIC 5 0000FF 1 1 : FF"});
}

TEST_F(RunTest, NoProgramWritesConfigurationButErasesNothing) {
    library.program = {{0x201, 0xEF}};
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;noprog;try_both"), RunOutcome::Complete);
    EXPECT_EQ(library.calls("Packet 07").size(), 2u);
    EXPECT_FALSE(logged("Packet 03"));
    EXPECT_EQ(library.calls("WritePIC"), (std::vector<std::string>{"WritePIC 5 0000FF 1 1 : 55",
                                                                   "WritePIC 5 007FFF 1 1 : 55"}));
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programming complete."});
    EXPECT_FALSE(window.progressShown);
}

TEST_F(RunTest, ErecUsesBothRunModeAddressesOldOneFirstAndNoEndMarker) {
    EXPECT_EQ(run("device=e-rec;usbid=1;prg=E-MX33_V2.71.hex;firmware=271"), RunOutcome::Complete);
    EXPECT_EQ(library.calls("Packet 07"),
              (std::vector<std::string>{"Packet 07 01 02 00 30 1F /255/1",
                                        "Packet 07 01 03 00 30 0F /255/1",
                                        "Packet 07 01 05 00 30 83 /255/1"}));
    EXPECT_EQ(
        library.calls("WritePIC 5"),
        (std::vector<std::string>{"WritePIC 5 007FFF 1 1 : 00", "WritePIC 5 0000FF 1 1 : 00"}));
    EXPECT_FALSE(logged("WritePIC 2 0002F0"));
    EXPECT_EQ(library.calls("SendRawData").at(0), "SendRawData 13 A5 5A C3 02 47 00 2A");
}

TEST_F(RunTest, ResetVectorWithoutGotoOrUnreadableStaysInTheBootloader) {
    WriteBytes(folder.file("E-MX33_V2.71.hex"),
               ExtendedAddress(0) + "\n" + HexRecord(0x0200, 0, Counting(16)) + "\n" + kEndRecord);
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    EXPECT_EQ(window.statuses.back(), "FLASH empty or corrupt");
    EXPECT_FALSE(logged("WritePIC 2 0002F0"));
    EXPECT_EQ(
        library.calls("WritePIC 5"),
        (std::vector<std::string>{"WritePIC 5 0000FF 1 1 : FF", "WritePIC 5 007FFF 1 1 : FF"}));

    library = ScriptedBootloader();
    library.failReads = {{0x201, true}};
    WriteBytes(folder.file("E-MX33_V2.71.hex"), FirmwareText());
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    EXPECT_EQ(window.statuses.back(), "FLASH empty or corrupt");
    EXPECT_EQ(library.calls("WritePIC 5").at(0), "WritePIC 5 0000FF 1 1 : FF");
}

TEST_F(RunTest, EraseIncludesTheLastAddressWhenTheStepsLandOnIt) {
    std::string ini = kIni;
    ini.replace(ini.find("pmrangehigh=2FF"), 15, "pmrangehigh=2C0");
    WriteBytes(folder.file("fwloader.INI"), ini);
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    EXPECT_EQ(library.calls("Packet 03").back(), "Packet 03 01 C0 02 00 /255/5");
    EXPECT_EQ(library.calls("Packet 03").size(), 4u);
    EXPECT_EQ(window.progressMaximum, 2);
}

TEST_F(RunTest, FailuresEndTheRunWithTheirBox) {
    struct Case {
        std::string name;
        std::function<void(ScriptedBootloader&, TempFolder&)> setUp;
        std::string line;
        std::string box;
        BoxIcon icon;
    };
    const std::vector<Case> cases = {
        {"no link for the request",
         [](ScriptedBootloader& b, TempFolder&) { b.failingOpens = {1}; }, kLauncherLine,
         "Cannot connect. Please check the USB cable", BoxIcon::None},
        {"no link for the bootloader",
         [](ScriptedBootloader& b, TempFolder&) { b.failingOpens = {2}; }, kLauncherLine,
         "USB connection impossible", BoxIcon::Error},
        {"no chip id", [](ScriptedBootloader& b, TempFolder&) { b.failChipId = true; },
         kLauncherLine, "Communication error", BoxIcon::Error},
        {"unknown chip", [](ScriptedBootloader& b, TempFolder&) { b.chipId = 0x1234; },
         kLauncherLine, "Device code 91 Rev 20 not defined", BoxIcon::Warning},
        {"chip not carried by the device",
         [](ScriptedBootloader& b, TempFolder&) { b.chipId = 672 * 32; }, kLauncherLine,
         "PIC18F67K22:PIC18F46K22 not defined for this hardware", BoxIcon::None},
        {"unusable chip section",
         [](ScriptedBootloader& b, TempFolder&) { b.chipId = 672 * 32 + 1; },
         "device=e-other;usbid=1;noprog",
         "Chip PIC18F46K22: eraseblock missing or invalid in fwloader.INI", BoxIcon::Error},
        {"HEX file without program memory",
         [](ScriptedBootloader&, TempFolder& f) {
             WriteBytes(f.file("E-MX33_V2.71.hex"), kEndRecord);
         },
         kLauncherLine, "Error loading file: E-MX33_V2.71.hex", BoxIcon::Error},
        {"erase fails", [](ScriptedBootloader& b, TempFolder&) { b.failErases = 1; }, kLauncherLine,
         "Erreur effacement", BoxIcon::Error},
        {"write fails", [](ScriptedBootloader& b, TempFolder&) { b.failProgramWrites = 1; },
         kLauncherLine, "Write error!", BoxIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        WriteBytes(folder.file("E-MX33_V2.71.hex"), FirmwareText());
        c.setUp(library, folder);
        EXPECT_EQ(run(c.line), RunOutcome::Failed);
        ASSERT_EQ(dialogs.texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
        EXPECT_FALSE(logged("WritePIC 5")) << "a failed run wrote the run-mode byte";
    }
}

TEST_F(RunTest, BrokenHexFileEndsTheRunBeforeTheActuatorIsAsked) {
    struct Case {
        std::string name;
        std::string content;
        std::string line;
        std::string chosen;  // the file dialog's answer
        std::string shownPath;
    };
    const std::string dialogLine = "device=e-torqmx33;usbid=1;firmware=271";
    const std::vector<Case> cases = {
        {"bad record from the options", ":0000", kLauncherLine, "", "E-MX33_V2.71.hex"},
        {"no end record", ExtendedAddress(0) + "\n" + HexRecord(0x0200, 0, Counting(16)),
         kLauncherLine, "", "E-MX33_V2.71.hex"},
        {"missing file", "", "device=e-torqmx33;usbid=1;prg=E-MX33_V9.99.hex", "",
         "E-MX33_V9.99.hex"},
        {"chosen in the file dialog", ":0000", dialogLine, folder.file("E-MX33_V2.71.hex"),
         folder.file("E-MX33_V2.71.hex")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        window.statuses.clear();
        dialogs.chosenFiles = {c.chosen};
        WriteBytes(folder.file("E-MX33_V2.71.hex"), c.content);
        EXPECT_EQ(run(c.line), RunOutcome::Failed);
        ASSERT_EQ(dialogs.texts(), std::vector<std::string>{"Error loading file: " + c.shownPath});
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(library.log.empty()) << "the actuator was reached: " << library.log.front();
        EXPECT_EQ(window.statuses, std::vector<std::string>{"Chargement du fichier en cours ..."});
    }
}

TEST_F(RunTest, NoProgramRunDoesNotReadTheHexFile) {
    WriteBytes(folder.file("E-MX33_V2.71.hex"), ":0000");
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;noprog;prg=E-MX33_V2.71.hex"), RunOutcome::Complete);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programming complete."});
}

TEST_F(RunTest, ClosingTheWindowDuringEraseStopsAfterTheRequestInProgress) {
    struct CloseOnSecondErase : ScriptedBootloader {
        RecordingWindow* window = nullptr;
        int16_t SendGetPacket(int32_t h, uint8_t* b, int32_t n, int32_t l, int32_t r) override {
            if (b[0] == 3 && b[2] == 0x40) {
                window->closed = true;
            }
            return ScriptedBootloader::SendGetPacket(h, b, n, l, r);
        }
    };
    CloseOnSecondErase closing;
    closing.window = &window;
    auto read = ReadOptions(kLauncherLine, place, dialogs);
    ASSERT_TRUE(read);
    BootloaderRun job(*read, place, closing, {window, dialogs, clock, "fwloader"});
    EXPECT_EQ(job.Run(), RunOutcome::Stopped);
    EXPECT_EQ(closing.calls("Packet 03").size(), 2u);
    EXPECT_EQ(closing.log.back(), "ClosePIC");
    EXPECT_FALSE(!closing.calls("WritePIC").empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(closing.openLinks, 0);
}

TEST_F(RunTest, ClosingTheWindowDuringTheRestartWaitSendsNothingMore) {
    window.closeAfterEvents = 3;  // the status lines, then the first pass of the wait
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Stopped);
    EXPECT_EQ(library.log, (std::vector<std::string>{"OpenPIC 1234 250",
                                                     "SendRawData 17 A5 5A C3 02 47 00 2A 00",
                                                     "ReadRawData 8", "ClosePIC"}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RunTest, WithoutAPathTheFileDialogAsks) {
    dialogs.chosenFiles = {folder.file("E-MX33_V2.71.hex")};
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;firmware=271"), RunOutcome::Complete);
    EXPECT_EQ(dialogs.fileTitles, std::vector<std::string>{"Open HEX File"});
    EXPECT_EQ(dialogs.fileFilters,
              std::vector<std::string>{"INHEX32 Files (*.HEX)|*.HEX|All Files (*.*)|*.*"});
    EXPECT_EQ(library.calls("WritePIC 2").size(), 3u);  // two lines and the end marker

    library = ScriptedBootloader();
    dialogs.boxes.clear();
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;firmware=271"), RunOutcome::Stopped);
    EXPECT_TRUE(library.log.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RunTest, BootLoopRepeatsTheRequestUntilTheLinkFails) {
    library.failingOpens = {4};
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;boot"), RunOutcome::Failed);
    EXPECT_EQ(library.calls("SendRawData").size(), 3u);
    EXPECT_EQ(library.calls("OpenPIC"), std::vector<std::string>(4, "OpenPIC 9 250"));
    EXPECT_EQ(library.calls("ClosePIC").size(), 3u);
    EXPECT_EQ(clock.sleptMs, 3 * 800);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Cannot connect. Please check the USB cable"});
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
}

TEST_F(RunTest, BootLoopAndMonitorEndWhenTheWindowCloses) {
    window.closeAfterEvents = 100;
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;boot"), RunOutcome::Stopped);
    EXPECT_GE(library.calls("SendRawData").size(), 2u);
    EXPECT_FALSE(logged("ReadPIC"));

    library = ScriptedBootloader();
    window = RecordingWindow();
    window.closeAfterEvents = 5;
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;spy"), RunOutcome::Stopped);
    EXPECT_EQ(library.log.front(), "OpenPIC 9 250");
    EXPECT_EQ(library.calls("ReadRawData").size(), 5u);
    EXPECT_EQ(library.calls("ReadRawData").front(), "ReadRawData 255");
    EXPECT_FALSE(logged("SendRawData"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RunTest, MonitorPausesAfterAnEmptyOrFailedRead) {
    struct Case {
        std::string name;
        std::vector<uint8_t> reply;
        bool failing;
        bool pauses;
    };
    const std::vector<Case> cases = {
        {"nothing received (link dropped)", {}, false, true},
        {"failed read", {}, true, true},
        {"data received", {0x12, 0x34, 0x56}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        library.reply = c.reply;
        library.failRawReads = c.failing;
        window = RecordingWindow();
        window.closeAfterEvents = 50;
        clock = FakeClock();
        EXPECT_EQ(run("device=e-torqmx33;usbid=9;spy"), RunOutcome::Stopped);
        const auto reads = static_cast<long long>(library.calls("ReadRawData").size());
        EXPECT_EQ(reads, 50);
        if (c.pauses) {
            // One short wait after every read but perhaps the one the window closed on.
            EXPECT_GE(clock.sleptMs, (reads - 1) * 20);
            EXPECT_LE(clock.sleptMs, reads * 20);
        } else {
            EXPECT_EQ(clock.sleptMs, 0);
        }
    }
}
