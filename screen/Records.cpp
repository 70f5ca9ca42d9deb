#include "screen/Records.h"
#include "screen/Controls.h"

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "platform/CodePage.h"
#include "screen/FullRead.h"

namespace mx {

Records::Records(Screen& screen) : screen_(screen), writer_(screen.memory, screen.services) {
    screen_(control::RazCtn).onClick = [this] { RazCtn_Click(); };
    screen_(control::RazCompteurs).onClick = [this] { RazCompteurs_Click(); };
}

void Records::LitDateModif(int adresse, form::Control& label) {
    screen_.fullRead->reader().readRecord(adresse);
    showRecord(adresse, label);
}

void Records::showRecord(int adresse, form::Control& label) {
    // The date as the window has always shown it: a failed byte counts as 0.
    const int32_t stamp = OctetsVersEntier(screen_.image.zeroFilled(adresse, 4));
    if (stamp == 0 || stamp == -1) {
        label.setText("..");
        return;
    }
    // A stamp that could not be read shows as nothing after the date.
    const Reading<ByteArray> who = screen_.image.bytes(adresse + 4, address::kStampLength);
    label.setText(
        SecondesVersDate(stamp, screen_.services.locale) + " " +
        (who.value ? FromWindows1252(std::string(who.value->begin(), who.value->end())) : ""));
}

void Records::ShowRecords() {
    screen_.fullRead->reader().readRecords();
    showRecords();
}

void Records::showRecords() {
    for (int k = 0; k < 5; ++k) {
        showRecord(param::Of(param::kRecords[k]).address, screen_(control::Labelvaldatemod, k));
    }
}

void Records::RazCtn_Click() {
    for (int j = 0; j < 10; ++j) {
        ClearCpuCounter(screen_.memory, j);
        screen_(control::ctn_text, j).setText("0");
    }
    EcritDateModif(address::kLastCounterClear);
    ShowRecords();
    screen_.fullRead->LitCompteurs();
    screen_.memory.ForceRelectureCompteur();
}

void Records::RazCompteurs_Click() {
    if (!ClearMotorStatistics(screen_.memory)) {
        return;
    }
    screen_.fullRead->LitParametres();
}

}  // namespace mx
