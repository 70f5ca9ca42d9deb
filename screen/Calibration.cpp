#include "screen/Calibration.h"

#include "calibration/Arithmetic.h"
#include "device/Requests.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"
#include "screen/Factory.h"
#include "screen/FullRead.h"
#include "screen/Programming.h"
#include "screen/Records.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx {

namespace {
constexpr int kLowSignal = 4;
constexpr int kHighSignal = 20;
}  // namespace

Calibration::Calibration(Screen& screen) : screen_(screen) {
    screen_("Etalonnage").onClick = [this] { Etalonnage_Click(); };
    screen_("ExitEtalonnage").onClick = [this] { ExitEtalonnage_Click(); };
    screen_("SetRange").onClick = [this] { SetRange_Click(); };
    screen_("ModeCalibration").onClick = [this] { ModeCalibration_Click(); };
    screen_("EtalonnagePointBas").onClick = [this] { EtalonnagePointBas_Click(); };
    screen_("EtalonnagepointHaut").onClick = [this] { EtalonnagepointHaut_Click(); };
    screen_("MoteurPlus").onClick = [this] { MoteurPlus_Click(); };
    screen_("MoteurMoins").onClick = [this] { MoteurMoins_Click(); };
    screen_("ArretMoteur").onClick = [this] { ArretMoteur_Click(); };
}

bool Calibration::Etalonnage_Click() {
    return ModeEtalonnage ? Leave() : Enter();
}

bool Calibration::Enter() {
    if (!VerifiePoints()) {
        return false;
    }
    ModeEtalonnage = true;
    if (!QuickSetRunning()) {
        const BoxAnswer answer = screen_.services.dialogs.showMessage(
            screen_.T("You are going to put the e-Torq in calibration mode (Led Blink Red/green) "),
            "", BoxButtons::OkCancel, BoxIcon::Question);
        if (answer != BoxAnswer::Ok) {
            ModeEtalonnage = false;
            return false;
        }
    }
    ShowPointFrames(IsStatic());
    screen_.fullRead->LitVersion();
    const bool versionRead = !screen_.memory.failed();
    AnnuleEtalonnage = false;
    screen_("ExitEtalonnage").setVisible(true);
    screen_("Etalonnage").setVisible(false);
    if (!versionRead) {
        // Nothing was sent; the state stays Calibrating and Cancel Calibration leads out.
        return false;
    }
    screen_.state.PointHaut = false;
    screen_.state.PointBas = false;
    screen_("SetRange").setVisible(true);
    screen_("ShapeSetRange").setVisible(true);
    if (!EnterCalibrationMode(screen_.memory)) {
        ModeEtalonnage = false;
        // Back to the idle buttons, so that "Write Set Range" cannot start a new entry.
        ShowIdleButtons();
        return false;
    }
    return true;
}

bool Calibration::Leave() {
    if (!VerifiePoints()) {
        return false;
    }
    if (!AnnuleEtalonnage && !RangeCanBeStored()) {
        return false;
    }
    ModeEtalonnage = false;
    bool travelSent = true;
    if (IsStatic() && !AnnuleEtalonnage) {
        travelSent = EcritEtalonnageStatique();
    }
    ShowIdleButtons();
    screen_("ExitEtalonnage").setVisible(false);
    // An actuator that stopped answering may still be in calibration mode: Cancel Calibration
    // stays offered so that the leave command can be sent once it answers again.
    if (!EcritDateEtalonnage()) {
        screen_("ExitEtalonnage").setVisible(true);
        return false;
    }
    const std::optional<uint8_t> reply = LeaveCalibrationMode(screen_.memory);
    if (!reply) {
        screen_("ExitEtalonnage").setVisible(true);
        return false;
    }
    if (*reply != 1) {
        ShowRefusedExit();
        return false;
    }
    if (AnnuleEtalonnage) {
        AnnuleEtalonnage = false;
        screen_.fullRead->Lire_Click();
        return true;
    }
    const bool stored = EcritParametresEtalonnage();
    if (!QuickSetRunning() && stored) {
        screen_.services.dialogs.showMessage(screen_.T("Calibration done"), "", BoxButtons::Ok,
                                             BoxIcon::None);
    }
    screen_.fullRead->Lire_Click();
    return stored && travelSent;
}

void Calibration::ShowRefusedExit() {
    screen_.state.PointHaut = false;
    screen_.state.PointBas = false;
    for (const char* name :
         {"ExitEtalonnage", "MoteurPlus", "MoteurMoins", "ArretMoteur", "EtalonnagepointHaut",
          "EtalonnagePointBas", "ValeurEtalonnageTopHaut", "ValeurEtalonnageTopBas",
          "LabelEtalonnagePointHaut", "LabelEtalonnagePointBas"}) {
        screen_(name).setVisible(true);
    }
    ErrorBox("Error quitting calibration, please retry");
    screen_.fullRead->Lire_Click();
}

void Calibration::ExitEtalonnage_Click() {
    const BoxAnswer answer = screen_.services.dialogs.showMessage(
        screen_.T("Are you sure ? "), screen_.T("Cancel Calibration"), BoxButtons::OkCancel,
        BoxIcon::Question);
    if (answer == BoxAnswer::Ok) {
        CancelCalibration();
    }
}

void Calibration::CancelCalibration() {
    // A refused check changes nothing, so an idle program is not left believing it calibrates.
    if (!VerifiePoints()) {
        return;
    }
    AnnuleEtalonnage = true;
    ModeEtalonnage = true;
    ShowPointFrames(IsStatic());
    Etalonnage_Click();
}

void Calibration::SetRange_Click() {
    Etalonnage_Click();
    screen_.records->EcritDateModif(address::kLastCalibration);
}

void Calibration::ModeCalibration_Click() {
    const int mode = screen_("ModeCalibration").selected();
    if (mode == 0 || mode == 1) {
        const bool dynamic = mode == 1;
        ShowPointFrames(!dynamic);
        screen_("EtalonnagePointBas").setVisible(dynamic);
        screen_("EtalonnagepointHaut").setVisible(dynamic);
        screen_("ValeurEtalonnageTopBas").setVisible(!dynamic);
        screen_("ValeurEtalonnageTopHaut").setVisible(!dynamic);
        screen_("ValeurEtalonnageHautReel", 0).setVisible(dynamic);
        screen_("ValeurEtalonnageHautReel", 1).setVisible(dynamic);
        screen_("LabelValue20Reel").setVisible(dynamic);
        screen_("LabelEtalonnagePointBas")
            .setText(screen_.T(dynamic ? "4 - Adjust valve to 4 mA pressure"
                                       : "4 - Turns to Low Point"));
        screen_("LabelEtalonnagePointHaut")
            .setText(screen_.T(dynamic ? "5 - Adjust valve to 20 mA pressure"
                                       : "5 - Turns to High Point"));
    }
    screen_.summary->Donne_Resume(false);
}

bool Calibration::VerifiePoints() {
    if (!ValueOf(screen_, screen_("ValeurEtalonnageHaut", kRightColumn))) {
        ErrorBox("Le point haut n'est pas valide");
        return false;
    }
    if (!ValueOf(screen_, screen_("ValeurEtalonnageBas", kRightColumn))) {
        ErrorBox("Le point bas n'est pas valide");
        return false;
    }
    return true;
}

bool Calibration::RangeCanBeStored() {
    const int unit = screen_("ListeUnites").selected();
    for (const char* name : {"ValeurEtalonnageHaut", "ValeurEtalonnageBas"}) {
        for (const int column : {kRightColumn, kLeftColumn}) {
            const auto value = ValueOf(screen_, screen_(name, column));
            if (!value || !RangeValueFits(*value, unit, column)) {
                ErrorBox(name == std::string("ValeurEtalonnageHaut")
                             ? "Le point haut n'est pas valide"
                             : "Le point bas n'est pas valide");
                return false;
            }
        }
    }
    return true;
}

bool Calibration::EcritEtalonnageStatique() {
    const auto highTurns = ValueOf(screen_, screen_("ValeurEtalonnageTopHaut"));
    const auto lowTurns = ValueOf(screen_, screen_("ValeurEtalonnageTopBas"));
    if (!highTurns || !lowTurns) {
        ErrorBox("Number of turns not numeric");
        return false;
    }
    const auto low = ValueOf(screen_, screen_("ValeurEtalonnageBas", kRightColumn));
    const auto high = ValueOf(screen_, screen_("ValeurEtalonnageHaut", kRightColumn));
    if (low && high && *low > *high) {
        ErrorBox("Le point haut est < au point bas");
        return false;
    }
    screen_.store.EcritParametre("Rapport", std::to_string(kTopsPerTurn));
    return SendTravel(*lowTurns, *highTurns);
}

bool Calibration::SendTravel(double lowTurns, double highTurns) {
    const auto lowTops = TurnsToTops(lowTurns);
    if (!TopsFit(lowTops, lowTurns, "Turns to Low Points > ", "Turns to Low Points < ")) {
        return false;
    }
    const auto highTops = TurnsToTops(highTurns);
    if (!TopsFit(highTops, highTurns, "Turns to high Points > ", "Turns to high Points < ")) {
        return false;
    }
    // TurnsToTops keeps both within what the command carries; nothing goes if it ever refuses.
    return mx::SendTravel(screen_.memory, *lowTops, *highTops);
}

bool Calibration::TopsFit(std::optional<int> tops, double turns, const char* tooManyKey,
                          const char* negativeKey) {
    if (tops) {
        return true;
    }
    const char separator = screen_.services.locale.decimalSeparator();
    // The bound stated is the one tested: 65535 tops, about 144 turns.
    const std::string text =
        turns < 0
            ? screen_.T(negativeKey) + FormatNumber(0, "0.0", separator)
            : screen_.T(tooManyKey) + FormatNumber(kTopsLimit / kTopsPerTurn, "0.0", separator);
    screen_.services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::Error);
    return false;
}

bool Calibration::EcritDateEtalonnage() {
    return WriteCalibrationDate(screen_.memory, screen_.services.clock.now());
}

bool Calibration::EcritParametresEtalonnage() {
    const WriteResult range = WriteRangeBlock(screen_.memory, BoxRange());
    if (range == WriteResult::NotStarted) {
        return false;
    }
    return screen_.programming->WriteTimesAndDeadBand() && range == WriteResult::Written;
}

RangeValues Calibration::BoxRange() {
    RangeValues range;
    range.unit = screen_("ListeUnites").selected();
    for (const int column : {kRightColumn, kLeftColumn}) {
        range.high[column] = ValueOf(screen_, screen_("ValeurEtalonnageHaut", column)).value_or(0);
        range.low[column] = ValueOf(screen_, screen_("ValeurEtalonnageBas", column)).value_or(0);
    }
    return range;
}

void Calibration::EtalonnagePointBas_Click() {
    SendPoint(false);
}

void Calibration::EtalonnagepointHaut_Click() {
    SendPoint(true);
}

void Calibration::SendPoint(bool high) {
    const auto low = ValueOf(screen_, screen_("ValeurEtalonnageBas", kRightColumn));
    const auto top = ValueOf(screen_, screen_("ValeurEtalonnageHaut", kRightColumn));
    // The order can only be tested when both ends are numbers.
    if (low && top && *low > *top) {
        ErrorBox(high ? "Le point haut est < au point bas" : "Le Point bas est > au point haut)");
        return;
    }
    int milliamps = 0;
    if (high) {
        const auto reached = ValueOf(screen_, screen_("ValeurEtalonnageHautReel", kRightColumn));
        milliamps = low && top && reached ? SignalMilliamps(*low, *top, *reached) : kHighSignal;
    } else {
        milliamps = low && top ? SignalMilliamps(*low, *top, *low) : kLowSignal;
    }
    if (!RecordPoint(screen_.memory, high, milliamps)) {
        return;
    }
    (high ? screen_.state.PointHaut : screen_.state.PointBas) = true;
    screen_(high ? "ShapeLabelEtalonnagePointHaut" : "ShapeLabelEtalonnagePointBas")
        .setVisible(true);
}

void Calibration::MoteurPlus_Click() {
    StartMotor("MoteurPlus", MotorDirection::Plus);
}

void Calibration::MoteurMoins_Click() {
    StartMotor("MoteurMoins", MotorDirection::Minus);
}

void Calibration::StartMotor(const char* pressed, MotorDirection direction) {
    screen_("EtalonnagePointBas").setEnabled(false);
    screen_("EtalonnagepointHaut").setEnabled(false);
    RunMotor(screen_.memory, direction);
    form::Control& stop = screen_("ArretMoteur");
    // The stop button covers the pressed one.
    stop.setRect(screen_(pressed).rect());
    stop.setVisible(true);
}

void Calibration::ArretMoteur_Click() {
    screen_("EtalonnagePointBas").setEnabled(true);
    screen_("EtalonnagepointHaut").setEnabled(true);
    RunMotor(screen_.memory, MotorDirection::Stop);
    screen_("ArretMoteur").setVisible(false);
}

bool Calibration::IsStatic() {
    return screen_("ModeCalibration").selected() == 0;
}

void Calibration::ShowPointFrames(bool shown) {
    screen_("ShapeLabelEtalonnagePointBas").setVisible(shown);
    screen_("ShapeLabelEtalonnagePointHaut").setVisible(shown);
}

void Calibration::ShowIdleButtons() {
    screen_("Etalonnage").setVisible(true);
    screen_("SetRange").setVisible(false);
    screen_("ShapeSetRange").setVisible(false);
}

bool Calibration::QuickSetRunning() {
    return screen_.factory && screen_.factory->QuickSetRunning;
}

void Calibration::ErrorBox(const std::string& key) {
    screen_.services.dialogs.showMessage(screen_.T(key), "", BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace mx
