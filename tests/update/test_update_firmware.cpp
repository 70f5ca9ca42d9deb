/*
 * Checks how a firmware update is launched, from the first question to the end of the loader's
 * process. A launch asks for confirmation, lets the user pick a file, checks its name and version,
 * asks again with that version, then starts the loader; a refusal or a No ends it there. Most
 * tests drive this through Launch, with scripted dialogs and a starter that only records: they set
 * answers and folders first, call run, then read the boxes and starts. The last tests start real
 * processes and use waitpid to tell whether a child is left, so each must leave none behind for
 * the next.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/ConfigStore.h"
#include "store/FileFolders.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"
#include "update/UpdateFirmware.h"

using namespace mx;
using mx::test::FakeDialogs;
using mx::test::ReadBytes;
using mx::test::TempFolder;
using mx::test::WriteBytes;

namespace {

struct Start {
    std::string program;
    std::vector<std::string> arguments;
};

// Starts nothing. Watched starts go through start as well, so a test finds both kinds in starts
// and need not know which one the launcher used.
class RecordingStarter : public ProcessStarter {
  public:
    void start(const std::string& program, const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments});
    }
    std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::function<void(int)> whenEnded) override {
        start(program, arguments);
        // Kept without being called: to the launcher, the loader is still running.
        ended.push_back(std::move(whenEnded));
        return std::make_unique<ProcessWatch>();
    }
    std::vector<Start> starts;
    std::vector<std::function<void(int)>> ended;
};

// Puts the arguments back into one command line. Empty parts keep their blanks, so {"a", "", "b"}
// gives "a" and "b" with two blanks between them, and a line split at its blanks comes back
// unchanged.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : " ") + parts[i];
    }
    return text;
}

// The message is its own translation key; the launcher adds " : ", a line break and the path after
// it.
const std::string kTooOld =
    "This version number is lower than version Number 2.70, you need E-MX33_V2.70.hex or higher";

// Also keeps the folder each file dialog starts in.
class FolderDialogs : public FakeDialogs {
  public:
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override {
        // Noted before the base class answers, so a dialog the user cancels counts too.
        fileFolders.push_back(folder);
        return FakeDialogs::chooseOpenFile(title, filter, folder);
    }
    std::vector<std::string> fileFolders;
};

// The launcher with a loader file in the program's folder, the user answering Yes and picking
// `path`, and messages shown as their keys.
struct Launch {
    TempFolder programFolder;
    FolderDialogs dialogs;
    RecordingStarter starter;
    Translate translate = [](const std::string& key) { return key; };
    // Null unless a test sets it: the launcher then has no folder kept from an earlier pick.
    FileFolders* folders = nullptr;
    // Made by the first run and not by the constructor, so that a test can still change translate
    // and folders after creating a Launch. Changes made after that first run are not handed to the
    // launcher.
    std::unique_ptr<FirmwareLauncher> launcher;

    // The file only has to exist, since the recording starter does not run it.
    Launch() { WriteBytes(programFolder.file("fwloader"), "#!/bin/sh\n"); }
    bool run(const std::string& path, const std::string& language = "English",
             UpdateTarget target = {1234, "", "", false}) {
        if (!launcher) {
            launcher = std::make_unique<FirmwareLauncher>(
                dialogs, translate, programFolder.path().string(), starter, folders);
        }
        // An empty path stands for a cancelled file dialog. The path is queued on each run,
        // whether or not the launch gets as far as the dialog.
        dialogs.chosenFiles.push_back(path);
        return launcher->UpdateFirmware(language, target);
    }
};

}  // namespace

TEST(UpdateFirmware, TheNameAndVersionRulesDecideWhatStarts) {
    struct Case {
        std::string path;
        std::string refusal;  // the text of the warning box; empty when the loader starts
        std::string digits;   // what the loader gets as firmware
    };
    const auto badName = [](const std::string& path) {
        return "Invalid File Name (E-MX33_VX.XX.hex) : \r\n" + path;
    };
    const auto badVersion = [](const std::string& digits) {
        return "Invalid Version Number : " + digits;
    };
    const auto tooOld = [](const std::string& path) { return kTooOld + " : \r\n" + path; };
    // The version text runs from after the first "_V" of the path to four characters before its
    // end, with the dots taken out. "/fw/E-MX33_V2.70.hex" gives "2.70", then "270". What is left
    // must be digits only and at least 270 as a number, so "2.8" becomes 28 and is too low, while
    // "10.00" becomes 1000 and passes.
    const std::vector<Case> cases = {
        {"/fw/E-MX33_V2.70.hex", "", "270"},
        {"/fw/E-MX33_V3.00.hex", "", "300"},
        {"/fw/E-MX33_V10.00.hex", "", "1000"},
        {"/fw/E-MX33_V2.70.HEX", "", "270"},  // only the extension's length counts
        {"/fw/E-MX33_V2.69.hex", tooOld("/fw/E-MX33_V2.69.hex"), ""},
        {"/fw/E-MX33_V2.8.hex", tooOld("/fw/E-MX33_V2.8.hex"), ""},  // digits 28
        // Lower case passes the name check, but "_V" is searched in the path as it is: without
        // it the version text starts at the second character.
        {"/fw/e-mx33_v2.70.hex", badVersion("fw/e-mx33_v270"), ""},
        {"/fw/e-mx33_v2.70_V3.00.hex", "", "300"},
        // A "_V" in a folder moves the version text into the folder.
        {"/data_V3/E-MX33_V2.70.hex", badVersion("3/E-MX33_V270"), ""},
        // Name and version come from the whole path.
        {"/E-MX33_V/firmware.hex", badVersion("/firmware"), ""},
        {"/fw/E-MX33_V2.70", badVersion(""), ""},  // no extension: the version is eaten
        {"E-MX33_V", badVersion(""), ""},
        {"/fw/E-MX33_V 3.00.hex", badVersion(" 300"), ""},  // digits only
        {"/fw/E-MX33_V3,00.hex", badVersion("3,00"), ""},
        {"/fw/E-TORQ_V2.70.hex", badName("/fw/E-TORQ_V2.70.hex"), ""},
        {"/fw/EMX33_V2.70.hex", badName("/fw/EMX33_V2.70.hex"), ""},
        // The loader would cut its options at ";": such a path is refused.
        {"/fw/a;USBID=9/E-MX33_V2.70.hex",
         "The firmware loader cannot take a file whose path holds \";\" : \r\n"
         "/fw/a;USBID=9/E-MX33_V2.70.hex",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new launch for each case, so the boxes and starts counted below are its own.
        Launch launch;
        launch.run(c.path);
        if (c.refusal.empty()) {
            ASSERT_EQ(launch.starter.starts.size(), 1u);
            // Compared as one joined line, which keeps the expected text free of where the blanks
            // split it.
            EXPECT_EQ(Joined(launch.starter.starts[0].arguments),
                      "LANGUE=English ;device=e-TorqMX33;try_both;USBID=1234;prg=" + c.path +
                          ";firmware=" + c.digits);
            EXPECT_EQ(launch.dialogs.boxes.size(), 2u);  // the confirmation and the file's
        } else {
            EXPECT_TRUE(launch.starter.starts.empty());
            // Box 0 is the confirmation, shown before the file is picked; the refusal takes the
            // place of the second question.
            ASSERT_EQ(launch.dialogs.boxes.size(), 2u);
            EXPECT_EQ(launch.dialogs.boxes[1].text, c.refusal);
            EXPECT_EQ(launch.dialogs.boxes[1].title, "Updating the firmware");
            EXPECT_EQ(launch.dialogs.boxes[1].buttons, BoxButtons::Ok);
            EXPECT_EQ(launch.dialogs.boxes[1].icon, BoxIcon::Warning);
        }
    }
}

TEST(UpdateFirmware, StartsTheLoaderBesideTheProgramWithTheCommandLineAsArguments) {
    Launch launch;
    launch.run("/fw/E-MX33_V2.70.hex");
    ASSERT_EQ(launch.starter.starts.size(), 1u);
    EXPECT_EQ(launch.starter.starts[0].program, launch.programFolder.file("fwloader"));
    // The command line is cut at its blank after the language, which makes two arguments of it;
    // the options after the ";" stay together in one.
    EXPECT_EQ(launch.starter.starts[0].arguments,
              (std::vector<std::string>{
                  "LANGUE=English",
                  ";device=e-TorqMX33;try_both;USBID=1234;prg=/fw/E-MX33_V2.70.hex;firmware=270"}));

    // A ";" in the language would start an option of its own: it is dropped.
    Launch separated;
    separated.run("/fw/E-MX33_V2.70.hex", ";Deutsch;noprog;");
    ASSERT_EQ(separated.starter.starts.size(), 1u);
    EXPECT_EQ(
        Joined(separated.starter.starts[0].arguments),
        "LANGUE=Deutschnoprog ;device=e-TorqMX33;try_both;USBID=1234;prg=/fw/E-MX33_V2.70.hex;"
        "firmware=270");

    // Blanks in the language or the path split the arguments; joined they give the text back.
    Launch spaced;
    // The two blanks in the language leave an empty argument between "LANGUE=Fran" and "çais". The
    // blank in the path cuts the option text in two, and a negative id keeps its sign.
    spaced.run("/my fw/E-MX33_V3.00.hex", "Fran  çais", {-42, "", "", false});
    ASSERT_EQ(spaced.starter.starts.size(), 1u);
    EXPECT_EQ(spaced.starter.starts[0].arguments,
              (std::vector<std::string>{"LANGUE=Fran", "", "çais",
                                        ";device=e-TorqMX33;try_both;USBID=-42;prg=/my",
                                        "fw/E-MX33_V3.00.hex;firmware=300"}));
}

TEST(UpdateFirmware, AsksFirstAndStopsSilentlyWhenTheUserDeclinesOrCancels) {
    Launch declined;
    // The brackets show which parts of a message went through the translation: the id, the line
    // breaks and the path must stay outside them.
    declined.translate = [](const std::string& key) { return "[" + key + "]"; };
    declined.dialogs.answers.push_back(BoxAnswer::No);
    declined.run("/fw/E-MX33_V2.70.hex");
    ASSERT_EQ(declined.dialogs.boxes.size(), 1u);
    const mx::test::ShownBox& question = declined.dialogs.boxes[0];
    EXPECT_EQ(question.text,
              "[Etes vous sur de vouloir changer la version actuelle ? ]\r\n\r\n[Actuator] 1234");
    EXPECT_EQ(question.title, "[Updating the firmware]");
    EXPECT_EQ(question.buttons, BoxButtons::YesNo);
    EXPECT_EQ(question.icon, BoxIcon::Question);
    // After a No the file dialog is not even opened.
    EXPECT_TRUE(declined.dialogs.fileTitles.empty());
    EXPECT_TRUE(declined.starter.starts.empty());

    Launch cancelled;
    cancelled.translate = declined.translate;
    cancelled.run("");
    EXPECT_EQ(cancelled.dialogs.fileTitles, std::vector<std::string>{"[Ouvrir Fichier HEX]"});
    // Only the confirmation: giving up the file dialog brings no message.
    EXPECT_EQ(cancelled.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(cancelled.starter.starts.empty());

    Launch refused;
    refused.translate = declined.translate;
    refused.run("/fw/E-MX33_V2.8.hex");
    ASSERT_EQ(refused.dialogs.boxes.size(), 2u);
    EXPECT_EQ(refused.dialogs.boxes[1].text, "[" + kTooOld + "] : \r\n/fw/E-MX33_V2.8.hex");
}

TEST(UpdateFirmware, BothQuestionsNameTheActuatorAndTheSecondTheFilesVersion) {
    // The target holds the id, the serial number, the firmware version and whether the actuator
    // fails to answer. An empty serial number or version leaves its words out of the text, as in
    // "Actuator 1" for the last case.
    struct Case {
        UpdateTarget target;
        std::string actuator;
    };
    const std::vector<Case> cases = {
        {{33001, "330127", "2.70", false}, "Actuator 33001, serial number 330127\r\nFirmware 2.70"},
        {{32907, "", "2.65", false}, "Actuator 32907\r\nFirmware 2.65"},
        {{19005, "", "", true},
         "Actuator 19005\r\nIt does not answer: it may be waiting in its bootloader."},
        {{1, "", "", false}, "Actuator 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actuator);
        Launch launch;
        // Yes to the first question and No to the second bring up both boxes without starting
        // anything.
        launch.dialogs.answers = {BoxAnswer::Yes, BoxAnswer::No};
        EXPECT_FALSE(launch.run("/fw/E-MX33_V2.71.hex", "English", c.target));
        ASSERT_EQ(launch.dialogs.boxes.size(), 2u);
        EXPECT_EQ(launch.dialogs.boxes[0].text,
                  "Etes vous sur de vouloir changer la version actuelle ? \r\n\r\n" + c.actuator);
        EXPECT_EQ(launch.dialogs.boxes[1].text,
                  "/fw/E-MX33_V2.71.hex\r\nFirmware of the file 2.71\r\n" + c.actuator +
                      "\r\n\r\nStart the update?");
        for (const auto& box : launch.dialogs.boxes) {
            EXPECT_EQ(box.title, "Updating the firmware");
            EXPECT_EQ(box.buttons, BoxButtons::YesNo);
            EXPECT_EQ(box.icon, BoxIcon::Question);
        }
        EXPECT_TRUE(launch.starter.starts.empty());  // No to the second question
    }
}

// The dialog opens where firmware files are (a "firmware" folder beside the program's), then in
// the folder of the file picked last, which config.xml keeps for the next run; a folder that has
// gone gives way again.
TEST(UpdateFirmware, TheFileDialogOpensWhereFirmwareIsThenWhereTheLastFileWasPicked) {
    TempFolder data;
    // A copy, because the folder picked last is written into this file.
    std::filesystem::copy_file(ETORQ_SHIPPED_CONFIG, data.file("config.xml"));
    ConfigStore store(data.path().string());
    FileFolders folders(store);
    Launch launch;
    launch.folders = &folders;
    const std::string shipped = launch.programFolder.file("firmware");
    const std::string picked = data.file("new");
    const std::string elsewhere = data.file("elsewhere");
    for (const std::string& folder : {shipped, picked, elsewhere}) {
        std::filesystem::create_directory(folder);
    }
    // Only the folders exist, not the firmware files: the launcher goes by the path's text and the
    // folder is what gets kept.
    EXPECT_TRUE(launch.run(picked + "/E-MX33_V2.71.hex"));
    launch.run(elsewhere + "/E-MX33_V2.8.hex");  // refused, but picked
    launch.run("");                              // cancelled: the folder stays
    // Each entry is where a dialog opened, so it shows the pick before it: the first run opens in
    // shipped, the second where the first picked, the third where the refused file was.
    EXPECT_EQ(launch.dialogs.fileFolders, (std::vector<std::string>{shipped, picked, elsewhere}));
    EXPECT_EQ(store.LitParametre("LastFirmwareFolder"), elsewhere);

    Launch nextRun;  // another run of the program, with the same config.xml
    nextRun.folders = &folders;
    nextRun.run("");
    // The kept folder is gone and nextRun has no firmware folder beside its program. The dialog
    // then opens in data's folder, which holds config.xml and held the removed folder.
    std::filesystem::remove(elsewhere);
    nextRun.run("");
    EXPECT_EQ(nextRun.dialogs.fileFolders,
              (std::vector<std::string>{elsewhere, data.path().string()}));

    // folders stays null here, so the pick of the first run has no effect on where the second
    // dialog opens.
    Launch unkept;  // without config.xml: the firmware folder each time
    std::filesystem::create_directory(unkept.programFolder.file("firmware"));
    unkept.run(picked + "/E-MX33_V2.71.hex");
    unkept.run("");
    EXPECT_EQ(unkept.dialogs.fileFolders,
              (std::vector<std::string>(2, unkept.programFolder.file("firmware"))));
}

TEST(UpdateFirmware, VersionTextOfTheDigits) {
    // The digits are taken as a number of hundredths: 1000 gives 10 and 00, a leading zero is
    // dropped, and 5 is filled up to "0.05".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"270", "2.70"},   {"271", "2.71"},  {"300", "3.00"},
        {"1000", "10.00"}, {"0270", "2.70"}, {"5", "0.05"},
    };
    for (const auto& [digits, text] : cases) {
        EXPECT_EQ(VersionText(digits), text) << digits;
    }
}

TEST(UpdateFirmware, AMissingLoaderIsReportedAndNothingStarts) {
    Launch launch;
    // Takes away the file that Launch put there.
    std::filesystem::remove(launch.programFolder.file("fwloader"));
    launch.run("/fw/E-MX33_V2.70.hex");
    EXPECT_TRUE(launch.starter.starts.empty());
    // The confirmation, then the error: the missing loader is noticed before the second question
    // would be asked.
    ASSERT_EQ(launch.dialogs.boxes.size(), 2u);
    EXPECT_EQ(launch.dialogs.boxes[1].text,
              "The firmware loader cannot be found : \r\n" + launch.programFolder.file("fwloader"));
    EXPECT_EQ(launch.dialogs.boxes[1].icon, BoxIcon::Error);
}

TEST(DetachedProcessStarter, StartsTheLoaderWithoutAShellAndReapsItOnceItHasEnded) {
    TempFolder programFolder;
    const std::string loader = programFolder.file("fwloader");
    std::filesystem::copy_file(ETORQ_LOADER_STANDIN, loader);
    // The loader is run directly, so the file needs its execute permission.
    std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
    // A result an earlier run left is not this run's: the stand-in leaves none.
    WriteBytes(programFolder.file(LoaderResultName(-7)), "outcome=complete\n");
    FakeDialogs dialogs;
    // Blanks, back quotes and $ reach the loader as they are: no shell reads them.
    dialogs.chosenFiles.push_back("/my fw/`touch x` $HOME/E-MX33_V3.00.hex");
    // Declared outside the block below, so it outlives the launcher that uses it.
    DetachedProcessStarter starter;
    // The end of the loader may be told from another thread while this one polls, so ended is
    // written and read under this lock.
    std::mutex mutex;
    std::optional<LoaderEnd> ended;
    {
        FirmwareLauncher launcher(
            dialogs, [](const std::string& key) { return key; }, programFolder.path().string(),
            starter);
        // The folder where the old result for id -7 was put, so a launcher that did not clear or
        // ignore it would report that result as this run's.
        launcher.resultFolder = programFolder.path().string();
        launcher.onLoaderEnded = [&](const LoaderEnd& end) {
            std::lock_guard lock(mutex);
            ended = end;
        };
        ASSERT_TRUE(launcher.UpdateFirmware("Français", {-7, "", "", false}));
        // Waits at most about 10 s, in steps of 10 ms. The lock is held only for the look at ended
        // and is free during the sleep, so the callback can get in.
        for (int i = 0; i < 1000; ++i) {
            if (std::lock_guard lock(mutex); ended) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The launcher is gone by now, and ended is read without the lock.
    ASSERT_TRUE(ended) << "the end of the stand-in loader was not seen";
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->target.usbId, -7);
    EXPECT_EQ(ended->file, "/my fw/`touch x` $HOME/E-MX33_V3.00.hex");
    EXPECT_EQ(ended->digits, "300");
    EXPECT_FALSE(ended->result);
    // The watch has reaped it: no zombie is left.
    int status = 0;
    // With WNOHANG, -1 and ECHILD mean that this process has no child at all; one still running
    // would give 0, and a zombie its own id.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(ReadBytes(programFolder.file("started.txt")),
              std::filesystem::current_path().string() + "\n" +
                  "LANGUE=Français\n"
                  ";device=e-TorqMX33;try_both;USBID=-7;prg=/my\n"
                  "fw/`touch\n"
                  "x`\n"
                  "$HOME/E-MX33_V3.00.hex;firmware=300\n");
    // The confirmation and the question about the file; the loader's end adds no box.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

TEST(DetachedProcessStarter, AWatchedProgramThatCannotRunEndsWithStatus127AndNoChild) {
    TempFolder programFolder;
    const std::string program = programFolder.file("fwloader");
    // Written as a plain file, so the system refuses to execute it.
    WriteBytes(program, "not a program");  // not executable
    DetachedProcessStarter starter;
    std::mutex mutex;
    std::optional<int> ended;
    // A failed start is told through the same callback as a normal end, with status 127, the code
    // shells use for a command that is not found.
    std::unique_ptr<ProcessWatch> watch = starter.startWatched(program, {}, [&](int status) {
        std::lock_guard lock(mutex);
        ended = status;
    });
    ASSERT_NE(watch, nullptr);
    for (int i = 0; i < 1000; ++i) {
        if (std::lock_guard lock(mutex); ended) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The watch is given up before ended is read without the lock.
    watch.reset();
    // An ended that was never set is unequal to 127, so a missing callback fails here too.
    EXPECT_EQ(ended, 127);
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(DetachedProcessStarter, AWatchDestroyedWhileTheProgramRunsTellsNothing) {
    DetachedProcessStarter starter;
    bool told = false;
    std::unique_ptr<ProcessWatch> watch =
        starter.startWatched("/bin/sleep", {"0.1"}, [&](int) { told = true; });
    ASSERT_NE(watch, nullptr);
    // Given up at once, while the sleep of 0.1 s is still running; the 300 ms wait then goes well
    // past its end.
    watch.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(told);
    // The program ended meanwhile; it is reaped here, nothing else waits for it.
    int status = 0;
    // Waits without WNOHANG and must get the child's id. Left unreaped, it would make the ECHILD
    // check of the next test fail.
    EXPECT_GT(waitpid(-1, &status, 0), 0);
}

TEST(DetachedProcessStarter, AProgramThatCannotRunLeavesNoChildAndNoBox) {
    TempFolder programFolder;
    const std::string loader = programFolder.file("fwloader");
    WriteBytes(loader, "not a program");  // not executable
    DetachedProcessStarter starter;
    starter.start(loader, {"LANGUE=English"});
    int status = 0;
    // Looked at with no wait in between: when start returns, the child that failed to run has
    // already been reaped.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
