/*
 * Drives the actuator's calibration from the window, using one toggle, Etalonnage_Click, that
 * enters when ModeEtalonnage is false and leaves when it is true. Entering checks the points, asks
 * the user, reads the version and then sends the entry command. Leaving stops the motor, sends the
 * static travel if there is one, sends the exit command and only then stores the range. Cancel
 * uses the same exit path with AnnuleEtalonnage set, which skips the range checks, the travel and
 * the storing. SetRange_Click learns from rangeStored_, not from the toggle's result, whether a
 * range reached the actuator and must be recorded.
 */
#include "screen/Calibration.h"
#include "screen/Controls.h"
#include "screen/Fields.h"

#include "calibration/Arithmetic.h"
#include "device/Requests.h"
#include "platform/Numbers.h"
#include "protocol/MemoryMap.h"
#include "screen/FullRead.h"
#include "screen/OperationEvent.h"
#include "screen/Programming.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx {

namespace {
// These two values stand in for a computed signal in SendPoint when the range boxes do not hold
// the numbers needed to work one out.
constexpr int kLowSignal = 4;
constexpr int kHighSignal = 20;
constexpr char kSetRangeFailed[] = "Writing the set range did not finish.";
constexpr char kLeavingFailed[] =
    "Leaving calibration mode did not finish: the actuator may still be in calibration mode. "
    "Use Cancel Calibration again once it answers.";
constexpr char kRecordFailed[] = "Writing the record of the last calibration did not finish.";
constexpr char kNoSpan[] =
    "The value at 4 mA equals the value at 20 mA: such a range cannot be stored.";
}  // namespace

// The handlers capture this, so the object has to stay alive, at the same address, for as long as
// the controls can be clicked.
Calibration::Calibration(Screen& screen)
    : screen_(screen), records_(screen.memory, screen.services) {
    screen_(control::Etalonnage).onClick = [this] { Etalonnage_Click(); };
    screen_(control::ExitEtalonnage).onClick = [this] { ExitEtalonnage_Click(); };
    screen_(control::SetRange).onClick = [this] { SetRange_Click(); };
    screen_(control::ModeCalibration).onClick = [this] { ModeCalibration_Click(); };
    screen_(control::EtalonnagePointBas).onClick = [this] { EtalonnagePointBas_Click(); };
    screen_(control::EtalonnagepointHaut).onClick = [this] { EtalonnagepointHaut_Click(); };
    screen_(control::MoteurPlus).onClick = [this] { MoteurPlus_Click(); };
    screen_(control::MoteurMoins).onClick = [this] { MoteurMoins_Click(); };
    screen_(control::ArretMoteur).onClick = [this] { ArretMoteur_Click(); };
}

bool Calibration::Etalonnage_Click() {
    // Cleared on each toggle, so that SetRange_Click cannot take the success of an earlier exit
    // for its own.
    rangeStored_ = false;
    return ModeEtalonnage ? Leave() : Enter();
}

// Refusals before the version read leave the buttons untouched. From there on Cancel Calibration
// is on offer, and it stays visible even when the entry command fails, because ShowIdleButtons
// does not hide it.
bool Calibration::Enter() {
    if (!screen_.valuesReadFromActuator() || !VerifiePoints()) {
        return false;
    }
    // Set before the question and taken back if the user declines; otherwise the next click would
    // go to Leave for a calibration that never began.
    ModeEtalonnage = true;
    CalibratedDevice = screen_.state.UsbId;
    if (!QuickSetStep) {
        const BoxAnswer answer = screen_.services.dialogs.showMessage(
            screen_.T("You are going to put the e-Torq in calibration mode (Led Blink Red/green) "),
            "", BoxButtons::OkCancel, BoxIcon::Question);
        if (answer != BoxAnswer::Ok) {
            ModeEtalonnage = false;
            return false;
        }
    }
    ShowPointFrames(IsStatic());
    const bool versionRead = screen_.fullRead->LitVersion();
    // A cancel that failed leaves this flag set. Without the reset, the next normal exit would be
    // treated as a cancel and would store nothing.
    AnnuleEtalonnage = false;
    screen_(control::ExitEtalonnage).setVisible(true);
    screen_(control::Etalonnage).setVisible(false);
    if (!versionRead) {
        // Nothing was sent; the state stays Calibrating and Cancel Calibration leads out.
        return false;
    }
    // Points recorded in an earlier calibration do not count for this one; SendPoint sets each
    // flag again once its point is recorded.
    screen_.state.PointHaut = false;
    screen_.state.PointBas = false;
    screen_(control::SetRange).setVisible(true);
    screen_(control::ShapeSetRange).setVisible(true);
    if (!EnterCalibrationMode(screen_.memory)) {
        ModeEtalonnage = false;
        // Back to the idle buttons, so that "Write Set Range" cannot start a new entry.
        ShowIdleButtons();
        return false;
    }
    return true;
}

// The order matters: everything that can be refused in the window is checked first, while
// ModeEtalonnage is still true, so a refusal leaves the calibration running and the user can
// correct the boxes. After that come the motor stop, the travel, the exit command and the stored
// range, and a lost exchange ends the sequence at that step.
bool Calibration::Leave() {
    if (!VerifiePoints()) {
        return false;
    }
    // A cancel stores no range, so it skips these checks and still gets out when the values are
    // out of limits. The turns matter in static mode only.
    if (!AnnuleEtalonnage && (!RangeCanBeStored() || !RangeHasSpan() ||
                              (IsStatic() && !screen_.programming->TurnsValid()))) {
        return false;
    }
    // A motor still running is stopped before anything else is sent.
    StopMotorIfRunning();
    // Cleared before the exchanges, so after a failed exit the toggle would enter again. The way
    // to retry the exit is CancelCalibration, which sets the flag back to true.
    ModeEtalonnage = false;
    Memory::QuietFailures quiet(screen_.memory);
    const char* const failed = AnnuleEtalonnage ? kLeavingFailed : kSetRangeFailed;
    // The travel's own refusals are told in their boxes and do not stop the exit.
    const Travel travel =
        IsStatic() && !AnnuleEtalonnage ? EcritEtalonnageStatique() : Travel::Sent;
    ShowIdleButtons();
    // An actuator that stopped answering may still be in calibration mode: Cancel Calibration
    // stays offered so that the leave command can be sent once it answers again.
    screen_(control::ExitEtalonnage).setVisible(true);
    // The exit command is not tried when the travel got no answer; Cancel Calibration, shown just
    // above, remains for that.
    if (travel == Travel::NotReached) {
        screen_.tellWriteFailed(failed);
        return false;
    }
    switch (LeaveCalibration(screen_.memory, screen_.services.clock.now())) {
        case CalibrationExit::NoAnswer:
            screen_.tellWriteFailed(failed);
            return false;
        case CalibrationExit::Refused:
            ShowRefusedExit();
            return false;
        case CalibrationExit::Left:
            break;
    }
    // Hidden only now that the actuator has acknowledged the exit; the failing branches above
    // return with the button still visible.
    screen_(control::ExitEtalonnage).setVisible(false);
    if (AnnuleEtalonnage) {
        AnnuleEtalonnage = false;
        // The values are read back from the actuator, so what was typed for the abandoned
        // calibration does not stay in the boxes as if it were stored.
        screen_.fullRead->Lire_Click();
        return true;
    }
    if (!EcritParametresEtalonnage()) {
        screen_.tellWriteFailed(failed);
        return false;
    }
    // Set only after the whole block was written, since SetRange_Click stamps its record on the
    // strength of this flag.
    rangeStored_ = true;
    if (!QuickSetStep) {
        screen_.services.dialogs.showMessage(screen_.T("Calibration done"), "", BoxButtons::Ok,
                                             BoxIcon::None);
    }
    screen_.fullRead->Lire_Click();
    // A travel refused in its box still lets the exit and the range go through. The result is then
    // false while rangeStored_ is true: the range was written, but the step was not complete.
    return travel == Travel::Sent;
}

// Each column is compared on its own: 3 and 3 in one column is refused even if the other column
// holds 0 and 10. A column with a box that is not a number is passed over, as RangeCanBeStored
// runs before this and refuses it.
bool Calibration::RangeHasSpan() {
    for (const int column : {kRightColumn, kLeftColumn}) {
        const auto low = screen_.fields->value(screen_(control::ValeurEtalonnageBas, column));
        const auto high = screen_.fields->value(screen_(control::ValeurEtalonnageHaut, column));
        if (low && high && *low == *high) {
            ErrorBox(kNoSpan);
            return false;
        }
    }
    return true;
}

// Brings back the motor and point controls of both modes, whichever is selected, and forgets the
// recorded points. ModeEtalonnage is already false here, so the retry goes through Cancel
// Calibration.
void Calibration::ShowRefusedExit() {
    screen_.state.PointHaut = false;
    screen_.state.PointBas = false;
    for (const char* name :
         {control::ExitEtalonnage, control::MoteurPlus, control::MoteurMoins, control::ArretMoteur,
          control::EtalonnagepointHaut, control::EtalonnagePointBas,
          control::ValeurEtalonnageTopHaut, control::ValeurEtalonnageTopBas,
          control::LabelEtalonnagePointHaut, control::LabelEtalonnagePointBas}) {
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

// Forces the toggle onto its leaving branch by setting ModeEtalonnage, even when the window is
// idle. That is what allows a second attempt after an exit that got no answer.
void Calibration::CancelCalibration() {
    // A refused check changes nothing, so an idle program is not left believing it calibrates.
    if (!VerifiePoints()) {
        return;
    }
    OperationEvent event(screen_, history::Operation::CalibrationLeft);
    AnnuleEtalonnage = true;
    ModeEtalonnage = true;
    ShowPointFrames(IsStatic());
    if (Etalonnage_Click()) {
        event.done();
    }
}

// Sends nothing and leaves the Cancel Calibration button as it is, since ShowIdleButtons does not
// touch it.
void Calibration::ForgetEntry() {
    ModeEtalonnage = false;
    ShowIdleButtons();
}

// The toggle can also enter, or be refused, and then rangeStored_ stays false and no record is
// stamped.
void Calibration::SetRange_Click() {
    OperationEvent event(screen_, history::Operation::RangeWritten);
    const bool left = Etalonnage_Click();
    // The record says that a range was written: not after a refusal of the window, an exit the
    // actuator refused, or an actuator that stopped answering (told already).
    if (!rangeStored_) {
        return;
    }
    Memory::QuietFailures quiet(screen_.memory);
    if (!records_.EcritDateModif(address::kLastCalibration)) {
        screen_.tellWriteFailed(kRecordFailed);
    } else if (left) {
        // When the range was stored but the static travel was refused, the date is still stamped,
        // but the event is not marked done.
        event.done();
    }
}

// Index 0 is static and 1 is dynamic; with another index the controls stay as they are and only
// the summary is refreshed. In static mode both point frames show at once, while in dynamic mode
// they start hidden and SendPoint shows each one when its point is recorded.
void Calibration::ModeCalibration_Click() {
    const int mode = screen_(control::ModeCalibration).selected();
    if (mode == 0 || mode == 1) {
        const bool dynamic = mode == 1;
        ShowPointFrames(!dynamic);
        screen_(control::EtalonnagePointBas).setVisible(dynamic);
        screen_(control::EtalonnagepointHaut).setVisible(dynamic);
        screen_(control::ValeurEtalonnageTopBas).setVisible(!dynamic);
        screen_(control::ValeurEtalonnageTopHaut).setVisible(!dynamic);
        screen_(control::ValeurEtalonnageHautReel, 0).setVisible(dynamic);
        screen_(control::ValeurEtalonnageHautReel, 1).setVisible(dynamic);
        screen_(control::LabelValue20Reel).setVisible(dynamic);
        screen_(control::LabelEtalonnagePointBas)
            .setText(screen_.T(dynamic ? "4 - Adjust valve to 4 mA pressure"
                                       : "4 - Turns to Low Point"));
        screen_(control::LabelEtalonnagePointHaut)
            .setText(screen_.T(dynamic ? "6 - Adjust valve to 20 mA pressure"
                                       : "6 - Turns to High Point"));
    }
    screen_.summary->Donne_Resume(false);
}

// Checks the right column only, and only that both ends are numbers. Limits, the left column and
// equal ends are left to RangeCanBeStored and RangeHasSpan, which a cancel does not run.
bool Calibration::VerifiePoints() {
    if (!screen_.fields->value(screen_(control::ValeurEtalonnageHaut, kRightColumn))) {
        ErrorBox("Le point haut n'est pas valide");
        return false;
    }
    if (!screen_.fields->value(screen_(control::ValeurEtalonnageBas, kRightColumn))) {
        ErrorBox("Le point bas n'est pas valide");
        return false;
    }
    return true;
}

// Goes through the four boxes, high before low and right before left, and stops at the first bad
// one, so the user sees one box at a time with the limits of that very field.
bool Calibration::RangeCanBeStored() {
    for (const char* name : {control::ValeurEtalonnageHaut, control::ValeurEtalonnageBas}) {
        for (const int column : {kRightColumn, kLeftColumn}) {
            form::Control& box = screen_(name, column);
            if (screen_.fields->value(box) && screen_.fields->withinLimits(box)) {
                continue;
            }
            // The comparison goes through std::string because comparing two const char pointers
            // would compare addresses, not text.
            const std::string key = name == std::string(control::ValeurEtalonnageHaut)
                                        ? "Le point haut n'est pas valide"
                                        : "Le point bas n'est pas valide";
            const param::Limits limits = screen_.fields->limits(box);
            screen_.services.dialogs.showMessage(
                screen_.T(key) + "\r\n" +
                    screen_.units->RangeMessage(limits.minimum, limits.maximum),
                "", BoxButtons::Ok, BoxIcon::Error);
            return false;
        }
    }
    return true;
}

// Equal ends pass the order test here; on the way out RangeHasSpan has already refused them. The
// "Rapport" parameter is written before the turns are converted, so it is stored even when
// SendTravel then refuses them.
Calibration::Travel Calibration::EcritEtalonnageStatique() {
    const auto highTurns = screen_.fields->value(screen_(control::ValeurEtalonnageTopHaut));
    const auto lowTurns = screen_.fields->value(screen_(control::ValeurEtalonnageTopBas));
    if (!highTurns || !lowTurns) {
        ErrorBox("Number of turns not numeric");
        return Travel::Refused;
    }
    const auto low = screen_.fields->value(screen_(control::ValeurEtalonnageBas, kRightColumn));
    const auto high = screen_.fields->value(screen_(control::ValeurEtalonnageHaut, kRightColumn));
    if (low && high && *low > *high) {
        ErrorBox("Le point haut est < au point bas");
        return Travel::Refused;
    }
    screen_.store.EcritParametre("Rapport", std::to_string(kTopsPerTurn));
    return SendTravel(*lowTurns, *highTurns);
}

// Both turns are converted and tested before the command goes out, so a refused high point never
// leaves the actuator with only the low one.
Calibration::Travel Calibration::SendTravel(double lowTurns, double highTurns) {
    const auto lowTops = TurnsToTops(lowTurns);
    if (!TopsFit(lowTops, lowTurns, "Turns to Low Points > ", "Turns to Low Points < ")) {
        return Travel::Refused;
    }
    const auto highTops = TurnsToTops(highTurns);
    if (!TopsFit(highTops, highTurns, "Turns to high Points > ", "Turns to high Points < ")) {
        return Travel::Refused;
    }
    // TurnsToTops keeps both within what the command carries.
    return mx::SendTravel(screen_.memory, *lowTops, *highTops) ? Travel::Sent : Travel::NotReached;
}

// An empty tops value means the turns did not convert. The sign of the turns then picks the
// message: -1 gives the "<" text with a bound of 0, 200 the ">" text with the upper bound.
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
    return StoreRangeSettings(screen_.memory, BoxRange(),
                              screen_.programming->TimesAndDeadBandToWrite());
}

// On the exit path RangeCanBeStored has already required four valid numbers, so the 0 used for an
// unreadable box can only matter to a direct caller of EcritParametresEtalonnage.
RangeValues Calibration::BoxRange() {
    RangeValues range;
    range.unit = screen_(control::ListeUnites).selected();
    for (const int column : {kRightColumn, kLeftColumn}) {
        range.high[column] =
            screen_.fields->value(screen_(control::ValeurEtalonnageHaut, column)).value_or(0);
        range.low[column] =
            screen_.fields->value(screen_(control::ValeurEtalonnageBas, column)).value_or(0);
    }
    return range;
}

void Calibration::EtalonnagePointBas_Click() {
    SendPoint(false);
}

void Calibration::EtalonnagepointHaut_Click() {
    SendPoint(true);
}

// Records one end of the dynamic calibration with the signal it stands for. Ends in the wrong
// order are refused before anything is sent; equal ends are let through here and refused on
// leaving.
void Calibration::SendPoint(bool high) {
    const auto low = screen_.fields->value(screen_(control::ValeurEtalonnageBas, kRightColumn));
    const auto top = screen_.fields->value(screen_(control::ValeurEtalonnageHaut, kRightColumn));
    // The order can only be tested when both ends are numbers.
    if (low && top && *low > *top) {
        ErrorBox(high ? "Le point haut est < au point bas" : "Le Point bas est > au point haut)");
        return;
    }
    int milliamps = 0;
    if (high) {
        // The high point is recorded at the value really reached, typed in its own box, so it need
        // not be the 20 mA value. If one of the three numbers is missing, 20 is sent.
        const auto reached =
            screen_.fields->value(screen_(control::ValeurEtalonnageHautReel, kRightColumn));
        milliamps = low && top && reached ? SignalMilliamps(*low, *top, *reached) : kHighSignal;
    } else {
        milliamps = low && top ? SignalMilliamps(*low, *top, *low) : kLowSignal;
    }
    // On a failed exchange neither the flag nor the frame changes, so the window does not show a
    // point the actuator may not have taken.
    if (!RecordPoint(screen_.memory, high, milliamps)) {
        return;
    }
    (high ? screen_.state.PointHaut : screen_.state.PointBas) = true;
    screen_(high ? control::ShapeLabelEtalonnagePointHaut : control::ShapeLabelEtalonnagePointBas)
        .setVisible(true);
}

void Calibration::MoteurPlus_Click() {
    StartMotor(control::MoteurPlus, MotorDirection::Plus);
}

void Calibration::MoteurMoins_Click() {
    StartMotor(control::MoteurMoins, MotorDirection::Minus);
}

// The point buttons are disabled while the motor runs, so no point can be recorded from a moving
// valve; ArretMoteur_Click enables them again.
void Calibration::StartMotor(const char* pressed, MotorDirection direction) {
    screen_(control::EtalonnagePointBas).setEnabled(false);
    screen_(control::EtalonnagepointHaut).setEnabled(false);
    // A command whose reply was lost may have reached the actuator: the motor counts as running.
    motorRunning_ = true;
    RunMotor(screen_.memory, direction);
    form::Control& stop = screen_(control::ArretMoteur);
    // The stop button covers the pressed one.
    stop.setRect(screen_(pressed).rect());
    stop.setVisible(true);
}

// If the stop command fails, motorRunning_ stays true although the button is hidden, so
// StopMotorIfRunning sends the stop again on leaving.
void Calibration::ArretMoteur_Click() {
    screen_(control::EtalonnagePointBas).setEnabled(true);
    screen_(control::EtalonnagepointHaut).setEnabled(true);
    if (RunMotor(screen_.memory, MotorDirection::Stop)) {
        motorRunning_ = false;
    }
    screen_(control::ArretMoteur).setVisible(false);
}

// Goes through the button's handler so that the point buttons and the stop button are restored
// along with the motor.
void Calibration::StopMotorIfRunning() {
    if (motorRunning_) {
        Memory::QuietFailures quiet(screen_.memory);
        ArretMoteur_Click();
    }
}

// Any index other than 0 counts as not static, so no travel is sent for it on leaving.
bool Calibration::IsStatic() {
    return screen_(control::ModeCalibration).selected() == 0;
}

void Calibration::ShowPointFrames(bool shown) {
    screen_(control::ShapeLabelEtalonnagePointBas).setVisible(shown);
    screen_(control::ShapeLabelEtalonnagePointHaut).setVisible(shown);
}

// Cancel Calibration is deliberately not handled here: each caller decides whether it stays on
// offer.
void Calibration::ShowIdleButtons() {
    screen_(control::Etalonnage).setVisible(true);
    screen_(control::SetRange).setVisible(false);
    screen_(control::ShapeSetRange).setVisible(false);
}

void Calibration::ErrorBox(const std::string& key) {
    screen_.services.dialogs.showMessage(screen_.T(key), "", BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace mx
