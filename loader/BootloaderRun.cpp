/*
 * Drives an actuator's firmware update over USB: it asks the running firmware to restart into its
 * bootloader, identifies the chip, then erases, programs and verifies its memory before sending it
 * on. Run picks one of three modes and closes the link when that mode returns. The methods share
 * one link (handle_, linkOpen_), one buffer (packet_) that each request and reply overwrites, and
 * reach_, which records how far the run got. Keep reach_ up to date before any return, because the
 * closing text on a failure or a stop is chosen from it. Long steps pump window events and then
 * ask stopped(), so closing the window ends the run between packets.
 */
#include "loader/BootloaderRun.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "loader/DeviceTable.h"
#include "loader/HexImage.h"
#include "loader/Text.h"
#include "platform/Files.h"

namespace mx {

namespace {

// Used for openings made while the actuator may still run its application; once it has been asked
// to restart, kProgrammingTimeout is used instead.
constexpr int32_t kRequestTimeout = 250;
constexpr int32_t kProgrammingTimeout = 150;
// The reply limit that sendPacket passes to the library for every packet.
constexpr int32_t kReplyLimit = 255;
// Erase packets get more library retries than the single-byte reads and writes, which pass 1.
constexpr int32_t kEraseRetries = 5;
// Counts the attempts after the first one, so retried() sends at most four times.
constexpr int kRetries = 3;
// Both wait loops sleep in steps of this length, so a closed window is noticed within about one
// step.
constexpr int kWaitStepMs = 20;
// The code of a reply that lacks the bytes asked for.
constexpr int kIncompleteReply = -1;
// These texts are handed to words() where they are used, so the English text is itself the lookup
// key: rewording one here means rewording it in the translations too.
constexpr const char* kCannotConnect = "Cannot connect. Please check the USB cable";
constexpr const char* kWhenConnected = "Start the update again once the actuator is connected.";
constexpr const char* kCheckTheCable = "Check the USB cable, then start the update again.";
constexpr const char* kCheckTheFile =
    "Check that the firmware file is the one for this actuator, then start the update again.";
// What a failure leaves the actuator doing, by how far the run got.
constexpr const char* kBootloadAsked =
    "The bootload request has been sent: if the actuator obeyed it, it waits in its bootloader; "
    "run the update to program it.";
constexpr const char* kStillRuns = "The actuator refused to restart: it still runs its firmware.";
constexpr const char* kWaitsInBootloader =
    "The actuator waits in its bootloader: run the update again.";
constexpr const char* kSentBack =
    "Nothing was written: the actuator has been sent back to its application.";
constexpr const char* kNotSentBack =
    "Nothing was written, but the actuator could not be sent back to its application: it waits "
    "in its bootloader.";
// %1 is filled after translation, so a translated text has to keep the placeholder.
constexpr const char* kStartsIfReadThere =
    "The actuator starts its new firmware if its bootloader reads the run-mode byte at %1; if it "
    "does not answer, run the update again.";

// Seconds since 1970-01-01 of a local date and time, to compare two readings of the clock.
int64_t SecondsOf(const LocalDateTime& t) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before. For 1970-01-01, y is 1969, era 4 and yearOfEra 369.
    const int64_t y = t.month <= 2 ? t.year - 1 : t.year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // March counts as month 0 and February as month 11. For 1 January this gives (153 * 10 + 2) /
    // 5 + 1 - 1 = 306.
    const int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146097 days, and 719468 moves day zero to 1970-01-01. That date
    // gives 4 * 146097 + 135080 - 719468 = 0.
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Meant for 0 to 99: 7 gives "07", while a larger value is printed with all its digits.
std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The refusal's lines, each translated as it stands.
std::string RefusalText(const uint8_t* reply, const Translate& words) {
    // The version's two decimals come from separate bytes, reply[4] for the tens and reply[3] for
    // the units: with reply[1] = 2, reply[4] = 0 and reply[3] = 7 the text shows 2.07. The highest
    // index read is 6, so the reply must reach that far for the figures to mean anything.
    return words("Device refused to enter bootload: you are trying to") + "\r\n" +
           words("install an older, incompatible firmware version, OR") + "\r\n" +
           words("you are using an incompatible version of this program.") + "\r\n" +
           words("Current version is") + " " + std::to_string(reply[1]) + "." +
           TwoDigits(reply[4] * 10 + reply[3]) + "\r\n" + words("Product code") + " " +
           std::to_string(reply[2]) + "\r\n" + words("Required programming software") + " V" +
           std::to_string(reply[5]) + "." + std::to_string(reply[6]);
}

// The reason goes on a line of its own, and without one no blank line is left behind.
std::string LoadErrorText(const std::string& hexPath, const std::string& reason,
                          const Translate& words) {
    return words("Error loading file:") + " " + hexPath + (reason.empty() ? "" : "\r\n" + reason);
}

std::string AddressText(uint32_t address) {
    return "0x" + HexPad(address, 6);
}

// A result of 0 stands for a byte that differs, and the other fields then say where and how;
// another result is shown as the code of a failed read.
std::string VerificationText(const Verification& verified, const Translate& words) {
    return verified.result == 0
               ? Fill(words("Verification failed: program memory at %1 holds %2 where %3 was "
                            "written."),
                      {AddressText(verified.address), HexPad(verified.read, 2),
                       HexPad(verified.written, 2)})
               : Fill(words("Verification failed: program memory could not be read back (code "
                            "%1)."),
                      {std::to_string(verified.result)});
}

// `key` is translated first and its %1 filled afterwards, so one translation serves every code.
std::string CodeText(const char* key, int code, const Translate& words) {
    return Fill(words(key), {std::to_string(code)});
}

// A configuration byte as the report shows it; a failed read shows its code as 4 digits.
std::string ReportValue(int value) {
    // The cast to 16 bits keeps a negative code to four digits: -1 becomes 65535 and shows as
    // FFFF, which cannot be mistaken for a byte of at most two digits.
    return value < 0 ? HexPad(static_cast<uint16_t>(value), 4) : Hex(static_cast<uint32_t>(value));
}

// The device address of the last 16-byte line of program memory, where the end marker goes.
uint32_t EndMarkerAddress(const ChipParameters& chip) {
    // The mask works on the byte address and the division then turns it into device units. With
    // pmRangeHigh 0x7FFF the line starts at 0x7FF0; at 2 bytes per address that is 0x3FF8.
    // WriteEndMarker computes the same place for chip_, so change both together or the marker will
    // not be found again.
    return (static_cast<uint32_t>(chip.pmRangeHigh) & ~0xFu) / chip.bytesPerAddress;
}

}  // namespace

BootloaderRun::BootloaderRun(RunSettings& settings, const ProgramPlace& place, Bootloader& library,
                             LoaderUi ui)
    : settings_(settings),
      place_(place),
      ini_(IniPath(place.folder, place.name)),
      library_(library),
      ui_(std::move(ui)) {}

// Covers a run that is left without reaching the CloseLink in Run; after a normal run the link is
// already closed and this does nothing.
BootloaderRun::~BootloaderRun() {
    CloseLink();
}

// `monitor` wins over `bootLoop` when both are set. Failures have already shown their box through
// fail(), so only a stop still needs its closing text, and that goes to the status line.
RunOutcome BootloaderRun::Run() {
    const RunOutcome outcome = settings_.monitor    ? Monitor()
                               : settings_.bootLoop ? BootLoop()
                                                    : NormalRun();
    CloseLink();
    if (outcome == RunOutcome::Stopped) {
        status(words("Stopped.") + " " + reachText());
    }
    ui_.window.guardClose("");
    return outcome;
}

// Turns reach_ into the sentence that tells the user what state the actuator was left in.
// Restarted and InBootloader share a text since the remedy is the same. The switch has no default,
// so a new Reach value needs its own case or it yields an empty text.
std::string BootloaderRun::reachText() {
    switch (reach_) {
        case Reach::Untouched:
            return words(kNothingSent);
        case Reach::BootloadAsked:
            return words(kBootloadAsked);
        case Reach::Refused:
            return words(kStillRuns);
        case Reach::SentBack:
            return words(kSentBack);
        case Reach::NotSentBack:
            return words(kNotSentBack);
        case Reach::Restarted:
        case Reach::InBootloader:
            return words(kWaitsInBootloader);
        case Reach::RunModeHalfWritten:
            return Fill(words(kStartsIfReadThere), {"0x" + Hex(runModeAddress())});
    }
    return {};
}

// Starts from an all-zero buffer, so positions that no line below sets are sent as zero. The
// number of bytes that really go out is settings_.requestLength, applied in sendBootloadRequest.
std::array<uint8_t, boot::kBootloadBufferSize> BootloaderRun::BootloadCommand() const {
    std::array<uint8_t, boot::kBootloadBufferSize> command{};
    command[0] = static_cast<uint8_t>(settings_.requestCode);
    std::copy(boot::kBootloadGuard.begin(), boot::kBootloadGuard.end(),
              command.begin() + boot::kGuardOffset);
    command[boot::kVersionHighOffset] = settings_.firmwareHigh;
    command[boot::kVersionLowOffset] = settings_.firmwareLow;
    command[boot::kProductCodeOffset] = settings_.productCode;
    command[boot::kLoaderVersionOffset] = kLoaderVersion;
    return command;
}

// Opens the link and drains whatever the actuator sends until the window is closed; the bytes
// received are not kept. It ends only as Stopped or, when the link cannot be opened, as Failed.
RunOutcome BootloaderRun::Monitor() {
    if (!openLink(kRequestTimeout)) {
        return fail({words(kCannotConnect), BoxIcon::Error, kWhenConnected});
    }
    while (!stopped()) {
        // Set anew on each pass because ReadRawData takes it by reference and reads it as the most
        // bytes wanted.
        uint8_t count = 255;
        if (library_.ReadRawData(handle_, packet_.data(), count) > 0) {
            ui_.window.processEvents();
        } else {
            // A dropped link answers at once with nothing: pause instead of spinning.
            waitMilliseconds(kWaitStepMs);
        }
    }
    return RunOutcome::Stopped;
}

// Sends the bootload request over and over, reopening the link each time, until the window is
// closed or an opening fails. No reply is read, so a refusal goes unnoticed here.
RunOutcome BootloaderRun::BootLoop() {
    for (;;) {
        if (!openLink(kRequestTimeout)) {
            // The advice to connect first fits only when nothing was ever sent. From the second
            // round on, reach_ is BootloadAsked and its own text already says what to do.
            return fail({words(kCannotConnect), BoxIcon::Error,
                         reach_ == Reach::Untouched ? kWhenConnected : ""});
        }
        sendBootloadRequest();
        reach_ = Reach::BootloadAsked;
        CloseLink();
        // 40 steps of 20 ms; a closed window cuts the wait short, and the check below then ends
        // the loop.
        waitMilliseconds(800);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
    }
}

// The order matters: whatever can be checked on the computer comes before enterBootloader, since
// from then on the actuator no longer runs its firmware. Failures between the restart and the
// first write go through failBeforeWriting, which tries to undo the restart.
RunOutcome BootloaderRun::NormalRun() {
    if (!settings_.noProgram && !chooseHexFile()) {
        // No file chosen counts as a stop by the user, not as a failure, so no error box appears.
        return RunOutcome::Stopped;
    }
    if (const auto refused = checkFiles()) {
        return fail(*refused);
    }
    if (const RunOutcome entered = enterBootloader(); entered != RunOutcome::Complete) {
        return entered;
    }
    status(words("Waiting on connection ..."));
    if (const auto failure = IdentifyDevice()) {
        // A closed window takes precedence over the failure, so a stop shows no box and makes no
        // attempt to send the actuator back.
        return stopped() ? RunOutcome::Stopped : failBeforeWriting(*failure);
    }
    int lineCount = 0;
    if (!settings_.noProgram) {
        // The file is split only now because the range depends on the chip that answered;
        // checkFiles could only test it against the chips the device may carry.
        const ProgramRange range = chip_.programRange(writesEndMarker());
        HexVerdict verdict;
        lineCount = SplitHexFile(settings_.hexPath, place_.folder, settings_.workFiles, {&range, 1},
                                 ui_.dialogs, ui_.title, &verdict, ui_.words);
        if (lineCount < 1) {
            return failBeforeWriting(
                {LoadErrorText(settings_.hexPath, verdict.reason, ui_.words), BoxIcon::Error,
                 "Check the firmware file and the folder of the work files, then start the "
                 "update again."});
        }
    }
    return programDevice(lineCount);
}

// Returns false when no file was chosen or the window was closed meanwhile. A path already in the
// settings skips the dialog, and a chosen one is stored there for the later steps.
bool BootloaderRun::chooseHexFile() {
    status(words("Chargement du fichier en cours ..."));
    if (settings_.hexPath.empty()) {
        settings_.hexPath = ui_.dialogs.chooseOpenFile(
            words("Open HEX File"),
            words("INHEX32 Files") + " (*.HEX)|*.HEX|" + words("All Files") + " (*.*)|*.*", "");
    }
    return !settings_.hexPath.empty() && !stopped();
}

// The parameter file and the HEX file, checked while the actuator still runs its application,
// so that neither can end the run once it waits in its bootloader.
std::optional<BootloaderRun::Failure> BootloaderRun::checkFiles() {
    // The targets_ passed here are what the loop below and returnToApplication work from, so this
    // check has to come first.
    const std::string problem = CheckParameterFile(ini_, iniName(), settings_, targets_, ui_.words);
    if (!problem.empty()) {
        return Failure{problem, BoxIcon::Error, kCorrectTheParameterFile};
    }
    if (settings_.noProgram) {
        return std::nullopt;
    }
    // The chip has not answered yet, so the HEX file is checked against one range for each chip in
    // targets_.
    std::vector<ProgramRange> ranges;
    for (const ChipParameters& target : targets_) {
        ranges.push_back(target.programRange(writesEndMarker()));
    }
    const HexVerdict verdict = CheckHexFile(settings_.hexPath, place_.folder, ranges, ui_.words);
    if (verdict.code < 1) {
        return Failure{LoadErrorText(settings_.hexPath, verdict.reason, ui_.words), BoxIcon::Error,
                       "Choose a sound firmware file for this actuator, then start the update "
                       "again."};
    }
    const WorkFiles& files = settings_.workFiles;
    // All four files are tried before the restart request, so a locked or read-only one is
    // reported while the actuator still runs its application.
    for (const std::string* file : {&files.progmem, &files.eedata, &files.userid, &files.config}) {
        if (const std::string refused = CheckReplaceable(*file); !refused.empty()) {
            return Failure{words("The work files cannot be written:") + " " + refused,
                           BoxIcon::Error,
                           "Correct what keeps the work files from being written, then start "
                           "the update again."};
        }
    }
    return std::nullopt;
}

// Asks the running firmware to restart into its bootloader; Complete when it agreed.
RunOutcome BootloaderRun::enterBootloader() {
    status(words("Starting boot loader ..."));
    // Last chance to stop with nothing sent: past the request below, a stop can leave the actuator
    // in its bootloader.
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (!openLink(kRequestTimeout)) {
        return fail({words(kCannotConnect), BoxIcon::None, kWhenConnected});
    }
    sendBootloadRequest();
    // The buffer is zeroed and larger than any count a uint8_t can ask for.
    std::array<uint8_t, 257> reply{};
    uint8_t count = boot::kRefusalLength;
    // Only a reply of at least kRefusalMinimum bytes counts as a refusal. Silence, an error code
    // or a shorter reply is taken as agreement, and IdentifyDevice then finds out whether the
    // bootloader answers.
    if (library_.ReadRawData(handle_, reply.data(), count) >= boot::kRefusalMinimum) {
        reach_ = Reach::Refused;
        return fail({RefusalText(reply.data(), ui_.words), BoxIcon::Error,
                     "Choose a firmware file that it accepts, or the programming software that "
                     "it requires."});
    }
    // Set before the wait, so that a stop during those seconds already reports an actuator waiting
    // in its bootloader.
    reach_ = Reach::Restarted;
    // This link belongs to the application that is restarting; IdentifyDevice opens a new one
    // after the wait.
    CloseLink();
    waitSeconds(2);
    return stopped() ? RunOutcome::Stopped : RunOutcome::Complete;
}

// Works in a fixed order: read the configuration, write it, program the memory, then finish(),
// which alone may let the actuator leave its bootloader. Any earlier return leaves the run-mode
// byte unwritten, so the actuator keeps waiting for another run.
RunOutcome BootloaderRun::programDevice(int lineCount) {
    // From here on the actuator stays in its bootloader until the run-mode byte sends it on.
    reach_ = Reach::InBootloader;
    // Read before writeConfigRow, so the report shows the bytes as they were found.
    const std::string report = configReport();
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (!settings_.identifyOnly) {
        if (const RunOutcome written = writeConfigRow(); written != RunOutcome::Complete) {
            return written;
        }
    }
    if (!settings_.noProgram) {
        if (const RunOutcome programmed = programMemory(lineCount);
            programmed != RunOutcome::Complete) {
            return programmed;
        }
    }
    // finish() hands its failure back instead of showing it, so that the identification box below
    // still appears first when the reset-vector check or the run-mode byte fails.
    Failure failure;
    const RunOutcome finished = finish(failure);
    if (finished == RunOutcome::Stopped) {
        return finished;
    }
    if (settings_.identifyOnly) {
        box(words("Device =") + " " + chip_.name + " (Code = " + Hex(chip_.deviceCode) + ") REV " +
                std::to_string(chip_.revision) + "\r" + report,
            BoxIcon::None);
    }
    if (finished == RunOutcome::Failed) {
        return fail(failure);
    }
    // Closed before the box opens, so the link is not held while the box waits for an answer.
    CloseLink();
    if (!settings_.identifyOnly) {
        box(words("Programming complete."), BoxIcon::Information);
    }
    return RunOutcome::Complete;
}

// Erases, programs and reads program memory back; from the erase on, closing the window asks
// first.
RunOutcome BootloaderRun::programMemory(int lineCount) {
    // Each of the three steps returns 1 when done, 0 when stopped and a negative code on failure.
    // That is why stopped() is asked before the result is judged: otherwise closing the window
    // would show up as an erase or write error.
    ui_.window.showProgress();
    ui_.window.guardClose(words("Stop the update now?") + "\r\n" +
                          words("The actuator stays without firmware until an update completes."));
    status(words("Erasing FLASH ..."));
    const int erased = EraseProgramMemory(chip_.pmRangeLow, chip_.pmRangeHigh);
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (erased != 1) {
        return fail({words("Erreur effacement")});
    }
    status(words("Programming ..."));
    const int written =
        ProgramFromFile(chip_.writeBlock, chip_.bytesPerAddress, boot::kWriteProgram,
                        settings_.workFiles.progmem, lineCount);
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (written != 1) {
        return fail({words("Write error!")});
    }
    status(words("Verifying ..."));
    // Reads back against the same work file that was just programmed, so finish() is reached only
    // when the lines of that file match.
    const Verification verified =
        VerifyProgramMemory(chip_.bytesPerAddress, settings_.workFiles.progmem, lineCount);
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (verified.result != 1) {
        return fail({VerificationText(verified, ui_.words)});
    }
    return RunOutcome::Complete;
}

// The reset-vector check and the run-mode byte. A reset vector that cannot be read leaves the
// run-mode byte alone; one without a GOTO keeps the actuator in its bootloader. Both fail the
// run, with the box in `failure`.
RunOutcome BootloaderRun::finish(Failure& failure) {
    const int resetVector = readResetVector();
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    // A failed read says nothing about the firmware, so nothing is written: neither the end marker
    // nor the run-mode byte.
    if (resetVector < 0) {
        failure = {
            CodeText("The reset vector could not be read (code %1).", resetVector, ui_.words)};
        return RunOutcome::Failed;
    }
    // Staying is the default; only a GOTO found at the reset vector replaces it.
    uint8_t runMode = boot::kStayInBootloader;
    if (resetVector == boot::kGotoOpcode) {
        status(words("Leaving boot loader"));
        // The marker goes in before the run-mode byte because returnToApplication takes it as
        // proof of a completed update. If it cannot be written, the run ends with the actuator
        // still in its bootloader.
        if (writesEndMarker()) {
            const int marked =
                WriteEndMarker(chip_.writeBlock, chip_.bytesPerAddress, boot::kWriteProgram);
            if (stopped()) {
                return RunOutcome::Stopped;
            }
            if (marked < 0) {
                failure = {
                    CodeText("The end marker could not be written (code %1).", marked, ui_.words)};
                return RunOutcome::Failed;
            }
        }
        // A run that programmed nothing leaves a different value from one that wrote new firmware.
        runMode = settings_.noProgram ? boot::kRunConfigOnly : boot::kRunProgrammed;
    } else {
        status(words("FLASH empty or corrupt"));
    }
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    // Written in the corrupt case as well, so the actuator is told to stay. That case then fails
    // the run whatever these two writes returned.
    const auto [taken, copied] = writeRunModeBytes(runMode);
    if (runMode == boot::kStayInBootloader) {
        failure = {words("FLASH empty or corrupt: the reset vector holds no GOTO.")};
        return RunOutcome::Failed;
    }
    if (taken < 0) {
        failure = {CodeText("The run-mode byte could not be written (code %1).", taken, ui_.words)};
        return RunOutcome::Failed;
    }
    if (copied < 0) {
        // Where this device's bootloader reads the byte it has been taken; the copy for the
        // other kind of bootloader has not.
        reach_ = Reach::RunModeHalfWritten;
        failure = {Fill(words("The run-mode byte could not be written at %1 (code %2)."),
                        {"0x" + Hex(otherRunModeAddress()), std::to_string(copied)})};
        return RunOutcome::Failed;
    }
    return RunOutcome::Complete;
}

std::string BootloaderRun::configReport() {
    std::string report = words("CONFIG bits:") + " ";
    // A byte that cannot be read puts its code in the report and does not fail the run.
    for (uint32_t address : {0x300002u, 0x300003u, 0x300006u}) {
        report += "\r\n   0x" + Hex(address) + " - " + ReportValue(ReadConfigByte(address));
    }
    return report;
}

RunOutcome BootloaderRun::writeConfigRow() {
    status(words("Programming CONFIG bits ..."));
    // A device and chip without a row have nothing to write, which counts as success.
    const ConfigurationRow* row = FindConfigurationRow(settings_.deviceName, chip_.name);
    if (row == nullptr) {
        return RunOutcome::Complete;
    }
    int failedCode = 1;
    size_t failedPosition = 0;
    const auto writes = row->writes();
    // Only the first failure is kept, with its position counted from 1: if the second write
    // returns -3, the box ends in -3/2. Later bytes are still written unless the row asks to stop
    // at the first failure.
    for (size_t i = 0; i < writes.size(); ++i) {
        if (row->stopsAtFirstFailure && failedPosition != 0) {
            break;
        }
        const int result = WriteConfigByte(writes[i].address, writes[i].value);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
        if (result != 1 && failedPosition == 0) {
            failedCode = result;
            failedPosition = i + 1;
        }
    }
    if (failedPosition != 0) {
        return fail({words("Error programming CONFIG bits, code") + " " +
                     std::to_string(failedCode) + "/" + std::to_string(failedPosition)});
    }
    return RunOutcome::Complete;
}

// The run failed after the bootload request and before anything was written: the actuator is
// sent back to its application when it can be, and the box says which way it went.
RunOutcome BootloaderRun::failBeforeWriting(const Failure& failure) {
    // This must come before fail(), which closes the link needed here and builds its text from
    // reach_.
    reach_ = returnToApplication() ? Reach::SentBack : Reach::NotSentBack;
    return fail(failure);
}

// Only an actuator whose last programming completed goes back: its reset vector holds a GOTO
// and the last line of program memory the end marker, so that the half-written image of an
// update interrupted earlier is never started. Runs with the old run-mode byte never write the
// end marker and so never send the actuator back.
bool BootloaderRun::returnToApplication() {
    // An open link is reused; a new one is opened only when identification never got that far or a
    // retry left it closed.
    if (settings_.OldMode || (!linkOpen_ && !openLink(kProgrammingTimeout))) {
        return false;
    }
    if (readResetVector() != boot::kGotoOpcode) {
        return false;
    }
    // When the chip that answered is known, its own marker address is the one to check. Otherwise
    // each chip in targets_ is tried, and one intact marker is enough.
    const std::vector<ChipParameters> chips =
        chipSectionRead_ ? std::vector<ChipParameters>{chip_} : targets_;
    const bool complete = std::any_of(chips.begin(), chips.end(),
                                      [&](const ChipParameters& c) { return endMarkerIntact(c); });
    // The run-mode byte goes out only once the marker is confirmed and the window is still open;
    // with TryBoth set, both copies must be taken for this to count as sent back.
    return complete && !stopped() && WriteRunMode(boot::kRunProgrammed) == 1;
}

int BootloaderRun::readResetVector() {
    // Returns the byte, 0 to 255, or a negative code once the retries are used up. ReadConfigByte
    // sends a plain byte read, so it serves for this address as well.
    return retried([&] { return ReadConfigByte(boot::kResetVectorHigh); });
}

bool BootloaderRun::endMarkerIntact(const ChipParameters& chip) {
    constexpr uint8_t kLine = 16;
    BootRequest request{boot::kReadProgram,   kLine, {0, 0}, EndMarkerAddress(chip), 1,
                        chip.bytesPerAddress, 0};
    packet_.fill(0);
    // The length is tested first, so a short or failed reply is never compared. The buffer was
    // zeroed above, so an earlier reply cannot pass for the marker.
    return library_.ReadPIC(handle_, request, packet_.data()) >= kLine &&
           std::all_of(packet_.begin(), packet_.begin() + kLine,
                       [](uint8_t byte) { return byte == boot::kEndMarkerByte; });
}

std::optional<BootloaderRun::Failure> BootloaderRun::IdentifyDevice() {
    if (!linkOpen_) {
        handle_ = library_.OpenPIC(settings_.UsbID, 0, kProgrammingTimeout);
        if (handle_ < 0) {
            return Failure{words("USB connection impossible"), BoxIcon::Error, kCheckTheCable};
        }
        linkOpen_ = true;
    }
    // The two ID bytes hold the device code with the revision in the low five bits: a word of 4611
    // gives device code 144 and revision 3.
    const int32_t word = ReadDeviceId();
    if (word < 0) {
        return Failure{words("Communication error"), BoxIcon::Error, kCheckTheCable};
    }
    chip_.deviceCode = static_cast<uint32_t>(word) / 32;
    chip_.revision = static_cast<uint32_t>(word) % 32;
    // The list is keyed by the device code in decimal, whereas the messages show it in
    // hexadecimal.
    chip_.name = ini_.ReadIni("DEVICELIST", std::to_string(chip_.deviceCode));
    if (chip_.name.empty()) {
        chip_.name = "UNKNOWN";
    }
    // The section of the chip that answers, also when it is not one the device may carry: it
    // tells where the end marker lies should the actuator be sent back.
    const std::string sectionProblem =
        chip_.name == "UNKNOWN" ? "" : ReadChipSection(ini_, iniName(), chip_, ui_.words);
    chipSectionRead_ = chip_.name != "UNKNOWN" && sectionProblem.empty();
    // Identification only reports, so an unknown or unexpected chip is not refused here.
    if (settings_.identifyOnly) {
        return std::nullopt;
    }
    if (chip_.name == "UNKNOWN") {
        return Failure{Fill(words("Device code %1 Rev %2 not defined"),
                            {Hex(chip_.deviceCode), std::to_string(chip_.revision)}),
                       BoxIcon::Warning, kCheckTheFile};
    }
    if (settings_.targetChips.find(chip_.name) == std::string::npos) {
        return Failure{
            settings_.targetChips + ":" + chip_.name + " " + words("not defined for this hardware"),
            BoxIcon::None, kCheckTheFile};
    }
    // The section problem is held back until now, so that a chip foreign to this hardware is
    // reported as such first.
    if (!chipSectionRead_) {
        return Failure{sectionProblem, BoxIcon::Error, kCorrectTheParameterFile};
    }
    return std::nullopt;
}

int32_t BootloaderRun::ReadDeviceId() {
    BootRequest request{boot::kReadProgram, 2, {0, 0}, boot::kChipIdAddress, 1, 1, 0};
    packet_.fill(0);
    if (library_.ReadPIC(handle_, request, packet_.data()) < 1) {
        return -1;
    }
    // Low byte first: packet_ holding 0x03, 0x12 gives 18 * 256 + 3 = 4611. Results lie between 0
    // and 65535, so -1 cannot be mistaken for an ID.
    return packet_[1] * 256 + packet_[0];
}

// Sends one packet for each erase block, `high` included. From 0x0800 to 0x1FFF with blocks of 64
// bytes that is 6144 / 64 = 96 packets, the last at 0x1FC0. Returns 1 when done, 0 when stopped,
// or the first negative code.
int BootloaderRun::EraseProgramMemory(int32_t low, int32_t high) {
    ui_.window.setProgressRange(0, high - low);
    // The counter is 64 bits wide, so stepping past a `high` near the top of int32_t cannot
    // overflow.
    for (int64_t address = low; address <= high; address += chip_.eraseBlock) {
        ui_.window.setProgressValue(static_cast<int>(address - low));
        ui_.window.processEvents();
        if (stopped()) {
            return 0;
        }
        const auto a = static_cast<uint32_t>(address);
        // The address travels as three bytes, lowest first: 0x012340 goes out as 40, 23, 01.
        const int16_t result = sendPacket(
            {boot::kEraseProgram, 1, uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16)}, kEraseRetries);
        if (result < 0) {
            return result;
        }
    }
    return 1;
}

// Writes the work file line by line, 16 bytes at a time, and gives up at the first line that
// cannot be parsed or written. Returns 1, 0 when stopped, or a negative code; lines already
// written stay written.
int BootloaderRun::ProgramFromFile(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command,
                                   const std::string& file, int lineCount) {
    ui_.window.setProgressRange(0, lineCount);
    std::ifstream lines(file, std::ios::binary);
    // The zero test protects the division of each address below.
    if (!lines.is_open() || bytesPerAddress == 0) {
        return -1;
    }
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        ui_.window.setProgressValue(number);
        ui_.window.processEvents();
        if (stopped()) {
            return 0;
        }
        // The file is opened in binary mode, so a CRLF ending leaves its carriage return on the
        // line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::optional<WorkLine> parsed = ParseWorkLine(line);
        if (!parsed) {
            return -1;
        }
        // Work lines carry byte addresses while the request wants device addresses: byte address
        // 0x1000 at 2 bytes per address is sent as 0x800.
        const int16_t result = writeRecord(command, parsed->address / bytesPerAddress, writeBlock,
                                           bytesPerAddress, parsed->data.data(), 16);
        if (result < 0) {
            return result;
        }
    }
    // getline also ends the loop on a read error; without this test a file cut short that way
    // would count as fully programmed.
    return lines.bad() ? -1 : 1;
}

// Reads back every line the work file programs, consecutive lines together in blocks of up to
// kVerifyBlockBytes, as a second pass of the progress bar.
Verification BootloaderRun::VerifyProgramMemory(uint8_t bytesPerAddress, const std::string& file,
                                                int lineCount) {
    ui_.window.setProgressRange(0, lineCount);
    const auto image = ReadProgramImage(file);
    if (!image || bytesPerAddress == 0) {
        return {-1};
    }
    constexpr size_t kLine = 16;
    int verified = 0;
    for (auto block = image->begin(); block != image->end();) {
        ui_.window.setProgressValue(verified);
        ui_.window.processEvents();
        if (stopped()) {
            return {0};
        }
        auto end = block;
        uint32_t next = block->first;
        size_t length = 0;
        // Joins lines as long as each starts where the last one ended. Lines at 0x800, 0x810 and
        // 0x830 give one block of 32 bytes, if the limit allows, and another starting at 0x830.
        // The first line always qualifies, so the outer loop moves on.
        while (end != image->end() && end->first == next && length < kVerifyBlockBytes) {
            next += kLine;
            length += kLine;
            ++end;
        }
        BootRequest request{boot::kReadProgram,
                            static_cast<uint8_t>(length),
                            {0, 0},
                            block->first / bytesPerAddress,
                            1,
                            bytesPerAddress,
                            0};
        packet_.fill(0);
        const int16_t result = library_.ReadPIC(handle_, request, packet_.data());
        if (result < static_cast<int16_t>(length)) {
            return {result < 1 ? result : kIncompleteReply};
        }
        // `at` runs through the whole reply while `i` restarts with each line; `block` moves up to
        // `end`, which is where the next block begins.
        for (size_t at = 0; block != end; ++block, ++verified) {
            for (size_t i = 0; i < kLine; ++i, ++at) {
                // Reports the first differing byte with its byte address, the value from the file
                // and the value read.
                if (packet_[at] != block->second[i]) {
                    return {0, block->first + static_cast<uint32_t>(i), block->second[i],
                            packet_[at]};
                }
            }
        }
    }
    // `verified` counts the lines of the image before each read, so the bar needs this last step
    // to reach its end.
    ui_.window.setProgressValue(lineCount);
    return {1};
}

// Returns the byte, 0 to 255, or a negative code. Any byte address works, not only configuration
// bytes.
int BootloaderRun::ReadConfigByte(uint32_t address) {
    const int16_t result = sendPacket(
        {boot::kReadByte, 1, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16)}, 1);
    if (result < 0) {
        return result;
    }
    // The data byte follows the head in the reply, so a reply no longer than the head holds no
    // data; reading on would return a zero left by the clearing in sendPacket.
    if (result <= static_cast<int16_t>(boot::kHeadLength)) {
        return kIncompleteReply;
    }
    return packet_[boot::kHeadLength];
}

// Goes through retried(), so one call can take several seconds and may leave a different handle_
// behind. Success is always reported as 1, which writeConfigRow compares against.
int BootloaderRun::WriteConfigByte(uint32_t address, uint8_t value) {
    const int result = retried([&] {
        return sendPacket({boot::kWriteConfig, 1, uint8_t(address), uint8_t(address >> 8),
                           uint8_t(address >> 16), value},
                          1);
    });
    return result < 0 ? result : 1;
}

int BootloaderRun::WriteEndMarker(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command) {
    if (bytesPerAddress == 0) {
        return -1;
    }
    std::array<uint8_t, 16> marker;
    marker.fill(boot::kEndMarkerByte);
    // Same line as EndMarkerAddress gives for chip_, which is where endMarkerIntact looks in a
    // later run.
    const uint32_t lastLine = static_cast<uint32_t>(chip_.pmRangeHigh) & ~0xFu;
    const int16_t result = writeRecord(command, lastLine / bytesPerAddress, writeBlock,
                                       bytesPerAddress, marker.data(), 16);
    return result < 0 ? result : 1;
}

int BootloaderRun::WriteRunMode(uint8_t value) {
    const auto [taken, copied] = writeRunModeBytes(value);
    // 1 only when both writes were taken; if both failed, the code of the first is returned.
    return taken < 0 ? taken : copied < 0 ? copied : 1;
}

BootloaderRun::RunModeWrites BootloaderRun::writeRunModeBytes(uint8_t value) {
    // The address this device's bootloader reads goes first, and the other one is still tried if
    // that fails. Without TryBoth the second result is set to 1, so callers can test both the same
    // way.
    const int16_t taken = writeRunModeAt(runModeAddress(), value);
    return {taken, settings_.TryBoth ? writeRunModeAt(otherRunModeAddress(), value) : int16_t{1}};
}

uint32_t BootloaderRun::runModeAddress() const {
    return settings_.OldMode ? boot::kOldRunModeAddress : boot::kRunModeAddress;
}

uint32_t BootloaderRun::otherRunModeAddress() const {
    return settings_.OldMode ? boot::kRunModeAddress : boot::kOldRunModeAddress;
}

int16_t BootloaderRun::writeRunModeAt(uint32_t address, uint8_t value) {
    return writeRecord(boot::kWriteEeprom, address, 1, 1, &value, 1);
}

// Also passed to programRange for the HEX checks, so the range used there and the write in
// finish() follow the same rule.
bool BootloaderRun::writesEndMarker() const {
    return !settings_.noProgram && !settings_.OldMode;
}

// May be called at any time and more than once: linkOpen_ makes sure a handle is closed a single
// time.
void BootloaderRun::CloseLink() {
    if (linkOpen_) {
        library_.ClosePIC(handle_);
        linkOpen_ = false;
    }
}

std::string BootloaderRun::iniName() const {
    return place_.name + ".INI";
}

// Drops an open link first, so at most one is held. After a failure handle_ keeps the library's
// code, which retried() passes on.
bool BootloaderRun::openLink(int32_t timeout) {
    CloseLink();
    handle_ = library_.OpenPIC(settings_.UsbID, 0, timeout);
    linkOpen_ = handle_ >= 1;
    return linkOpen_;
}

// Repeats a failed send after closing the link, waiting and opening it again. A reopening that
// fails uses up a retry too. A closed window ends it with the last failure, so callers ask
// stopped() before reporting the code.
int BootloaderRun::retried(const std::function<int()>& send) {
    int result = send();
    for (int retry = 0; result < 0 && retry < kRetries; ++retry) {
        CloseLink();
        waitSeconds(2);
        if (stopped()) {
            return result;
        }
        if (!openLink(kProgrammingTimeout)) {
            // A handle of 0 is also a failure but is not negative; turning it into -1 keeps the
            // loop going and stops callers from reading it as success.
            result = handle_ < 0 ? handle_ : -1;
            continue;
        }
        result = send();
    }
    return result;
}

// The library call returns nothing, so whether the request was obeyed shows only in what the
// actuator does next.
void BootloaderRun::sendBootloadRequest() {
    auto command = BootloadCommand();
    library_.SendRawData(handle_, command.data(), settings_.requestLength);
}

// Request and reply share packet_: the head is overwritten by the answer, which callers must read
// before the next packet. Clearing it first keeps bytes of an earlier reply from being taken for
// new ones.
int16_t BootloaderRun::sendPacket(std::initializer_list<uint8_t> head, int32_t retries) {
    packet_.fill(0);
    std::copy(head.begin(), head.end(), packet_.begin());
    return library_.SendGetPacket(handle_, packet_.data(), static_cast<int32_t>(head.size()),
                                  kReplyLimit, retries);
}

// bytesPerBlock and bytesPerAddress have the same type and sit side by side, so swapping them
// compiles without a warning. `address` is in device units: callers divide byte addresses
// beforehand.
int16_t BootloaderRun::writeRecord(uint8_t command, uint32_t address, uint8_t bytesPerBlock,
                                   uint8_t bytesPerAddress, uint8_t* data, uint8_t length) {
    BootRequest request{command, length, {0, 0}, address, bytesPerBlock, bytesPerAddress, 0};
    return library_.WritePIC(handle_, request, data);
}

// Pumping events here shows the text at once and lets a close request register before the caller
// next asks stopped().
void BootloaderRun::status(const std::string& text) {
    ui_.window.setStatus(text);
    ui_.window.processEvents();
}

// Does not pump events itself, so a loop that relies on it has to call processEvents as well.
bool BootloaderRun::stopped() {
    return ui_.window.windowClosed();
}

// Waits until the clock's seconds have advanced by `seconds`, keeping the window alive; a clock
// set back ends the wait rather than stretching it.
void BootloaderRun::waitSeconds(int seconds) {
    // The clock is compared in whole seconds, so a wait of 2 lasts between one and two seconds:
    // begun at 10.9 it ends at 12.0. A clock set forward ends it early.
    const int64_t start = SecondsOf(ui_.clock.now());
    for (;;) {
        ui_.window.processEvents();
        const int64_t now = SecondsOf(ui_.clock.now());
        if (stopped() || now < start || now - start >= seconds) {
            return;
        }
        ui_.clock.sleepMs(kWaitStepMs);
    }
}

// Counts its own sleeps rather than reading the clock, so clock changes do not matter. The time is
// rounded up to whole steps: 50 ms takes three, or 60 ms.
void BootloaderRun::waitMilliseconds(int milliseconds) {
    for (int waited = 0; waited < milliseconds && !stopped(); waited += kWaitStepMs) {
        ui_.window.processEvents();
        ui_.clock.sleepMs(kWaitStepMs);
    }
}

void BootloaderRun::box(const std::string& text, BoxIcon icon) {
    ui_.dialogs.showMessage(text, ui_.title, BoxButtons::Ok, icon);
}

// Callers set reach_ beforehand, since the box joins what went wrong, the state of the actuator
// and the advice. The link is closed before the box waits for the user. `text` arrives translated,
// whereas `advice` is translated here.
RunOutcome BootloaderRun::fail(const Failure& failure) {
    CloseLink();
    box(failure.text + "\r\n" + reachText() +
            (failure.advice.empty() ? "" : "\r\n" + words(failure.advice)),
        failure.icon);
    return RunOutcome::Failed;
}

}  // namespace mx
