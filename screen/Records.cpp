/*
 * Shows the actuator's modification records and clears its counters on request. Both clearing
 * handlers take the same path: open the history event, ask, write with the link's own failure
 * messages held back, read back, then close with one message. showRecords only fills the labels
 * from the image, whereas ShowRecords reads the actuator first. The constructor also hands
 * showRecords to the FullRead, which can then refresh the labels itself.
 */
#include "screen/Records.h"
#include "screen/Controls.h"

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "platform/CodePage.h"
#include "screen/OperationEvent.h"

namespace mx {

namespace {

constexpr char kClearCpuCountersQuestion[] =
    "Clear the ten CPU counters of the actuator? Their present values will be lost.";
constexpr char kClearCpuCountersFailed[] = "Clearing the CPU counters did not finish.";
constexpr char kCpuCountersCleared[] = "The ten CPU counters have been cleared.";
constexpr char kClearStatisticsQuestion[] =
    "Clear the motor statistics of the actuator (number and total duration of the motor "
    "commands)? Their present values will be lost.";
constexpr char kClearStatisticsFailed[] = "Clearing the motor statistics did not finish.";
constexpr char kStatisticsCleared[] = "The motor statistics have been cleared.";

}  // namespace

Records::Records(Screen& screen, FullRead& fullRead)
    : screen_(screen), fullRead_(fullRead), writer_(screen.memory, screen.services) {
    fullRead_.showRecords = [this] { showRecords(); };
    screen_(control::RazCtn).onClick = [this] { RazCtn_Click(); };
    screen_(control::RazCompteurs).onClick = [this] { RazCompteurs_Click(); };
}

// The label is refreshed even after a failed read and then shows whatever the image holds; the
// result tells only how the read went.
bool Records::LitDateModif(int adresse, form::Control& label) {
    const bool read = fullRead_.reader().readRecord(adresse);
    showRecord(adresse, label);
    return read;
}

// Three cases are kept apart: "--" when the image has no value for the record, ".." when it has
// one but the record is not present, otherwise the date and who made the change.
void Records::showRecord(int adresse, form::Control& label) {
    const Reading<ModificationRecord> record = screen_.image.recordAt(adresse);
    if (!record.value) {
        label.setText("--");
        return;
    }
    if (!record.value->present()) {
        label.setText("..");
        return;
    }
    // A stamp that could not be read shows as nothing after the date.
    label.setText(SecondesVersDate(record.value->stamp, screen_.services.locale) + " " +
                  record.value->who.value_or(""));
}

bool Records::ShowRecords() {
    const bool read = fullRead_.reader().readRecords();
    showRecords();
    return read;
}

void Records::showRecords() {
    // k picks both the record and its label, so the labels must stand in the order of kRecords.
    for (int k = 0; k < 5; ++k) {
        showRecord(param::Of(param::kRecords[k]).address, screen_(control::Labelvaldatemod, k));
    }
}

void Records::RazCtn_Click() {
    // Opened before the question, so that an answer of Cancel is noted in the history too.
    OperationEvent event(screen_, history::Operation::CountersCleared, "CPU counters");
    if (!screen_.confirm(screen_.T(kClearCpuCountersQuestion))) {
        return;
    }
    Memory::QuietFailures quiet(screen_.memory);
    // Each box turns to 0 only after its own counter was cleared. If the exchange for j = 4 fails,
    // boxes 0 to 3 show 0, the others keep their text, and the clearing is not stamped.
    for (int j = 0; j < 10; ++j) {
        if (!ClearCpuCounter(screen_.memory, j)) {
            screen_.tellWriteFailed(kClearCpuCountersFailed);
            return;
        }
        screen_(control::ctn_text, j).setText("0");
    }
    if (!writer_.EcritDateModif(address::kLastCounterClear)) {
        screen_.tellWriteFailed(kClearCpuCountersFailed);
        return;
    }
    // The stamp just written is read again along with the counters. From here the clearing itself
    // has gone through, so a failure is told as one of the read back.
    if (!ShowRecords() || !fullRead_.LitCompteurs()) {
        screen_.tellReadBackFailed(kCpuCountersCleared);
        return;
    }
    if (!screen_.memory.ForceRelectureCompteur()) {
        screen_.tellWriteFailed(kClearCpuCountersFailed);
        return;
    }
    // Nothing here calls event.done(); the event learns of the success through the Screen.
    screen_.tellDone(screen_.T(kCpuCountersCleared));
}

void Records::RazCompteurs_Click() {
    OperationEvent event(screen_, history::Operation::CountersCleared, "motor statistics");
    if (!screen_.confirm(screen_.T(kClearStatisticsQuestion))) {
        return;
    }
    Memory::QuietFailures quiet(screen_.memory);
    // No modification record is stamped for the statistics, so the read back below leaves the
    // records out.
    if (!ClearMotorStatistics(screen_.memory)) {
        screen_.tellWriteFailed(kClearStatisticsFailed);
        return;
    }
    if (!fullRead_.LitParametres()) {
        screen_.tellReadBackFailed(kStatisticsCleared);
        return;
    }
    screen_.tellDone(screen_.T(kStatisticsCleared));
}

}  // namespace mx
