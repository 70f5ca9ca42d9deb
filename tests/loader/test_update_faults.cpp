// The faults of a firmware update, each against an mx33sim of the test's own with fwloader
// --console started from the launcher's command line: the exit status, the last line printed
// and what the actuator holds afterwards (program memory, run-mode byte, whether its
// application answers).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "UpdateFixture.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int32_t kUid = sim::kCurrentMx33Id;
const std::vector<int> kOld = {2, 23, 70};
const std::vector<int> kUpdated = {2, 23, 71};
const std::string kWaits = " | The actuator waits in its bootloader: run the update again.";
// Refused before the bootload request: the actuator was left alone.
const std::string kUntouched =
    " | Nothing was sent to the actuator: it still runs its firmware (or, after an interrupted "
    "update, still waits in its bootloader).";
const std::string kChooseFile =
    " | Choose a sound firmware file for this actuator, then start the update again.";
const std::string kCorrectIni = " | Correct the parameter file, then start the update again.";

class UpdateFault : public FirmwareUpdate {
  protected:
    // The actuator still runs its old firmware, untouched.
    void expectUntouched(const sim::StoredDevice& before, int32_t uid = kUid) {
        const sim::StoredDevice after = dump(uid);
        EXPECT_EQ(after.chip.flash, before.chip.flash);
        EXPECT_EQ(after.chip.config, before.chip.config);
        EXPECT_EQ(after.chip.eeprom[0xFF], 0x00);
        EXPECT_EQ(identity(uid),
                  (std::vector<int>{before.identity.major, before.identity.productCode,
                                    before.identity.minor}));
    }
    // The actuator waits in its bootloader: run-mode byte "stay", no answer to its identity.
    void expectInBootloader() {
        EXPECT_EQ(dump(kUid).chip.eeprom[0xFF], 0xFF);
        EXPECT_TRUE(identity(kUid).empty());
    }
    // A file of the test's own, in a folder of its own so that the launcher takes its name.
    std::string ownFile(const std::string& folderName, const std::string& text) {
        std::filesystem::create_directories(firmwareFolder() + "/" + folderName);
        const std::string path = firmwareFolder() + "/" + folderName + "/E-MX33_V2.71.hex";
        WriteBytes(path, text);
        return path;
    }
};

}  // namespace

TEST_F(UpdateFault, ResetVectorThatCannotBeReadFailsTheRun) {
    struct Case {
        std::string fault;
        int count;
        int status;
        std::string last;
    };
    const std::vector<Case> cases = {
        {"drop-read", 1, 0, "box: fwloader [information] Programming complete."},  // retried
        {"drop-read", 4, 1,
         "box: fwloader [error] The reset vector could not be read (code -2)." + kWaits},
        {"short-read", 4, 1,
         "box: fwloader [error] The reset vector could not be read (code -1)." + kWaits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + " " + std::to_string(c.count));
        ctl({c.fault, std::to_string(kUid), "0x201", std::to_string(c.count)});
        const ProgramRun run = update(kUid);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(LastLine(run.out), c.last);
        const sim::StoredDevice device = dump(kUid);
        expectImageProgrammed(device, firmware(), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
            EXPECT_EQ(identity(kUid), kUpdated);
        } else {
            EXPECT_EQ(run.out.find("Programming complete."), std::string::npos);
            expectInBootloader();
        }
    }
    // The next run finds the actuator in its bootloader and finishes the update.
    const ProgramRun again = update(kUid);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(identity(kUid), kUpdated);
}

TEST_F(UpdateFault, ProgramMemoryThatDiffersFromTheFileFailsTheRun) {
    ASSERT_EQ(update(kUid).status, 0);  // 2.71 in program memory
    const std::string next = firmware("2.72");
    for (const std::string eraseBlock : {"128", "255"}) {
        SCOPED_TRACE("eraseblock " + eraseBlock);
        changeIni("eraseblock=64\nreadblock=1\nwritebl",
                  "eraseblock=" + eraseBlock + "\nreadblock=1\nwritebl");
        const ProgramRun run = update(kUid, next);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("status: Verifying ...\n"), std::string::npos);
        const std::string last = LastLine(run.out);
        EXPECT_EQ(last.rfind("box: fwloader [error] Verification failed: program memory at 0x", 0),
                  0u)
            << last;
        EXPECT_NE(last.find(kWaits), std::string::npos) << last;
        expectInBootloader();
        // Left unerased, the old bytes were ANDed with the new ones.
        const auto wanted = ProgramImage(next);
        const sim::StoredDevice device = dump(kUid);
        size_t differing = 0;
        for (const auto& [address, value] : wanted) {
            differing += sim::FlashByte(device.chip, address) != value ? 1 : 0;
        }
        EXPECT_GT(differing, 100u);
    }
    restoreIni();
    const ProgramRun good = update(kUid, next);
    EXPECT_EQ(good.status, 0) << good.out;
    expectImageProgrammed(dump(kUid), next);
    EXPECT_EQ(identity(kUid), (std::vector<int>{2, 23, 72}));
}

TEST_F(UpdateFault, OptionSeparatorInTheLanguageDoesNotReachTheLoader) {
    const ProgramRun run = loader(launch(kUid, firmware(), "Deutsch;noprog"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(LastLine(run.out), "box: fwloader [information] Programming complete.");
    expectImageProgrammed(dump(kUid));
    EXPECT_EQ(identity(kUid), kUpdated);
}

TEST_F(UpdateFault, FilesTheChipCannotTakeAreRefusedBeforeTheActuatorIsAsked) {
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {firmwareFolder() + "/below-application/E-MX33_V2.71.hex",
         "program-memory data from 0x000100 to 0x000BFF lies outside the writable program "
         "memory 0x000200 to 0x01FFFF"},
        {ownFile("above-range", ExtendedAddress(0) + "\n" +
                                    HexRecord(0x0200, 0, {0x00, 0xEF, 0x02, 0xF0}) + "\n" +
                                    ExtendedAddress(2) + "\n" + HexRecord(0, 0, Counting(16)) +
                                    "\n" + kEndRecord + "\n"),
         "program-memory data from 0x000200 to 0x02000F lies outside the writable program "
         "memory 0x000200 to 0x01FFFF"},
        {ownFile("unknown-area", HexRecord(0x0200, 0, Counting(16)) + "\n" + ExtendedAddress(0x40) +
                                     "\n" + HexRecord(0, 0, {1}) + "\n" + kEndRecord + "\n"),
         "line 3: data under the extended address 0x0040, which is no memory of the chip"},
        {firmwareFolder() + "/no-program/E-MX33_V2.71.hex", "no program-memory data"},
        {firmwareFolder() + "/overlap/E-MX33_V2.71.hex",
         "line 131: gives 0x000408 another value than an earlier record"},
    };
    const sim::StoredDevice before = dump(kUid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramRun run = update(kUid, c.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), "box: fwloader [error] Error loading file: " + c.path + " | " +
                                         c.reason + kUntouched + kChooseFile);
        EXPECT_EQ(run.out.find("Starting boot loader"), std::string::npos) << run.out;
        expectUntouched(before);
    }
}

TEST_F(UpdateFault, BadParameterFilesAreFoundBeforeTheActuatorIsAsked) {
    struct Case {
        std::string from, to, box;
    };
    const std::string chip = "Chip PIC18F67K22: ";
    const std::vector<Case> cases = {
        {"[PIC18FBOOT]", "[UNUSED]", "PIC18FBOOT: progmem missing in fwloader.INI"},
        {"progmem=progmem.txt", "progmem=", "PIC18FBOOT: progmem missing in fwloader.INI"},
        {"config=config.txt", "config=progmem.txt",
         "PIC18FBOOT: the four work files need four names in fwloader.INI (progmem.txt twice)"},
        {"[DEVICELIST]", "[UNUSED]",
         "Device E-TORQMX33: no chip of its target PIC18F67K22 is listed in DEVICELIST of "
         "fwloader.INI"},
        {"651=PIC18F67K22", "651=PIC18F67K23",
         "Device E-TORQMX33: no chip of its target PIC18F67K22 is listed in DEVICELIST of "
         "fwloader.INI"},
        {"[PIC18F67K22]", "[UNUSED]", chip + "pmrangelow missing or invalid in fwloader.INI"},
        {"pmrangelow=000200\npmrangehigh=01FFFF", "pmrangelow=000000\npmrangehigh=01FFFF",
         chip + "pmrangelow 000000 lies in the bootloader, below 000200 in fwloader.INI"},
        {"pmrangelow=000200\npmrangehigh=01FFFF", "pmrangelow=01FFFF\npmrangehigh=000200",
         chip + "pmrangehigh 000200 lies below pmrangelow 01FFFF in fwloader.INI"},
        {"pmrangelow=000200\npmrangehigh=01FFFF", "pmrangelow=0x200\npmrangehigh=01FFFF",
         chip + "pmrangelow missing or invalid in fwloader.INI"},
        {"pmrangehigh=01FFFF",
         "pmrangehigh=", chip + "pmrangehigh missing or invalid in fwloader.INI"},
        {"pmrangehigh=01FFFF", "pmrangehigh=FFFFFF",
         chip + "pmrangehigh missing or invalid in fwloader.INI"},
        {"bytesperaddr=1\nmaxpacketsize=64\neraseblock=64\nreadblock=1\nwriteblock=64\n\n["
         "PIC18F46K22]",
         "bytesperaddr=0\nmaxpacketsize=64\neraseblock=64\nreadblock=1\nwriteblock=64\n\n["
         "PIC18F46K22]",
         chip + "bytesperaddr missing or invalid in fwloader.INI"},
        {"eraseblock=64\nreadblock=1\nwriteblock=64\n\n[PIC18F46K22]",
         "eraseblock=0\nreadblock=1\nwriteblock=64\n\n[PIC18F46K22]",
         chip + "eraseblock missing or invalid in fwloader.INI"},
        {"eraseblock=64\nreadblock=1\nwriteblock=64\n\n[PIC18F46K22]",
         "eraseblock=64\nreadblock=1\nwriteblock=sixty\n\n[PIC18F46K22]",
         chip + "writeblock missing or invalid in fwloader.INI"},
        {"eraseblock=64\nreadblock=1\nwriteblock=64\n\n[PIC18F46K22]",
         "eraseblock=64\nreadblock=1\nwriteblock=1000\n\n[PIC18F46K22]",
         chip + "writeblock missing or invalid in fwloader.INI"},
    };
    const sim::StoredDevice before = dump(kUid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box + " (" + c.to + ")");
        changeIni(c.from, c.to);
        const ProgramRun run = update(kUid);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), "box: fwloader [error] " + c.box + kUntouched + kCorrectIni);
        EXPECT_EQ(run.out.find("Starting boot loader"), std::string::npos) << run.out;
        expectUntouched(before);
    }
}

TEST_F(UpdateFault, WrongDeviceGoesBackToItsApplication) {
    // The other product of the bench, updated as an MX33: its chip is not the MX33's.
    const int32_t uid = sim::kOtherProductId;
    const sim::StoredDevice before = dump(uid);
    const ProgramRun run = update(uid);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.out),
              "box: fwloader [none] PIC18F67K22:PIC18F46K22 not defined for this hardware | "
              "Nothing was written: the actuator has been sent back to its application. | Check "
              "that the firmware file is the one for this actuator, then start the update again.");
    expectUntouched(before, uid);
    EXPECT_EQ(identity(uid), (std::vector<int>{1, 19, 5}));
}

TEST_F(UpdateFault, OnlyRegularFilesOfABoundedSizeAreRead) {
    const std::string pipe = firmwareFolder() + "/pipe/E-MX33_V2.71.hex";
    std::filesystem::create_directories(firmwareFolder() + "/pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(firmwareFolder() + "/zero");
    const std::string zero = firmwareFolder() + "/zero/E-MX33_V2.71.hex";
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string big = ownFile("big", "");
    std::filesystem::resize_file(big, size_t{20} << 20);
    const std::string unbroken = ownFile("unbroken", std::string(1 << 20, ':'));
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {pipe, "not a regular file"},
        {zero, "not a regular file"},
        {big, "larger than 16 MiB"},
        {unbroken, "line 1: longer than 521 characters"},
    };
    const sim::StoredDevice before = dump(kUid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = update(kUid, c.path);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), "box: fwloader [error] Error loading file: " + c.path + " | " +
                                         c.reason + kUntouched + kChooseFile);
        EXPECT_LT(took, std::chrono::seconds(5));
        expectUntouched(before);
    }
}

TEST_F(UpdateFault, HostileImagesWorkFilesAndLostLastWritesNeverEndAsComplete) {
    enum class After { Untouched, WaitsInBootloader, RunsTheUpdate };
    struct Case {
        std::string name;
        std::function<std::string()> setUp;  // the HEX file the run takes
        std::string last;
        After after;
    };
    const std::string gotoLine =
        ExtendedAddress(0) + "\n" + HexRecord(0x0200, 0, kResetGoto) + "\n";
    const std::string application = HexRecord(0x0400, 0, Counting(16)) + "\n";
    const std::string refused = "box: fwloader [error] Error loading file: ";
    const std::string marker = "The end marker could not be written (code -2)." + kWaits;
    // Where the bootloader reads it, the byte's loss keeps the actuator in its bootloader; the
    // loss of the copy for the older bootloaders does not.
    const std::string runMode = "The run-mode byte could not be written (code -2)." + kWaits;
    const std::string oldRunMode =
        "The run-mode byte could not be written at 0x7FFF (code -2). | The actuator starts its new "
        "firmware if its bootloader reads the run-mode byte at 0xFF; if it does not answer, run "
        "the update again.";
    const std::string kWorkFiles =
        " | Correct what keeps the work files from being written, then start the update again.";
    const std::string device = folder.file("full");
    const bool hasDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    std::vector<Case> cases = {
        {"the end marker's write lost",
         [&] {
             ctl({"drop-write", std::to_string(kUid), "0x1FFF0", "1"});
             return firmware();
         },
         "box: fwloader [error] " + marker, After::WaitsInBootloader},
        {"the run-mode byte's write lost",
         [&] {
             ctl({"drop-write", std::to_string(kUid), "0xFF", "1"});
             return firmware();
         },
         "box: fwloader [error] " + runMode, After::WaitsInBootloader},
        {"the old run-mode byte's write lost",
         [&] {
             ctl({"drop-write", std::to_string(kUid), "0x7FFF", "1"});
             return firmware();
         },
         "box: fwloader [error] " + oldRunMode, After::RunsTheUpdate},
        {"no GOTO at the reset vector",
         [&] {
             return ownFile("no-goto", ExtendedAddress(0) + "\n" +
                                           HexRecord(0x0200, 0, {0x00, 0x12, 0x02, 0xF0}) + "\n" +
                                           application + kEndRecord + "\n");
         },
         "no GOTO at the reset vector 0x000200 (its high byte is 12): the application would not "
         "start",
         After::Untouched},
        {"no record at the reset vector",
         [&] { return ownFile("no-vector", ExtendedAddress(0) + "\n" + application + kEndRecord); },
         "no GOTO at the reset vector 0x000200 (no data there): the application would not start",
         After::Untouched},
        {"data EEPROM beyond the chip's",
         [&] {
             return ownFile("eeprom", gotoLine + application + ExtendedAddress(0xF0) + "\n" +
                                          HexRecord(0x0500, 0, Counting(8)) + "\n" + kEndRecord);
         },
         "data EEPROM data from 0x000500 to 0x000507 lies outside the chip's data EEPROM "
         "0x000000 to 0x0003FF",
         After::Untouched},
        {"data in the end marker's line",
         [&] {
             return ownFile("marker-line", gotoLine + application + ExtendedAddress(1) + "\n" +
                                               HexRecord(0xFFF8, 0, Counting(8)) + "\n" +
                                               kEndRecord);
         },
         "program-memory data up to 0x01FFFF reaches the line 0x01FFF0 to 0x01FFFF, where the end "
         "marker is written",
         After::Untouched},
        {"a work file in a missing folder",
         [&] {
             changeIni("progmem=progmem.txt", "progmem=nowhere/progmem.txt");
             return firmware();
         },
         "box: fwloader [error] The work files cannot be written: cannot create a file beside " +
             folder.file("nowhere/progmem.txt") + ": No such file or directory" + kUntouched +
             kWorkFiles,
         After::Untouched},
    };
    if (hasDevice) {
        cases.push_back({"a work file on a device that is always full",
                         [&] {
                             std::filesystem::create_symlink(device, folder.file("progmem.txt"));
                             return firmware();
                         },
                         "box: fwloader [error] The work files cannot be written: " + device +
                             " is a device, not a regular file" + kUntouched + kWorkFiles,
                         After::Untouched});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::StoredDevice before = dump(kUid);
        const std::string file = c.setUp();
        const ProgramRun run = update(kUid, file);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.out.find("Programming complete."), std::string::npos) << run.out;
        const std::string last = LastLine(run.out);
        if (c.after == After::Untouched) {
            // Refused while the actuator still ran its firmware: it was not even asked.
            EXPECT_EQ(last, c.last.rfind("box:", 0) == 0
                                ? c.last
                                : refused + file + " | " + c.last + kUntouched + kChooseFile);
            EXPECT_EQ(run.out.find("Starting boot loader"), std::string::npos) << run.out;
            expectUntouched(before);
        } else {
            EXPECT_EQ(last, c.last);
            const sim::StoredDevice device = dump(kUid);
            expectImageProgrammed(device, firmware(), c.name != "the end marker's write lost");
            if (c.after == After::WaitsInBootloader) {
                expectInBootloader();
            } else {
                EXPECT_EQ(device.chip.eeprom[0xFF], 0x00);
                EXPECT_EQ(identity(kUid), kUpdated);
            }
            // Run again, the update completes.
            const ProgramRun again = update(kUid);
            EXPECT_EQ(again.status, 0) << again.out;
            EXPECT_EQ(identity(kUid), kUpdated);
        }
        restoreIni();
        std::filesystem::remove(folder.file("progmem.txt"));
    }
    EXPECT_TRUE(!hasDevice || std::filesystem::is_character_file(device));
}

// fwloader --console, started as the configuration program starts it, in English and in French:
// every line it prints is in the language of the LANGUE option, and every failure says what the
// actuator is left doing, which the simulator confirms, and what to do next.
TEST_F(UpdateFault, FailuresSayInTheUsersLanguageWhatTheActuatorDoesAndWhatToDo) {
    struct Language {
        std::string name;
        std::vector<std::string> statuses;  // of a run that fails after the verification
        std::string badFile;                // refused before the bootload request
        std::string wrongDevice;            // sent back to its application
        std::string unreadVector;           // left in its bootloader
        std::string complete;
    };
    const std::string bad = firmwareFolder() + "/bad-checksum/E-MX33_V2.71.hex";
    const std::vector<Language> languages = {
        {"English",
         {"Loading the file ...", "Starting boot loader ...", "Waiting on connection ...",
          "Programming CONFIG bits ...", "Erasing FLASH ...", "Programming ...", "Verifying ..."},
         "box: fwloader [error] Error loading file: " + bad +
             " | line 4: checksum error | Nothing was sent to the actuator: it still runs its "
             "firmware (or, after an interrupted update, still waits in its bootloader). | Choose "
             "a sound firmware file for this actuator, then start the update again.",
         "box: fwloader [none] PIC18F67K22:PIC18F46K22 not defined for this hardware | Nothing "
         "was written: the actuator has been sent back to its application. | Check that the "
         "firmware file is the one for this actuator, then start the update again.",
         "box: fwloader [error] The reset vector could not be read (code -2). | The actuator "
         "waits in its bootloader: run the update again.",
         "box: fwloader [information] Programming complete."},
        {"Fran\u00e7ais",
         {"Chargement du fichier en cours ...", "D\u00e9marrage du boot loader ...",
          "Attente de la connexion ...", "Programmation des bits CONFIG ...",
          "Effacement de la FLASH ...", "Programmation ...", "V\u00e9rification ..."},
         "box: fwloader [error] Erreur de chargement du fichier : " + bad +
             " | ligne 4 : erreur de somme de contr\u00f4le | Rien n'a \u00e9t\u00e9 envoy\u00e9 "
             "\u00e0 l'actionneur : il ex\u00e9cute toujours son firmware (ou, apr\u00e8s une mise "
             "\u00e0 jour interrompue, attend toujours dans son bootloader). | Choisissez un "
             "fichier firmware correct pour cet actionneur, puis relancez la mise \u00e0 jour.",
         "box: fwloader [none] PIC18F67K22:PIC18F46K22 non d\u00e9fini pour ce mat\u00e9riel | "
         "Rien n'a \u00e9t\u00e9 \u00e9crit : l'actionneur a \u00e9t\u00e9 renvoy\u00e9 \u00e0 "
         "son application. | V\u00e9rifiez que le fichier firmware est celui de cet actionneur, "
         "puis relancez la mise \u00e0 jour.",
         "box: fwloader [error] Le vecteur de reset n'a pas pu \u00eatre lu (code -2). | "
         "L'actionneur attend dans son bootloader : relancez la mise \u00e0 jour.",
         "box: fwloader [information] Programmation termin\u00e9e."},
    };
    const std::string shipped = ReadBytes(folder.file("config.xml"));
    const auto statuses = [](const std::string& out) {
        std::vector<std::string> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("status: ", 0) == 0) {
                found.push_back(line.substr(8));
            }
        }
        return found;
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        const sim::StoredDevice before = dump(kUid);
        ProgramRun run = loader(launch(kUid, bad, language.name));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), language.badFile);
        EXPECT_EQ(statuses(run.out), std::vector<std::string>{language.statuses[0]});
        expectUntouched(before);

        const sim::StoredDevice other = dump(sim::kOtherProductId);
        run = loader(launch(sim::kOtherProductId, firmware(), language.name));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), language.wrongDevice);
        expectUntouched(other, sim::kOtherProductId);

        ctl({"drop-read", std::to_string(kUid), "0x201", "4"});
        run = loader(launch(kUid, firmware(), language.name));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.out), language.unreadVector);
        EXPECT_EQ(statuses(run.out), language.statuses);
        expectInBootloader();

        run = loader(
            launch(kUid, firmware(language.name == "English" ? "2.72" : "2.71"), language.name));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(LastLine(run.out), language.complete);
        EXPECT_EQ(run.err, "");
    }
    // Every text was found in config.xml: nothing was added to it.
    EXPECT_TRUE(ReadBytes(folder.file("config.xml")) == shipped);
}
