#include "calibration/Factory.h"

#include <limits>

#include "calibration/Calibration.h"
#include "calibration/Numbers.h"
#include "calibration/Programming.h"
#include "calibration/Units.h"
#include "device/Encodings.h"
#include "device/FullRead.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"

namespace mx {

namespace {

constexpr long kWordMax = 65535;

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

std::optional<long> StoredWord(double value, double scale) {
    const long word = RoundHalfEven(value * scale);
    if (word < 0 || word > kWordMax) {
        return std::nullopt;
    }
    return word;
}

std::optional<int32_t> SerialNumber(double value) {
    const long whole = RoundHalfEven(value);
    if (whole < std::numeric_limits<int32_t>::min() ||
        whole > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(whole);
}

Factory::Factory(Screen& screen) : screen_(screen) {
    screen_("ProgNumeroSerie").onClick = [this] { ProgNumeroSerie_Click(); };
    screen_("cmdAutotest").onClick = [this] { cmdAutotest_Click(); };
    screen_("CommandPrgVoltage").onClick = [this] { CommandPrgVoltage_Click(); };
    screen_("QSNQuickSet").onClick = [this] { ReglageRapide(); };
}

void Factory::ProgNumeroSerie_Click() {
    // These factory texts are shown as they stand, whatever the language.
    const auto value = ValueOf(screen_, screen_("ValeurNumeroSerie"));
    if (!value) {
        OkBox("Le n° de série n'est pas valide");
        return;
    }
    if (*value > std::numeric_limits<int32_t>::max()) {
        OkBox("Le n° de série est trop grand (> 32 bits)");
        return;
    }
    const auto serial = SerialNumber(*value);
    if (!serial) {
        OkBox("Le n° de série n'est pas valide");
        return;
    }
    const auto bytes = EntierVersOctets(*serial);
    for (int i = 0; i < 4; ++i) {
        screen_.memory.EcritEEprom(address::kSerialNumber + i, bytes[i]);
    }
}

void Factory::cmdAutotest_Click() {
    const Command command = commands::Autotest();
    ByteArray reply;
    screen_.memory.send(command.bytes, command.replyLength, reply);
}

void Factory::CommandPrgVoltage_Click() {
    const auto high = ValueOf(screen_, screen_("ValeurTensionhaute"));
    const auto highWord = high ? StoredWord(*high, kCountsPerVolt) : std::nullopt;
    if (!highWord) {
        OkBox(screen_.T("Invalid High Value"));
        return;
    }
    const auto low = ValueOf(screen_, screen_("ValeurTensionBasse"));
    const auto lowWord = low ? StoredWord(*low, kCountsPerVolt) : std::nullopt;
    if (!lowWord) {
        OkBox(screen_.T("Invalid Low Value"));
        return;
    }
    if (!(*low < *high)) {
        OkBox(screen_.T("Low Value must be < to high value"));
        return;
    }
    const auto delay = ValueOf(screen_, screen_("ValeurTempoTension"));
    const auto delayWord = delay ? StoredWord(*delay, 1) : std::nullopt;
    if (!delayWord) {
        OkBox(screen_.T("Invalid Tempo Value"));
        return;
    }
    bool ok = WriteWord(screen_, address::kHighVoltage, *highWord);
    ok = WriteWord(screen_, address::kLowVoltage, *lowWord) && ok;
    ok = WriteWord(screen_, address::kHighVoltageDelay, *delayWord) && ok;
    screen_.fullRead->Lire_Click();
    // A failed write has shown its own box; no success message after it.
    if (ok) {
        OkBox(screen_.T("Voltage Configuration done"));
    }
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
    screen_("ModeCalibration").setSelected(0);
    screen_("ListeUnites").setSelected(1);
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
    screen_("ValeurAction").setText("0");
    screen_("ValeurRepos").setText("0");
    screen_("BandeMorte").setText("1");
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
    screen_("ValeurEtalonnageHaut", 0).setText("0");
    screen_("ValeurEtalonnageBas", 0).setText("0");
    screen_("ValeurEtalonnageHaut", 1).setText("200");
    screen_("ValeurEtalonnageBas", 1).setText("20");
    screen_("ValeurEtalonnageTopBas").setText("1");
    screen_("ValeurEtalonnageTopHaut").setText("1");
}

void Factory::OkBox(const std::string& text) {
    screen_.services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::None);
}

}  // namespace mx
