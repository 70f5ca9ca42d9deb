/*
 * Runs the loader from an option line to its last request and checks what reached the actuator,
 * the user and the clock. The fixture writes a parameter file and a HEX file to a temporary
 * folder; its run() reads the options, hands them to a BootloaderRun and lets that talk to a
 * scripted bootloader, which logs each request as a line of text. Tests set faults or memory
 * contents in the script first, then compare the log, the message boxes, the status lines and the
 * slept time. Those recorders keep their contents between runs, so a test that runs twice resets
 * them itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "LoaderFakes.h"
#include "ScriptedBootloader.h"
#include "loader/BootloaderRun.h"
#include "loader/ConsoleUi.h"
#include "loader/LoaderTexts.h"
#include "loader/Options.h"
#include "loader/PicbootLibrary.h"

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

// Two adjoining 16-byte records fill 0x200 to 0x21F. The second byte, EF at 0x201, is the one by
// which a run recognises the GOTO. The counting bytes make addresses easy to tell apart: 0x204
// holds 40, and 0x213 holds 0x80 + 3 = 83, which the verification failure below names.
std::string FirmwareText() {
    return ExtendedAddress(0) + "\r\n" +
           HexRecord(0x0200, 0, Concat(kResetVector, Counting(12, 0x40))) + "\r\n" +
           HexRecord(0x0210, 0, Counting(16, 0x80)) + "\r\n" + kEndRecord + "\r\n";
}

// A plain character pointer, so it cannot be joined to a string literal with +; the users below
// wrap one side in std::string first.
const char* const kWaitsInBootloader =
    "The actuator waits in its bootloader: run the update again.";
// Shown when the byte at 0x201 is not EF in a run that programs nothing, such as an identify-only
// run on an erased chip.
const std::string kFlashEmpty =
    std::string("FLASH empty or corrupt: the reset vector holds no GOTO.\r\n") + kWaitsInBootloader;
// This tail and the next one follow failures after the bootload request but before the first
// write. This one is expected when the chip holds no end marker, when the run uses the old mode,
// or when no link to the bootloader could be opened.
const std::string kNotSentBack =
    "\r\nNothing was written, but the actuator could not be sent back to its application: it "
    "waits in its bootloader.";
// Expected when the chip still holds both the GOTO and the end marker; the log then also shows the
// run-mode bytes written with 00.
const std::string kSentBack =
    "\r\nNothing was written: the actuator has been sent back to its application.";
// Failures before the bootload request leave the actuator alone.
const std::string kUntouched = std::string("\r\n") + kNothingSent;
// What the user can do after a failure, when there is more than to run the update again.
const std::string kCheckCable = "\r\nCheck the USB cable, then start the update again.";
// Follows a chip that the parameter file does not list, or one that the chosen device does not
// carry.
const std::string kCheckFile =
    "\r\nCheck that the firmware file is the one for this actuator, then start the update again.";
// Follows a firmware file that was refused while loading. In those boxes it comes after
// kUntouched, because the file is judged before the bootload request.
const std::string kChooseFile =
    "\r\nChoose a sound firmware file for this actuator, then start the update again.";
// Follows errors in the parameter file, again after kUntouched.
const std::string kCorrectIni = "\r\nCorrect the parameter file, then start the update again.";
// For failures from the configuration writes onward, where the actuator is not sent back. The
// leading line break lets it be appended straight to the failure text.
const std::string kWaits = std::string("\r\n") + kWaitsInBootloader;

// The keys of `now`'s entries that `before` lacks, one a line.
std::string AddedKeys(const std::string& now, const std::string& before) {
    // Collects the text between each <Cle> and its </Cle>, with quotes brought to one spelling so
    // that the two files can be compared.
    const auto keys = [](const std::string& text) {
        // A multiset, so that a key present twice counts twice and an added duplicate still shows
        // up.
        std::multiset<std::string> found;
        for (size_t at = text.find("<Cle>"); at != std::string::npos;
             at = text.find("<Cle>", at + 1)) {
            // The 5 is the length of "<Cle>". In "<Cle>Hi</Cle>" the opening tag is at 0 and the
            // closing one at 7, so 7 - 0 - 5 = 2 characters are taken from position 5. Without a
            // closing tag the length becomes huge and substr stops at the end of the text.
            std::string key = text.substr(at + 5, text.find("</Cle>", at) - at - 5);
            // A save may write a quote in place of its entity.
            for (size_t q = key.find("&quot;"); q != std::string::npos; q = key.find("&quot;")) {
                // The 6 is the length of the entity. The quote put in its place cannot form a new
                // entity, so the loop ends.
                key.replace(q, 6, "\"");
            }
            found.insert(key);
        }
        return found;
    };
    // Starts from the new file's keys and strikes out the old ones; what remains was added.
    std::multiset<std::string> added = keys(now);
    for (const std::string& key : keys(before)) {
        if (const auto one = added.find(key); one != added.end()) {
            // Erasing by iterator removes one copy. Erasing by key would drop all equal copies,
            // and a key that went from one entry to two would not be reported.
            added.erase(one);
        }
    }
    // Each key is preceded by a line break, in sorted order; with nothing added the result is
    // empty.
    std::string text;
    for (const std::string& key : added) {
        text += "\n" + key;
    }
    return text;
}

// The line most tests use. USBID=1234 is the connection that the OpenPIC log lines show,
// firmware=271 becomes the bytes 02 47 (2 and 71) in the bootload request, and try_both makes the
// run write the run-mode byte at 0x7FFF as well as at 0xFF.
const std::string kLauncherLine =
    "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=E-MX33_V2.71.hex;firmware=271";

}  // namespace

// GoogleTest builds a new fixture for each test, so files, logs and scripted faults do not carry
// over from one test to the next. Within a test they do: assign a new ScriptedBootloader, and
// clear the boxes, before another run whose log or boxes are compared.
class RunTest : public ::testing::Test {
  protected:
    // The folder member exists by the time this body runs. The parameter file's name matches the
    // program name given to `place`. Both files are defaults that a test may overwrite before
    // calling run().
    RunTest() {
        WriteBytes(folder.file("fwloader.INI"), kIni);
        WriteBytes(folder.file("E-MX33_V2.71.hex"), FirmwareText());
    }

    // Reads the options and performs one run on the fixture's recorders. Options that cannot be
    // read are reported as a test failure here, so the Stopped returned in that case cannot pass
    // for a run that the user stopped. Settings and chip are kept in the fixture for the test to
    // look at afterwards.
    RunOutcome run(const std::string& line, const Translate& words = KeysAsTexts()) {
        auto read = ReadOptions(line, place, dialogs, words);
        if (!read) {
            ADD_FAILURE() << "the options were not read: " << line;
            return RunOutcome::Stopped;
        }
        settings = *read;
        BootloaderRun job(settings, place, library, {window, dialogs, clock, "fwloader", words});
        const RunOutcome outcome = job.Run();
        chip = job.chip();
        // Checked while the job still exists, so Run() itself has to close its links on each way
        // out; closing them in a destructor would be too late for this check.
        EXPECT_EQ(library.openLinks, 0) << "a link was left open";
        return outcome;
    }
    // True if the fixture's library has logged a request that starts with the prefix. Tests that
    // use a bootloader of their own have to ask that object instead.
    bool logged(const std::string& prefix) const { return !library.calls(prefix).empty(); }

    // Must stay declared before `place`, which is initialised from its path; members are built in
    // the order of declaration.
    TempFolder folder;
    ProgramPlace place{folder.path().string(), "fwloader"};
    // Gathers the message boxes of all runs in a test, those of ReadOptions included.
    LoaderDialogs dialogs;
    RecordingWindow window;
    // Adds up the waits instead of sleeping, so tests can put bounds on them without taking that
    // long.
    FakeClock clock;
    // Held by value, so a derived bootloader assigned to it would lose its overrides. Tests that
    // need an override build their own object and their own BootloaderRun.
    ScriptedBootloader library;
    RunSettings settings;
    ChipParameters chip;
};

// The order is the safeguard checked here: erase, write, verify, check the reset vector, then
// write the end marker, and the run-mode bytes last. A run cut short before the end leaves no
// fresh marker or run-mode byte that would make a partial image look complete.
TEST_F(RunTest, LauncherRunSendsTheRequestsInOrder) {
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    const std::string line200 = "00 EF 02 F0 40 41 42 43 44 45 46 47 48 49 4A 4B";
    const std::string line210 = "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F";
    // Packet addresses are sent low byte first: 06 01 02 00 30 reads one byte at 0x300002, and 03
    // 01 40 02 00 erases the block at 0x000240. The request starts with 17, which is CMDVAL 23 in
    // hexadecimal, and has the nine bytes that CMDLEN asks for. The link is opened once for the
    // request and again, with a timeout of 150, for the bootloader.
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
        "ReadPIC 1 000200 32",  // both lines read back at once
        "Packet 06 01 01 02 00 /255/1",
        "WritePIC 2 0002F0 64 1 : 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55",
        "WritePIC 5 0000FF 1 1 : 00",
        "WritePIC 5 007FFF 1 1 : 00",
        "ClosePIC",
    };
    EXPECT_EQ(library.log, expected);
    // The texts pass through the words given to run(), whose default leaves the loading status in
    // French although the line asks for English.
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{
                  "Chargement du fichier en cours ...", "Starting boot loader ...",
                  "Waiting on connection ...", "Programming CONFIG bits ...", "Erasing FLASH ...",
                  "Programming ...", "Verifying ...", "Leaving boot loader"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Programming complete.");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
    EXPECT_EQ(library.Read(0x200), 0x00);
    EXPECT_EQ(library.Read(0x201), 0xEF);
    // The last byte of the second record: 0x80 + 15 = 8F. The next address, 0x220, was erased but
    // not written and so reads FF, while 0x2FF ends the 16-byte marker.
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

// The request for E-REC has CMDLEN=8 bytes and starts with CMDVAL 19, hexadecimal 13. From
// 19:2.114 come the version bytes 02 72, as 114 is 0x72, and the product code 13 behind them.
TEST_F(RunTest, OnlyTheRequestLengthIsSentWithTheProductCode) {
    // The outcome is left unchecked, since the request alone is of interest here.
    run("device=e-rec;usbid=2;prodcode=19:2.114;noprog");
    EXPECT_EQ(library.calls("SendRawData"),
              std::vector<std::string>{"SendRawData 13 A5 5A C3 02 72 13 2A"});
}

// Three failures use up the first attempt and two retries; the third retry succeeds. Each retry
// closes the link and opens it again before repeating the same packet.
TEST_F(RunTest, ConfigurationWriteSucceedsAfterReconnecting) {
    library.failConfigWrites = 3;
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    const auto& log = library.log;
    const auto first = std::find(log.begin(), log.end(), "Packet 07 01 02 00 30 1F /255/1");
    // Has to be an ASSERT: with the packet missing, the iterator arithmetic below would start from
    // end().
    ASSERT_NE(first, log.end());
    // Ten entries: four attempts at the write and, between them, three pairs of ClosePIC and
    // OpenPIC.
    const std::vector<std::string> retries(first, first + 10);
    EXPECT_EQ(retries, (std::vector<std::string>{
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1", "ClosePIC", "OpenPIC 1234 150",
                           "Packet 07 01 02 00 30 1F /255/1"}));
    EXPECT_EQ(library.config[0x300002], 0x1F);
    // The floor is three seconds above that of the run without failures, one for each
    // reconnection.
    EXPECT_GE(clock.sleptMs, 4 * 1000);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programming complete."});
}

// One failure more than the retries can absorb. The code in the box ends in /1 for the first
// configuration byte; the test for the second position gets /2.
TEST_F(RunTest, ConfigurationWriteThatKeepsFailingEndsTheRun) {
    library.failConfigWrites = 4;
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/1" + kWaits});
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    // E-TORQMX33 still tries its second byte; nothing is erased and no run-mode byte written.
    EXPECT_EQ(library.calls("Packet 07").size(), 5u);
    EXPECT_EQ(library.config[0x300003], 0x1F);
    EXPECT_FALSE(logged("Packet 03"));
    EXPECT_FALSE(logged("WritePIC"));
}

// Same fault as in the test before, but E-TORQ gives up after the first byte: four attempts at it
// and no packet for 0x300003. The two devices differ here although their sections in the parameter
// file hold the same values.
TEST_F(RunTest, EtorqSkipsItsSecondByteAfterAFailure) {
    library.failConfigWrites = 4;
    EXPECT_EQ(run("device=e-torq;usbid=1;noprog"), RunOutcome::Failed);
    EXPECT_EQ(library.calls("Packet 07").size(), 4u);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/1" + kWaits});
}

TEST_F(RunTest, SecondPositionIsReported) {
    // Let the first write through, then fail every attempt of the second.
    struct SecondFails : ScriptedBootloader {
        // Steps in before each packet, arms a fault if it is the one wanted, and leaves the
        // logging and the answer to the base class.
        int16_t SendGetPacket(int32_t h, uint8_t* b, int32_t n, int32_t l, int32_t r) override {
            // Command 7 with 03 as the low address byte is a configuration write to 0x300003.
            // Arming one failure at each such packet makes the first attempt and all three retries
            // fail, while the write to 0x300002 goes through.
            if (b[0] == 7 && b[2] == 0x03) {
                failConfigWrites = 1;
            }
            return ScriptedBootloader::SendGetPacket(h, b, n, l, r);
        }
    };
    // Needs its own run, because run() works on the fixture's library, which cannot hold the
    // override.
    SecondFails second;
    auto read = ReadOptions("device=e-sage12-24;usbid=1;noprog", place, dialogs);
    ASSERT_TRUE(read);
    BootloaderRun job(*read, place, second, {window, dialogs, clock, "fwloader"});
    EXPECT_EQ(job.Run(), RunOutcome::Failed);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Error programming CONFIG bits, code -2/2" + kWaits});
    EXPECT_EQ(second.calls("Packet 07 01 03 00 30 1F").size(), 4u);  // 0x1F for PIC18F67K22
}

// The box is built from the answer's bytes, counted from 0: byte 1 is the 2 before the dot, bytes
// 4 and 3 give the 71 behind it, byte 2 is the product code 23, and bytes 5 and 6 give the
// required software V2.5.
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
              "Required programming software V2.5\r\n"
              "The actuator refused to restart: it still runs its firmware.\r\n"
              "Choose a firmware file that it accepts, or the programming software that it "
              "requires.");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    // After a refusal the run does not look for a bootloader: the request's link is closed and
    // nothing follows.
    EXPECT_FALSE(logged("ReadPIC"));
    EXPECT_EQ(library.log.back(), "ClosePIC");
}

// Three bytes are too short for a refusal, whatever they hold. Four are enough, and the digits
// that such an answer lacks are shown as 0, hence 2.00 from {9, 2, 23, 0}.
TEST_F(RunTest, ShortAnswerIsAgreementAndFourBytesAreARefusal) {
    library.reply = {1, 2, 3};
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    // A new script drops the first answer and the programmed memory; the boxes are cleared so that
    // at(0) is the refusal and not the first run's success.
    library = ScriptedBootloader();
    dialogs.boxes.clear();
    library.reply = {9, 2, 23, 0};
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
    EXPECT_NE(dialogs.boxes.at(0).text.find("Current version is 2.00\r\n"), std::string::npos);
}

// Reads the chip and its configuration and shows them in one box. The run-mode byte gets 55 here,
// where a run that programs writes 00, and without try_both it goes to 0xFF alone.
TEST_F(RunTest, IdentifyOnlyWritesOnlyTheRunModeByte) {
    // EF at 0x201 stands for installed firmware; without it the run would fail as in the next
    // test.
    library.program = {{0x201, 0xEF}};
    library.config = {{0x300002, 0x1F}, {0x300003, 0x0F}};
    // One failure is enough, as this read is not repeated. Its code -4 is printed like a value: in
    // 16 bits that is 10000 - 4 = FFFC in hexadecimal. The code 28B in the same box is 651, the
    // chip's entry in DEVICELIST.
    library.failReads = {{0x300006, 1}};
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

// An unknown chip does not end an identify-only run; the missing GOTO makes it fail, and the
// run-mode byte is then written as FF instead of 55.
TEST_F(RunTest, IdentifyOnlyNamesAnUnknownChipAndAnEmptyFlashFailsTheRun) {
    // The word holds the chip's number above five bits of revision: 0x1234 is 4660, and 4660 / 32
    // = 145, which is 91 in hexadecimal, with 20 left over for REV.
    library.chipId = 0x1234;
    EXPECT_EQ(run("idonly;usbid=4"), RunOutcome::Failed);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.texts().at(0).rfind("Device = UNKNOWN (Code = 91) REV 20\r", 0), 0u);
    EXPECT_EQ(dialogs.texts().at(1), kFlashEmpty);
    EXPECT_EQ(library.calls("WritePIC"), std::vector<std::string>{"WritePIC 5 0000FF 1 1 : FF"});
}

// With noprog the configuration is still written and the installed firmware still has to show its
// GOTO. The run-mode bytes get 55, and the progress bar stays hidden because there are no lines to
// write.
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

// E-REC writes both run-mode addresses without being given try_both, and in the opposite order to
// E-TORQMX33: 0x7FFF first, then 0xFF. It also writes a third configuration byte, at 0x300005, and
// its image ends without the marker at 0x2F0.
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

// The vector is checked twice: in the file, before the actuator is asked, and in the chip, after
// programming. The second check guards the end marker and the run-mode bytes, so neither may be
// written if the byte cannot be read.
TEST_F(RunTest, ResetVectorDecidesAndAnUnreadableOneFailsTheRun) {
    struct Case {
        std::string name;
        std::string firmware;
        std::function<void(ScriptedBootloader&)> setUp;
        RunOutcome outcome;
        std::string box;
        std::vector<std::string> runMode;  // the run-mode writes
    };
    // Sixteen bytes counting up from 00, so the byte at 0x201 is 01 and not the EF of a GOTO.
    const std::string withoutGoto =
        ExtendedAddress(0) + "\n" + HexRecord(0x0200, 0, Counting(16)) + "\n" + kEndRecord;
    const std::string unreadable =
        "The reset vector could not be read (code -4).\r\n" + std::string(kWaitsInBootloader);
    const std::vector<std::string> both = {"WritePIC 5 0000FF 1 1 : 00",
                                           "WritePIC 5 007FFF 1 1 : 00"};
    const std::vector<Case> cases = {
        // Refused before the bootload request: the run would end with the actuator out of
        // service.
        {"no GOTO",
         withoutGoto,
         [](ScriptedBootloader&) {},
         RunOutcome::Failed,
         "Error loading file: E-MX33_V2.71.hex\r\nno GOTO at the reset vector 0x000200 (its high "
         "byte is 01): the application would not start" +
             kUntouched + kChooseFile,
         {}},
        {"read fails once and is retried", FirmwareText(),
         [](ScriptedBootloader& b) {
             b.failReads = {{0x201, 1}};
         },
         RunOutcome::Complete, "Programming complete.", both},
        {"read fails after three retries",
         FirmwareText(),
         [](ScriptedBootloader& b) {
             // Four failures are the first attempt and three retries; with one failure, as in the
             // case above, the first retry reads the byte.
             b.failReads = {{0x201, 4}};
         },
         RunOutcome::Failed,
         unreadable,
         {}},
        {"reply without the byte",
         FirmwareText(),
         [](ScriptedBootloader& b) { b.shortReads = {0x201}; },
         RunOutcome::Failed,
         "The reset vector could not be read (code -1).\r\n" + std::string(kWaitsInBootloader),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before setUp, or it would wipe out the fault just scripted.
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        window.statuses.clear();
        WriteBytes(folder.file("E-MX33_V2.71.hex"), c.firmware);
        c.setUp(library);
        EXPECT_EQ(run(kLauncherLine), c.outcome);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(library.calls("WritePIC 5"), c.runMode);
        // In the two read failures the image has already been written and verified, yet the marker
        // is still held back.
        const bool endMarker = logged("WritePIC 2 0002F0");
        EXPECT_EQ(endMarker, c.outcome == RunOutcome::Complete);
    }
    // The retries reconnect as the configuration writes do.
    library = ScriptedBootloader();
    library.failReads = {{0x201, 4}};
    run(kLauncherLine);
    // Packet 06 01 01 02 00 reads 0x000201, four times in all. The bootloader link is opened as
    // often, once at first and once for each retry; the request's own link uses 250 and is not
    // counted.
    EXPECT_EQ(library.calls("Packet 06 01 01 02 00").size(), 4u);
    EXPECT_EQ(library.calls("OpenPIC 1234 150").size(), 4u);
}

// The upper bound is inclusive: from 0x200 in steps of 64 the blocks start at 0x200, 0x240, 0x280
// and 0x2C0, and the last equals pmrangehigh. A loop that stops below the bound would leave that
// block unerased.
TEST_F(RunTest, EraseIncludesTheLastAddressWhenTheStepsLandOnIt) {
    std::string ini = kIni;
    // Changes the first match, which lies in the section of PIC18F67K22; the 15 is the length of
    // the text replaced.
    ini.replace(ini.find("pmrangehigh=2FF"), 15, "pmrangehigh=2C0");
    WriteBytes(folder.file("fwloader.INI"), ini);
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    EXPECT_EQ(library.calls("Packet 03").back(), "Packet 03 01 C0 02 00 /255/5");
    EXPECT_EQ(library.calls("Packet 03").size(), 4u);
    // Progress counts the lines written and not the blocks erased, so it stays at 2.
    EXPECT_EQ(window.progressMaximum, 2);
}

// One fault for each stage of a run, in the order in which the stages come. The program memory
// starts out empty here, so failures before the first write cannot end with the actuator sent back
// to its application.
TEST_F(RunTest, FailuresEndTheRunWithTheirBox) {
    struct Case {
        std::string name;
        std::function<void(ScriptedBootloader&)> setUp;
        std::string box;
        BoxIcon icon;
    };
    const std::vector<Case> cases = {
        {"no link for the request", [](ScriptedBootloader& b) { b.failingOpens = {1}; },
         "Cannot connect. Please check the USB cable" + kUntouched +
             "\r\nStart the update again once the actuator is connected.",
         BoxIcon::None},
        {"no link for the bootloader",
         [](ScriptedBootloader& b) {
             // Opens are counted from 1 over the whole run: the first is for the bootload request,
             // the next two for the bootloader.
             b.failingOpens = {2, 3};
         },
         "USB connection impossible" + kNotSentBack + kCheckCable, BoxIcon::Error},
        {"no chip id", [](ScriptedBootloader& b) { b.failChipId = true; },
         "Communication error" + kNotSentBack + kCheckCable, BoxIcon::Error},
        {"unknown chip", [](ScriptedBootloader& b) { b.chipId = 0x1234; },
         "Device code 91 Rev 20 not defined" + kNotSentBack + kCheckFile, BoxIcon::Warning},
        {"chip not carried by the device", [](ScriptedBootloader& b) { b.chipId = 672 * 32; },
         "PIC18F67K22:PIC18F46K22 not defined for this hardware" + kNotSentBack + kCheckFile,
         BoxIcon::None},
        {"erase fails", [](ScriptedBootloader& b) { b.failErases = 1; },
         "Erreur effacement" + kWaits, BoxIcon::Error},
        {"write fails", [](ScriptedBootloader& b) { b.failProgramWrites = 1; },
         "Write error!" + kWaits, BoxIcon::Error},
        {"a written byte reads back otherwise",
         [](ScriptedBootloader& b) { b.ignoredWritesFrom = 0x213; },
         "Verification failed: program memory at 0x000213 holds FF where 83 was written.\r\n" +
             std::string(kWaitsInBootloader),
         BoxIcon::Error},
        {"program memory cannot be read back",
         [](ScriptedBootloader& b) { b.failProgramReads = 1; },
         "Verification failed: program memory could not be read back (code -6).\r\n" +
             std::string(kWaitsInBootloader),
         BoxIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        c.setUp(library);
        EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
        // An exact list, so that a second box about the same failure would be caught too; as an
        // ASSERT it also protects the access to boxes[0].
        ASSERT_EQ(dialogs.texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
        // Holds for each stage: after a failure the actuator must not be told to start an image
        // that may be incomplete.
        EXPECT_FALSE(logged("WritePIC 5")) << "a failed run wrote the run-mode byte";
        EXPECT_FALSE(logged("WritePIC 2 0002F0")) << "a failed run wrote the end marker";
    }
}

// While nothing has been written, the old application may still be whole. The run starts it again
// if the chip holds the end marker, and otherwise leaves the actuator in its bootloader, since a
// GOTO alone is also found in a half-written image.
TEST_F(RunTest, FailureBeforeAnyWriteSendsACompleteActuatorBackToItsApplication) {
    // What the actuator holds before the run: its firmware with the end marker, or a
    // half-written image of an update interrupted earlier, without it.
    const auto complete = [](ScriptedBootloader& b) {
        b.program = {{0x200, 0x00}, {0x201, 0xEF}, {0x202, 0x02}, {0x203, 0xF0}};
        // Sixteen bytes of 55 from 0x2F0, the same line that a complete run writes as its end
        // marker.
        for (uint32_t a = 0x2F0; a <= 0x2FF; ++a) {
            b.program[a] = 0x55;
        }
    };
    // The GOTO is there, as it belongs to the first line written, but the marker is not; this is
    // what tells the two images apart.
    const auto interrupted = [](ScriptedBootloader& b) {
        b.program = {{0x200, 0x00}, {0x201, 0xEF}, {0x202, 0x02}, {0x203, 0xF0}};
    };
    struct Case {
        std::string name;
        std::function<void(ScriptedBootloader&)> image;
        std::function<void(ScriptedBootloader&, TempFolder&)> fault;
        std::string line;
        std::string box;
        std::vector<std::string> runMode;
    };
    // 672 is PIC18F46K22 in DEVICELIST, a known chip that E-TORQMX33 does not target. Multiplying
    // by 32 shifts the number above the five revision bits, which are then 0.
    const auto wrongChip = [](ScriptedBootloader& b, TempFolder&) { b.chipId = 672 * 32; };
    const std::vector<std::string> both = {"WritePIC 5 0000FF 1 1 : 00",
                                           "WritePIC 5 007FFF 1 1 : 00"};
    const std::string carried = "PIC18F67K22:PIC18F46K22 not defined for this hardware";
    const std::vector<Case> cases = {
        {"another chip", complete, wrongChip, kLauncherLine, carried + kSentBack + kCheckFile,
         both},
        {"another chip, half-written image",
         interrupted,
         wrongChip,
         kLauncherLine,
         carried + kNotSentBack + kCheckFile,
         {}},
        {"unknown chip", complete, [](ScriptedBootloader& b, TempFolder&) { b.chipId = 0x1234; },
         kLauncherLine, "Device code 91 Rev 20 not defined" + kSentBack + kCheckFile, both},
        {"no chip id", complete, [](ScriptedBootloader& b, TempFolder&) { b.failChipId = true; },
         kLauncherLine, "Communication error" + kSentBack + kCheckCable, both},
        // Found before the bootload request: nothing to send back.
        {"work file cannot be written",
         complete,
         [](ScriptedBootloader&, TempFolder& f) {
             // A folder of that name keeps the work file from being written, and it does so
             // whatever rights the test runs with.
             std::filesystem::create_directory(f.file("pm.txt"));
         },
         kLauncherLine,
         "The work files cannot be written: " + folder.file("pm.txt") +
             " is a folder, not a regular file" + kUntouched +
             "\r\nCorrect what keeps the work files from being written, then start the update "
             "again.",
         {}},
        {"old run-mode byte: no end marker to trust",
         complete,
         wrongChip,
         "device=e-torqmx33;usbid=1234;old_mode;prg=E-MX33_V2.71.hex",
         carried + kNotSentBack + kCheckFile,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        // Both follow the reset, which would otherwise undo them: first the old contents of the
        // chip, then the fault.
        c.image(library);
        c.fault(library, folder);
        EXPECT_EQ(run(c.line), RunOutcome::Failed);
        EXPECT_EQ(dialogs.texts().back(), c.box);
        EXPECT_EQ(library.calls("WritePIC 5"), c.runMode);
        EXPECT_FALSE(logged("Packet 07")) << "configuration bytes written";
        EXPECT_FALSE(logged("Packet 03")) << "program memory erased";
        // Takes away the folder that one case puts in the work file's place, so that the following
        // cases can write the file again. Removing a path that does not exist is no error.
        std::filesystem::remove_all(folder.file("pm.txt"));
    }
}

// Each case spoils one entry of a sound parameter file. The empty log shows that the mistake is
// found before any link is opened, while the actuator still runs its application.
TEST_F(RunTest, TheParameterFileIsCheckedBeforeTheActuatorIsAsked) {
    struct Case {
        std::string from, to, box;
    };
    // The search takes the first match, so some texts carry neighbouring lines along:
    // "writeblock=64" stands in both chip sections, and the heading behind it ties the match to
    // that of PIC18F67K22.
    const std::vector<Case> cases = {
        {"[PIC18FBOOT]\nprogmem=pm.txt\n", "", "PIC18FBOOT: progmem missing in fwloader.INI"},
        {"userid=id.txt", "userid=pm.txt",
         "PIC18FBOOT: the four work files need four names in fwloader.INI (pm.txt twice)"},
        {"651=PIC18F67K22\n", "",
         "Device E-TORQMX33: no chip of its target PIC18F67K22 is listed in DEVICELIST of "
         "fwloader.INI"},
        {"[PIC18F67K22]", "[PIC18F67K2]",
         "Chip PIC18F67K22: pmrangelow missing or invalid in fwloader.INI"},
        {"pmrangelow=200\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "pmrangelow=zz\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "Chip PIC18F67K22: pmrangelow missing or invalid in fwloader.INI"},
        {"pmrangelow=200\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "pmrangelow=0\npmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "Chip PIC18F67K22: pmrangelow 000000 lies in the bootloader, below 000200 in "
         "fwloader.INI"},
        {"pmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "pmrangehigh=1FF\nbytesperaddr=1\neraseblock=64",
         "Chip PIC18F67K22: pmrangehigh 0001FF lies below pmrangelow 000200 in fwloader.INI"},
        {"pmrangehigh=2FF\nbytesperaddr=1\neraseblock=64",
         "pmrangehigh=3FFFFF\nbytesperaddr=1\neraseblock=64",
         "Chip PIC18F67K22: pmrangehigh missing or invalid in fwloader.INI"},
        {"bytesperaddr=1\neraseblock=64", "bytesperaddr=0\neraseblock=64",
         "Chip PIC18F67K22: bytesperaddr missing or invalid in fwloader.INI"},
        {"eraseblock=64\nwriteblock=64\n[PIC18F46K22]",
         "eraseblock=0\nwriteblock=64\n[PIC18F46K22]",
         "Chip PIC18F67K22: eraseblock missing or invalid in fwloader.INI"},
        {"eraseblock=64\nwriteblock=64\n[PIC18F46K22]",
         "eraseblock=64\nwriteblock=lots\n[PIC18F46K22]",
         "Chip PIC18F67K22: writeblock missing or invalid in fwloader.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        std::string ini = kIni;
        // If kIni changes and the text is gone, this stops the test with a clear message;
        // replace() would otherwise throw on the position npos.
        ASSERT_NE(ini.find(c.from), std::string::npos);
        ini.replace(ini.find(c.from), c.from.size(), c.to);
        WriteBytes(folder.file("fwloader.INI"), ini);
        EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.box + kUntouched + kCorrectIni});
        EXPECT_EQ(dialogs.boxes.at(0).icon, BoxIcon::Error);
        // The message is evaluated only when the check fails, that is when the log has an entry,
        // so front() is not called on an empty log.
        EXPECT_TRUE(library.log.empty()) << "the actuator was reached: " << library.log.front();
    }
    // Runs that program nothing need no work files, and identify-only runs no chip section.
    std::string ini = kIni;
    ini.replace(ini.find("[PIC18FBOOT]"), 12, "[UNUSED]");
    // A low limit of 0 is refused above, when the run is to program; here it must go unnoticed.
    ini.replace(ini.find("pmrangelow=200"), 14, "pmrangelow=0");
    WriteBytes(folder.file("fwloader.INI"), ini);
    library = ScriptedBootloader();
    library.program = {{0x201, 0xEF}};
    EXPECT_EQ(run("idonly;device=e-torqmx33;usbid=3"), RunOutcome::Complete);
}

// Files whose records are well formed but whose contents do not fit the chip. They are refused
// before any link is opened, so the installed firmware stays in use.
TEST_F(RunTest, BrokenOrOutOfRangeFilesAreRefusedWithTheirReason) {
    struct Case {
        std::string content;
        std::string reason;
    };
    // Extended address 0x40 puts the fourth file's byte at 0x400000, beyond the chip's memories.
    // In the last file the first record gives 0x204 the value 4 and the second gives it 9; that
    // file has no GOTO either, but the conflict is reported first.
    const std::vector<Case> cases = {
        {ExtendedAddress(0) + "\n" + HexRecord(0x01F0, 0, Counting(16)) + "\n" + kEndRecord,
         "program-memory data from 0x0001F0 to 0x0001FF lies outside the writable program "
         "memory 0x000200 to 0x0002FF"},
        {HexRecord(0x0300, 0, Counting(16)) + "\n" + kEndRecord,
         "program-memory data from 0x000300 to 0x00030F lies outside the writable program "
         "memory 0x000200 to 0x0002FF"},
        {kEndRecord, "no program-memory data"},
        {ExtendedAddress(0x40) + "\n" + HexRecord(0, 0, {1}) + "\n" + kEndRecord,
         "line 2: data under the extended address 0x0040, which is no memory of the chip"},
        {HexRecord(0x0200, 0, Counting(16)) + "\n" + HexRecord(0x0204, 0, {9}) + "\n" + kEndRecord,
         "line 2: gives 0x000204 another value than an earlier record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        WriteBytes(folder.file("E-MX33_V2.71.hex"), c.content);
        EXPECT_EQ(run(kLauncherLine), RunOutcome::Failed);
        EXPECT_EQ(dialogs.texts(),
                  std::vector<std::string>{"Error loading file: E-MX33_V2.71.hex\r\n" + c.reason +
                                           kUntouched + kChooseFile});
        EXPECT_TRUE(library.log.empty());
    }
}

// Read-back joins up to three adjoining lines of 16 bytes into one request. The six lines from
// 0x200 to 0x25F make two reads of 48 bytes, and the gap behind them starts a new read at 0x2A0.
TEST_F(RunTest, VerificationReadsConsecutiveLinesInBlocksAndSkipsGaps) {
    std::string firmware =
        ExtendedAddress(0) + "\n" + HexRecord(0x200, 0, Concat(kResetGoto, Counting(12, 4))) + "\n";
    for (uint16_t address = 0x210; address < 0x260; address += 16) {
        firmware += HexRecord(address, 0, Counting(16, static_cast<uint8_t>(address))) + "\n";
    }
    // Four bytes in the middle of a line: the read still covers the whole line, 16 bytes from
    // 0x2A0, and the line counts as the seventh in the progress.
    firmware += HexRecord(0x02A8, 0, Counting(4)) + "\n" + kEndRecord;
    WriteBytes(folder.file("E-MX33_V2.71.hex"), firmware);
    EXPECT_EQ(run(kLauncherLine), RunOutcome::Complete);
    // The 0 at the end of the prefix leaves out the read of the chip id at 3FFFFE.
    EXPECT_EQ(library.calls("ReadPIC 1 0"),
              (std::vector<std::string>{"ReadPIC 1 000200 48", "ReadPIC 1 000230 48",
                                        "ReadPIC 1 0002A0 16"}));
    EXPECT_EQ(window.progressMaximum, 7);
    EXPECT_EQ(window.progressValue, 7);
}

// Files that cannot be read or parsed. The box shows the path as it was given: the bare name from
// the options, but the full path when it was chosen in the file dialog.
TEST_F(RunTest, BrokenHexFileEndsTheRunBeforeTheActuatorIsAsked) {
    struct Case {
        std::string name;
        std::string content;
        std::string line;
        std::string chosen;  // the file dialog's answer
        std::string shownPath;
        std::string reason;
    };
    const std::string dialogLine = "device=e-torqmx33;usbid=1;firmware=271";
    const std::vector<Case> cases = {
        {"bad record from the options", ":0000", kLauncherLine, "", "E-MX33_V2.71.hex",
         "line 1: not a whole record in hexadecimal digits"},
        {"no end record", ExtendedAddress(0) + "\n" + HexRecord(0x0200, 0, Counting(16)),
         kLauncherLine, "", "E-MX33_V2.71.hex", "no end-of-file record"},
        {"missing file", "", "device=e-torqmx33;usbid=1;prg=E-MX33_V9.99.hex", "",
         "E-MX33_V9.99.hex", "cannot be read (No such file or directory)"},
        {"chosen in the file dialog", ":0000", dialogLine, folder.file("E-MX33_V2.71.hex"),
         folder.file("E-MX33_V2.71.hex"), "line 1: not a whole record in hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = ScriptedBootloader();
        dialogs.boxes.clear();
        window.statuses.clear();
        // Set for each case, though the dialog is asked only where the option line has no prg.
        dialogs.chosenFiles = {c.chosen};
        WriteBytes(folder.file("E-MX33_V2.71.hex"), c.content);
        EXPECT_EQ(run(c.line), RunOutcome::Failed);
        ASSERT_EQ(dialogs.texts(),
                  std::vector<std::string>{"Error loading file: " + c.shownPath + "\r\n" +
                                           c.reason + kUntouched + kChooseFile});
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(library.log.empty()) << "the actuator was reached: " << library.log.front();
        // The loading status is the only one, which shows that the run ended before it turned to
        // the actuator.
        EXPECT_EQ(window.statuses, std::vector<std::string>{"Chargement du fichier en cours ..."});
    }
}

// The same broken content ends a programming run in the test above. With noprog the file is left
// alone even though prg names it.
TEST_F(RunTest, NoProgramRunDoesNotReadTheHexFile) {
    WriteBytes(folder.file("E-MX33_V2.71.hex"), ":0000");
    library.program = {{0x201, 0xEF}};
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;noprog;prg=E-MX33_V2.71.hex"), RunOutcome::Complete);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programming complete."});
}

// Closing the window does not break off a request that is under way: the second erase is still
// sent, the third is not, and the link is closed properly.
TEST_F(RunTest, ClosingTheWindowDuringEraseStopsAfterTheRequestInProgress) {
    struct CloseOnSecondErase : ScriptedBootloader {
        // Has to be set before the run, as the override writes through it.
        RecordingWindow* window = nullptr;
        int16_t SendGetPacket(int32_t h, uint8_t* b, int32_t n, int32_t l, int32_t r) override {
            // Command 3 with 40 as the low address byte is the erase of 0x240. The window closes
            // before the packet is passed on, so this erase is still logged and answered.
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
    // Two negations: there must be no WritePIC at all, neither program lines nor a run-mode byte.
    EXPECT_FALSE(!closing.calls("WritePIC").empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(closing.openLinks, 0);
    // From the erase on, closing the window asked first; the question goes when the run ends.
    ASSERT_EQ(window.closeQuestions.size(), 2u);
    EXPECT_EQ(window.closeQuestions[0],
              "Stop the update now?\r\nThe actuator stays without firmware until an update "
              "completes.");
    EXPECT_EQ(window.closeQuestions[1], "");
}

// The request has already gone out, so the actuator may be restarting. The run ends all the same
// without opening the bootloader link, and it shows no box, as the user chose to stop.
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

    // The dialog's one answer was used by the first run, so this time it counts as cancelled. The
    // run then stops quietly: no box and no request.
    library = ScriptedBootloader();
    dialogs.boxes.clear();
    EXPECT_EQ(run("device=e-torqmx33;usbid=1;firmware=271"), RunOutcome::Stopped);
    EXPECT_TRUE(library.log.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The request is repeated in rounds of open, send, close and a wait of 800 ms. With the fourth
// open failing there are three full rounds: three requests, three closes and 2400 ms, but four
// opens in the log.
TEST_F(RunTest, BootLoopRepeatsTheRequestUntilTheLinkFails) {
    library.failingOpens = {4};
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;boot"), RunOutcome::Failed);
    EXPECT_EQ(library.calls("SendRawData").size(), 3u);
    EXPECT_EQ(library.calls("OpenPIC"), std::vector<std::string>(4, "OpenPIC 9 250"));
    EXPECT_EQ(library.calls("ClosePIC").size(), 3u);
    EXPECT_EQ(clock.sleptMs, 3 * 800);
    // The requests' answers are not read: the box says what the actuator does if it obeyed.
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Cannot connect. Please check the USB cable\r\nThe bootload "
                                       "request has been sent: if the actuator obeyed it, it waits "
                                       "in its bootloader; run the update to program it."});
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);

    // With the very first open failing nothing has been sent, so the box must say that the
    // actuator was left alone instead of hinting at its bootloader.
    library = ScriptedBootloader();
    library.failingOpens = {1};
    dialogs.boxes.clear();
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;boot"), RunOutcome::Failed);
    EXPECT_FALSE(logged("SendRawData"));
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Cannot connect. Please check the USB cable" + kUntouched +
                                       "\r\nStart the update again once the actuator is "
                                       "connected."});
}

// Neither mode has an end of its own; closing the window is the regular way out and so gives
// Stopped without a box.
TEST_F(RunTest, BootLoopAndMonitorEndWhenTheWindowCloses) {
    window.closeAfterEvents = 100;
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;boot"), RunOutcome::Stopped);
    EXPECT_GE(library.calls("SendRawData").size(), 2u);
    EXPECT_FALSE(logged("ReadPIC"));

    library = ScriptedBootloader();
    // The window stays closed once it has been closed, so the second run needs a new one.
    window = RecordingWindow();
    window.closeAfterEvents = 5;
    EXPECT_EQ(run("device=e-torqmx33;usbid=9;spy"), RunOutcome::Stopped);
    EXPECT_EQ(library.log.front(), "OpenPIC 9 250");
    // One read for each pass of the loop, five passes before the window closes. The monitor
    // listens only: it opens the link and sends no request.
    EXPECT_EQ(library.calls("ReadRawData").size(), 5u);
    EXPECT_EQ(library.calls("ReadRawData").front(), "ReadRawData 255");
    EXPECT_FALSE(logged("SendRawData"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Reads that bring nothing return at once, so without a pause the loop would run at full speed on
// a dropped link. After data there must be no pause, or what follows would be picked up late.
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
        // The clock adds up over runs, so it starts again for each case.
        clock = FakeClock();
        EXPECT_EQ(run("device=e-torqmx33;usbid=9;spy"), RunOutcome::Stopped);
        // Signed like the limits computed from it. With 50 reads the slept time has to lie between
        // 49 * 20 = 980 and 1000 ms.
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

// Every text that the options, the library and the runs show, on every way they end, is in the
// shipped config.xml in both languages: looking them all up adds nothing to the file.
TEST_F(RunTest, EveryTextShownIsInTheShippedConfigInBothLanguages) {
    // Works on a copy, since looking up an unknown text writes it to the file.
    std::filesystem::copy_file(ETORQ_SHIPPED_CONFIG, folder.file("config.xml"));
    const std::string shipped = ReadBytes(folder.file("config.xml"));
    // Gives the chip a whole image with its end marker, so that the text about being sent back is
    // looked up as well.
    const auto complete = [&] {
        library.program = {{0x200, 0x00}, {0x201, 0xEF}, {0x202, 0x02}, {0x203, 0xF0}};
        for (uint32_t a = 0x2F0; a <= 0x2FF; ++a) {
            library.program[a] = 0x55;
        }
    };
    struct Case {
        std::string name;
        std::string line;
        std::function<void()> setUp;
    };
    const std::string dialogLine = "device=e-torqmx33;usbid=1;firmware=271";
    const std::vector<Case> cases = {
        {"complete", kLauncherLine, [] {}},
        {"file dialog cancelled", dialogLine, [&] { dialogs.chosenFiles = {""}; }},
        {"refused", kLauncherLine, [&] { library.reply = {0, 2, 23, 1, 7, 2, 5, 0}; }},
        {"no link for the request", kLauncherLine, [&] { library.failingOpens = {1}; }},
        {"no link for the bootloader", kLauncherLine,
         [&] {
             library.failingOpens = {2, 3};
         }},
        {"no chip id, sent back", kLauncherLine,
         [&] {
             // The image is put into the library that the loop has just reset; without it the run
             // would show the other ending.
             complete();
             library.failChipId = true;
         }},
        {"unknown chip", kLauncherLine, [&] { library.chipId = 0x1234; }},
        {"another chip", kLauncherLine, [&] { library.chipId = 672 * 32; }},
        {"configuration writes fail", kLauncherLine, [&] { library.failConfigWrites = 4; }},
        {"erase fails", kLauncherLine, [&] { library.failErases = 1; }},
        {"write fails", kLauncherLine, [&] { library.failProgramWrites = 1; }},
        {"verification differs", kLauncherLine, [&] { library.ignoredWritesFrom = 0x213; }},
        {"verification read fails", kLauncherLine, [&] { library.failProgramReads = 1; }},
        {"reset vector unread", kLauncherLine,
         [&] {
             library.failReads = {{0x201, 4}};
         }},
        {"run-mode byte lost", kLauncherLine, [&] { library.failEepromWrites = {0xFF}; }},
        {"its copy lost", kLauncherLine, [&] { library.failEepromWrites = {0x7FFF}; }},
        {"identify only", "idonly;usbid=4",
         [&] {
             library.program = {{0x201, 0xEF}};
         }},
        {"identify only, empty flash", "idonly;usbid=4", [&] { library.chipId = 0x1234; }},
        {"boot loop", "device=e-torqmx33;usbid=9;boot", [&] { library.failingOpens = {3}; }},
        {"monitor without a link", "device=e-torqmx33;usbid=9;spy",
         [&] { library.failingOpens = {1}; }},
        {"broken parameter file", kLauncherLine,
         [&] {
             std::string ini = kIni;
             ini.replace(ini.find("pmrangelow=200"), 14, "pmrangelow=zz");
             WriteBytes(folder.file("fwloader.INI"), ini);
         }},
        {"broken HEX file", kLauncherLine,
         [&] { WriteBytes(folder.file("E-MX33_V2.71.hex"), ":0000"); }},
        {"work file not writable", kLauncherLine,
         [&] { std::filesystem::create_directory(folder.file("pm.txt")); }},
    };
    const std::vector<std::string> optionLines = {
        "",
        "device=e-torqmx33",
        "usbid=2",
        "usbid=2;device=e-foo",
        "usbid=2;device=e-badlen",
        "usbid=x;firmware=x;prodcode=x;prodcode=1:x;device=e-torqmx33;usbid=1",
    };
    for (const std::string language : {"English", "Fran\u00e7ais"}) {
        SCOPED_TRACE(language);
        LoaderTexts texts(folder.path().string(), "LANGUE=" + language);
        // An ASSERT, because with another language in effect the lookups below would say nothing
        // about this one.
        ASSERT_EQ(texts.language(), language);
        const Translate words = texts.translate();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            library = ScriptedBootloader();
            window = RecordingWindow();
            dialogs.boxes.clear();
            c.setUp();
            // The outcomes are checked in the tests above; here the runs serve to look up their
            // texts.
            run(c.line, words);
            // Guards against a case that shows nothing at all and would therefore pass without
            // testing a text.
            EXPECT_FALSE(dialogs.boxes.empty() && window.statuses.empty());
            // Puts back what a case may have spoiled, for the next case and for the second
            // language.
            WriteBytes(folder.file("fwloader.INI"), kIni);
            WriteBytes(folder.file("E-MX33_V2.71.hex"), FirmwareText());
            std::filesystem::remove_all(folder.file("pm.txt"));
        }
        for (const std::string& line : optionLines) {
            // These lines are incomplete or wrong in different ways; the results are dropped, as
            // only the messages count.
            ReadOptions(line, place, dialogs, words);
        }
        // With the parameter file moved away, the text for a missing one is looked up; it is moved
        // back at once for the second language.
        std::filesystem::rename(folder.file("fwloader.INI"), folder.file("away.INI"));
        EXPECT_FALSE(ReadOptions(kLauncherLine, place, dialogs, words));
        std::filesystem::rename(folder.file("away.INI"), folder.file("fwloader.INI"));
        ::setenv("PICBOOT_M_LIBRARY", folder.file("none.so").c_str(), 1);
        // The variable points to a file that does not exist, so loading fails and its message is
        // looked up. It is unset afterwards so that later tests in the process do not see it.
        EXPECT_FALSE(PicbootLibrary(dialogs, "fwloader", words).available());
        ::unsetenv("PICBOOT_M_LIBRARY");
        ConsoleDialogs console(std::cout, words);
        console.chooseOpenFile(words("Open HEX File"), "", "");
        words("Programmation");
        const std::string now = ReadBytes(folder.file("config.xml"));
        // Compared inside EXPECT_TRUE so that a failure prints the added keys and not two whole
        // files.
        EXPECT_TRUE(now == shipped) << "texts not in the file: " << AddedKeys(now, shipped);
    }
}

// The option line still says LANGUE=English; the words handed to run() decide. Statuses, boxes and
// the question asked on closing must all come out in French.
TEST_F(RunTest, TheRunSpeaksFrenchWhenAskedTo) {
    std::filesystem::copy_file(ETORQ_SHIPPED_CONFIG, folder.file("config.xml"));
    LoaderTexts texts(folder.path().string(), "LANGUE=Fran\u00e7ais");
    EXPECT_EQ(run(kLauncherLine, texts.translate()), RunOutcome::Complete);
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{
                  "Chargement du fichier en cours ...", "D\u00e9marrage du boot loader ...",
                  "Attente de la connexion ...", "Programmation des bits CONFIG ...",
                  "Effacement de la FLASH ...", "Programmation ...", "V\u00e9rification ...",
                  "Sortie du boot loader"}));
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Programmation termin\u00e9e."});
    EXPECT_EQ(window.closeQuestions.at(0),
              "Arr\u00eater la mise \u00e0 jour maintenant ?\r\nL'actionneur reste sans firmware "
              "jusqu'\u00e0 ce qu'une mise \u00e0 jour aboutisse.");

    // A failure after the erase: what happened, then what the actuator does and what to do.
    library = ScriptedBootloader();
    dialogs.boxes.clear();
    // One failed erase ends the run, so the box joins two translated parts: the failure itself and
    // the advice to run the update again.
    library.failErases = 1;
    EXPECT_EQ(run(kLauncherLine, texts.translate()), RunOutcome::Failed);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Erreur effacement\r\nL'actionneur attend dans son "
                                       "bootloader : relancez la mise \u00e0 jour."});
}
