#include "screen/Factory.h"
#include "screen/Controls.h"

#include <limits>

#include "device/Requests.h"
#include "device/Writes.h"
#include "screen/Calibration.h"
#include "screen/FullRead.h"
#include "screen/Programming.h"
#include "screen/Units.h"

namespace mx {

using param::Id;

namespace {

// Clears the quick-set mark however the quick set ends.
class QuickSetMark {
  public:
    explicit QuickSetMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~QuickSetMark() { mark_ = false; }
    QuickSetMark(const QuickSetMark&) = delete;
    QuickSetMark& operator=(const QuickSetMark&) = delete;

  private:
    bool& mark_;
};

}  // namespace

std::optional<int64_t> PowerSettingWord(Screen& screen, const form::Control& box, param::Id id) {
    const auto value = ValueOf(screen, box);
    const param::Parameter& row = param::Of(id);
    const auto word = value ? param::StoredFor(row, *value) : std::nullopt;
    if (!word || !param::StoredWithinLimits(row, *word)) {
        return std::nullopt;
    }
    return word;
}

Factory::Factory(Screen& screen) : screen_(screen) {
    screen_(control::ProgNumeroSerie).onClick = [this] { ProgNumeroSerie_Click(); };
    screen_(control::cmdAutotest).onClick = [this] { cmdAutotest_Click(); };
    screen_(control::CommandPrgVoltage).onClick = [this] { CommandPrgVoltage_Click(); };
    screen_(control::QSNQuickSet).onClick = [this] { ReglageRapide(); };
}

void Factory::ProgNumeroSerie_Click() {
    // These factory texts are shown as they stand, whatever the language.
    const auto value = ValueOf(screen_, screen_(control::ValeurNumeroSerie));
    if (!value) {
        OkBox("Le n° de série n'est pas valide");
        return;
    }
    if (*value > std::numeric_limits<int32_t>::max()) {
        OkBox("Le n° de série est trop grand (> 32 bits)");
        return;
    }
    const auto serial = param::StoredFor(param::Of(Id::SerialNumber), *value);
    if (!serial) {
        OkBox("Le n° de série n'est pas valide");
        return;
    }
    WriteStored(screen_.memory, Id::SerialNumber, *serial);
}

void Factory::cmdAutotest_Click() {
    StartSelfTest(screen_.memory);
}

void Factory::CommandPrgVoltage_Click() {
    const auto highWord =
        PowerSettingWord(screen_, screen_(control::ValeurTensionhaute), Id::HighVoltage);
    if (!highWord) {
        OkBox(screen_.T("Invalid High Value"));
        return;
    }
    const auto lowWord =
        PowerSettingWord(screen_, screen_(control::ValeurTensionBasse), Id::LowVoltage);
    if (!lowWord) {
        OkBox(screen_.T("Invalid Low Value"));
        return;
    }
    // The typed numbers are compared, not the stored words.
    if (!(*ValueOf(screen_, screen_(control::ValeurTensionBasse)) <
          *ValueOf(screen_, screen_(control::ValeurTensionhaute)))) {
        OkBox(screen_.T("Low Value must be < to high value"));
        return;
    }
    const auto delayWord =
        PowerSettingWord(screen_, screen_(control::ValeurTempoTension), Id::HighVoltageDelay);
    if (!delayWord) {
        OkBox(screen_.T("Invalid Tempo Value"));
        return;
    }
    const bool ok = WritePowerSettings(*highWord, *lowWord, *delayWord);
    screen_.fullRead->Lire_Click();
    // A failed write has shown its own box; no success message after it.
    if (ok) {
        OkBox(screen_.T("Voltage Configuration done"));
    }
}

bool Factory::WritePowerSettings(int64_t high, int64_t low, int64_t delay) {
    bool ok = WriteStored(screen_.memory, Id::HighVoltage, high);
    ok = WriteStored(screen_.memory, Id::LowVoltage, low) && ok;
    return WriteStored(screen_.memory, Id::HighVoltageDelay, delay) && ok;
}

void Factory::ReglageRapide() {
    if (screen_.calibration->ModeEtalonnage) {
        // Toggling would leave the calibration in progress instead of entering a new one.
        OkBox(screen_.T("You must complete or cancel the calibration"));
        return;
    }
    bool done = false;
    {
        QuickSetMark mark(QuickSetRunning);
        done = RunQuickSet();
    }
    // A step that failed has shown its own box; the quick set stops there without a success.
    if (done) {
        OkBox(screen_.T("MXA/MXB Quick Set"));
    }
}

bool Factory::RunQuickSet() {
    Calibration& calibration = *screen_.calibration;
    screen_(control::ModeCalibration).setSelected(0);
    screen_(control::ListeUnites).setSelected(1);
    if (!calibration.Etalonnage_Click()) {
        // An entry whose version read failed stays in calibration mode, and Cancel Calibration
        // is on a page the Maintenance tab cannot reach: the quick set takes that way out.
        if (calibration.ModeEtalonnage) {
            calibration.CancelCalibration();
        }
        return false;
    }
    FillQuickSetValues();
    if (!calibration.Etalonnage_Click()) {
        return false;
    }
    screen_.services.clock.sleepMs(kQuickSetWaitMs);
    screen_(control::ValeurAction).setText("0");
    screen_(control::ValeurRepos).setText("0");
    screen_(control::BandeMorte).setText("1");
    if (!screen_.programming->Programmer_Click()) {
        return false;
    }
    return calibration.EcritDateEtalonnage();
}

void Factory::FillQuickSetValues() {
    // The range starts from the zeroes of a unit selection whatever was on screen, also when the
    // unit was already selected, so that the order checks do not refuse the new values.
    screen_.units->ListeUnites_Click();
    // Values placed in the left column convert into the right one as if typed there.
    screen_.units->IndexFocus = 1;
    screen_(control::ValeurEtalonnageHaut, 0).setText("0");
    screen_(control::ValeurEtalonnageBas, 0).setText("0");
    screen_(control::ValeurEtalonnageHaut, 1).setText("200");
    screen_(control::ValeurEtalonnageBas, 1).setText("20");
    screen_(control::ValeurEtalonnageTopBas).setText("1");
    screen_(control::ValeurEtalonnageTopHaut).setText("1");
}

void Factory::OkBox(const std::string& text) {
    screen_.services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::None);
}

}  // namespace mx
