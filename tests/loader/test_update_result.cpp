// How a firmware update ended, from the loader to the history: fwloader --console, started from
// the launcher's command line against an mx33sim of the test's own, leaves its result beside its
// work files; the launcher reads it once the loader has ended, and the configuration program
// makes the update's event from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "LoaderFakes.h"
#include "UpdateFixture.h"
#include "loader/RunResult.h"
#include "protocol/LoaderResult.h"
#include "ui/FirmwareUpdateEvent.h"

using namespace mx;
using namespace mx::test;

namespace mx {
void PrintTo(const LoaderResult& result, std::ostream* out) {
    *out << LoaderResultLine(result);
}
}  // namespace mx

namespace {

constexpr int32_t kUid = sim::kCurrentMx33Id;

class UpdateResult : public FirmwareUpdate {
  protected:
    // The update of `file` as the configuration program runs it: the launcher starts the loader
    // (here: the test runs it on the console) and learns of its end.
    LoaderEnd updated(const std::string& file,
                      const UpdateTarget& target = {kUid, "330127", "2.70", false},
                      const std::string& language = "English") {
        FakeDialogs dialogs;
        dialogs.chosenFiles = {file};
        CapturingStarter starter;
        FirmwareLauncher launcher(
            dialogs, [](const std::string& key) { return key; }, folder.path().string(), starter);
        launcher.resultFolder = folder.path().string();
        std::optional<LoaderEnd> end;
        launcher.onLoaderEnded = [&end](const LoaderEnd& ended) { end = ended; };
        EXPECT_TRUE(launcher.UpdateFirmware(language, target));
        std::vector<std::string> arguments = {"--console"};
        arguments.insert(arguments.end(), starter.arguments.begin(), starter.arguments.end());
        const ProgramRun run = loader(arguments);
        starter.ended(run.status);
        EXPECT_TRUE(end);
        return end.value_or(LoaderEnd{});
    }
    history::Event event(const LoaderEnd& end) {
        FakeServices fakes;
        return ui::FirmwareUpdateEvent(end, ActuatorImage{}, fakes.services);
    }
};

}  // namespace

TEST_F(UpdateResult, ACompleteUpdateIsDoneWithItsVerificationAndTheNewFirmware) {
    const LoaderEnd end = updated(firmware("2.71"));
    EXPECT_EQ(end.status, 0);
    ASSERT_TRUE(end.result);
    EXPECT_EQ(*end.result, (LoaderResult{kLoaderComplete, "Leaving boot loader", kVerified, "",
                                         firmware("2.71")}));
    const history::Event update = event(end);
    EXPECT_EQ(update.operation, history::Operation::FirmwareUpdate);
    EXPECT_EQ(update.outcome, history::Outcome::Done);
    EXPECT_EQ(update.step, "");
    EXPECT_EQ(update.actuator, kUid);
    EXPECT_EQ(update.serialNumber, 330127);
    EXPECT_EQ(update.firmware, "2.71");
    EXPECT_EQ(update.detail, "verification: equal to the file; file " + firmware("2.71"));
}

TEST_F(UpdateResult, ProgramMemoryThatDiffersFailsAtTheVerificationWithTheFirstAddress) {
    ASSERT_EQ(updated(firmware("2.71")).status, 0);
    // Blocks that are not erased whole keep old bytes under the new ones.
    changeIni("eraseblock=64\nreadblock=1\nwritebl", "eraseblock=255\nreadblock=1\nwritebl");
    const LoaderEnd end = updated(firmware("2.72"), {kUid, "330127", "2.71", false});
    EXPECT_EQ(end.status, 1);
    ASSERT_TRUE(end.result);
    EXPECT_EQ(end.result->outcome, kLoaderFailed);
    EXPECT_EQ(end.result->step, "Verifying ...");
    // What differed first, as the loader's box said it.
    EXPECT_TRUE(std::regex_match(end.result->verification,
                                 std::regex("Verification failed: program memory at 0x[0-9A-F]{6} "
                                            "holds [0-9A-F]{2} where [0-9A-F]{2} was written\\.")))
        << end.result->verification;
    EXPECT_EQ(end.result->message,
              end.result->verification +
                  " | The actuator waits in its bootloader: run the update again.");
    const history::Event update = event(end);
    EXPECT_EQ(update.outcome, history::Outcome::Failed);
    EXPECT_EQ(update.step, "Verifying ...");
    EXPECT_EQ(update.firmware, "2.71");  // still the one it had
    EXPECT_EQ(update.detail, "verification: " + end.result->verification + "; file " +
                                 firmware("2.72") + "; " + end.result->message);
}

TEST_F(UpdateResult, ALoaderSpeakingFrenchIsFollowedAsWell) {
    const LoaderEnd end = updated(firmware("2.71"), {kUid, "330127", "2.70", false}, "Français");
    EXPECT_EQ(end.status, 0);
    ASSERT_TRUE(end.result);
    EXPECT_EQ(end.result->outcome, kLoaderComplete);
    EXPECT_EQ(end.result->verification, kVerified);
    EXPECT_EQ(event(end).outcome, history::Outcome::Done);
}

TEST_F(UpdateResult, ARefusedBootloadFailsBeforeTheVerificationAndAnEarlierResultIsNotTaken) {
    // What an earlier run left is removed before the loader starts.
    WriteBytes(folder.file(LoaderResultName(kUid)), "outcome=complete\tstep=Verifying ...\n");
    ctl({"refuse-boot", std::to_string(kUid), "1"});
    const LoaderEnd end = updated(firmware("2.71"));
    EXPECT_EQ(end.status, 1);
    ASSERT_TRUE(end.result);
    EXPECT_EQ(end.result->outcome, kLoaderFailed);
    EXPECT_EQ(end.result->step, "Starting boot loader ...");
    EXPECT_EQ(end.result->verification, kNotVerified);
    EXPECT_EQ(
        end.result->message.rfind("Device refused to enter bootload: you are trying to | ", 0), 0u)
        << end.result->message;
    const history::Event update = event(end);
    EXPECT_EQ(update.outcome, history::Outcome::Failed);
    EXPECT_EQ(update.step, "Starting boot loader ...");
}

TEST(UpdateResultOfALoader, ThatLeftNoneFailsAtItsStart) {
    FakeServices fakes;
    const history::Event update = ui::FirmwareUpdateEvent(
        {{kUid, "330127", "2.70", false}, "/fw/E-MX33_V2.71.hex", "271", 127, std::nullopt},
        ActuatorImage{}, fakes.services);
    EXPECT_EQ(update.outcome, history::Outcome::Failed);
    EXPECT_EQ(update.step, "start of the loader");
    EXPECT_EQ(update.firmware, "2.70");
    EXPECT_EQ(update.detail,
              "the loader ended with status 127 and left no result; file /fw/E-MX33_V2.71.hex");
}

TEST(UpdateResultOfALoader, TheVerificationIsTakenFromTheStepsAndTheLastBox) {
    const struct {
        std::vector<std::string> steps;
        RunOutcome outcome;
        std::string box;
        LoaderResult expected;
    } cases[] = {
        {{"Erasing FLASH ...", "Programming ...", "Verifying ...", "Leaving boot loader"},
         RunOutcome::Complete,
         "Programming complete.",
         {kLoaderComplete, "Leaving boot loader", kVerified, "", "f.hex"}},
        // Past the verification, a later failure leaves it passed.
        {{"Programming ...", "Verifying ..."},
         RunOutcome::Failed,
         "Verification failed: program memory at 0x000213 holds FF where 83 was "
         "written.\r\nThe actuator waits in its bootloader: run the update again.",
         {kLoaderFailed, "Verifying ...",
          "Verification failed: program memory at 0x000213 holds FF where 83 was written.",
          "Verification failed: program memory at 0x000213 holds FF where 83 was written. | The "
          "actuator waits in its bootloader: run the update again.",
          "f.hex"}},
        {{"Verifying ...", "Leaving boot loader"},
         RunOutcome::Failed,
         "The reset vector could not be read (code -3).",
         {kLoaderFailed, "Leaving boot loader", kVerified,
          "The reset vector could not be read (code -3).", "f.hex"}},
        // The line that says the run stopped is no step of it.
        {{"Programming ...", "Verifying ...", "Stopped. The actuator waits in its bootloader."},
         RunOutcome::Stopped,
         "",
         {kLoaderStopped, "Verifying ...", "stopped before its end", "", "f.hex"}},
        {{"Starting boot loader ..."},
         RunOutcome::Stopped,
         "",
         {kLoaderStopped, "Starting boot loader ...", kNotVerified, "", "f.hex"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.back());
        RecordingWindow window;
        LoaderDialogs dialogs;
        FakeClock clock;
        RunRecorder recorder({window, dialogs, clock, "fwloader"});
        LoaderUi ui = recorder.ui();
        for (const std::string& step : c.steps) {
            ui.window.setStatus(step);
        }
        if (!c.box.empty()) {
            ui.dialogs.showMessage(c.box, "fwloader", BoxButtons::Ok, BoxIcon::Error);
        }
        EXPECT_EQ(recorder.result(c.outcome, "f.hex"), c.expected);
        // What the run shows goes on to its window and its boxes.
        EXPECT_EQ(window.statuses, c.steps);
        EXPECT_EQ(dialogs.boxes.size(), c.box.empty() ? 0u : 1u);
    }
}

TEST(UpdateResultOfALoader, AWindowClosedBeforeTheEndIsCancelledAtItsStep) {
    FakeServices fakes;
    const LoaderResult stopped{kLoaderStopped, "Verifying ...", "stopped before its end", "",
                               "/fw/E-MX33_V2.71.hex"};
    const history::Event update =
        ui::FirmwareUpdateEvent({{kUid, "", "", false}, "/fw/E-MX33_V2.71.hex", "271", 1, stopped},
                                ActuatorImage{}, fakes.services);
    EXPECT_EQ(update.outcome, history::Outcome::Cancelled);
    EXPECT_EQ(update.step, "Verifying ...");
    EXPECT_FALSE(update.serialNumber);
    EXPECT_EQ(update.detail, "verification: stopped before its end; file /fw/E-MX33_V2.71.hex");
}

TEST(UpdateResultLine, KeepsEveryFieldOnOneLineAndSkipsWhatItDoesNotKnow) {
    const LoaderResult result{kLoaderFailed, "Erasing FLASH ...", kNotVerified,
                              "Erreur\teffacement\r\nagain", "/fw/a b.hex"};
    const std::string line = LoaderResultLine(result);
    EXPECT_EQ(line,
              "outcome=failed\tstep=Erasing FLASH ...\tverification=not reached\t"
              "message=Erreur effacement  again\tfile=/fw/a b.hex\n");
    LoaderResult flattened = result;
    flattened.message = "Erreur effacement  again";
    EXPECT_EQ(ParseLoaderResult(line), flattened);
    EXPECT_EQ(ParseLoaderResult("later=1\toutcome=complete\tfile=x=y\r\n"),
              (LoaderResult{kLoaderComplete, "", "", "", "x=y"}));
    EXPECT_FALSE(ParseLoaderResult("step=Programming ...\n"));
    EXPECT_FALSE(ParseLoaderResult(""));
}
