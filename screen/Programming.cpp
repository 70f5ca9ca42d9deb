#include "screen/Programming.h"
#include "screen/Controls.h"
#include "screen/Fields.h"

#include <string>

#include "calibration/Arithmetic.h"
#include "device/Parameters.h"
#include "device/Requests.h"
#include "platform/Numbers.h"
#include "screen/FullRead.h"
#include "screen/Monitoring.h"
#include "screen/OperationEvent.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx {

using param::Id;

namespace {

constexpr int kEnterKey = 13;
constexpr char kProgrammingFailed[] = "Programming the configuration did not finish.";
constexpr char kOverrideFailed[] = "Switching the override did not finish.";
constexpr double kTurnsMax = 100;
constexpr double kSetPointMax = 100;

const param::Parameter& DeadBand() {
    return param::Of(Id::DeadBand);
}

}  // namespace

Programming::Programming(Screen& screen)
    : screen_(screen), records_(screen.memory, screen.services) {
    screen_(control::Programmer).onClick = [this] { Programmer_Click(); };
    screen_(control::CheckOverid).onClick = [this] { CheckOverid_Click(); };
    screen_(control::BandeMorte).onLostFocus = [this] { CheckDeadBand(); };
    // Every box of a stored value is checked against its row's limits at every change, the
    // user's and the program's (a value read that the actuator cannot have been given by this
    // program is marked): a value outside is marked and said in the message line. The range
    // boxes, one per column, are checked by the calibration.
    for (const Fields::Binding& binding : Fields::Bindings()) {
        if (binding.holds != Fields::Holds::Row || binding.index >= 0) {
            continue;
        }
        form::Control& box = screen_(binding.control);
        box.onChange = [this, &box] {
            const param::Limits limits = screen_.fields->limits(box);
            CheckRange(box, limits.minimum, limits.maximum);
        };
    }
    screen_(control::ValeurSetPoint).onChange = [this] {
        CheckRange(screen_(control::ValeurSetPoint), 0, kSetPointMax);
    };
    for (const char* name : {control::ValeurEtalonnageTopBas, control::ValeurEtalonnageTopHaut}) {
        form::Control& box = screen_(name);
        box.onLostFocus = [this, &box] { CheckTurns(box, true); };
        box.onKeyPress = [this, &box](int key) {
            if (key == kEnterKey) {
                CheckTurns(box, false);
            }
        };
        box.onChange = [this, &box] {
            if (box.backColor() == form::colors::kError) {
                CheckTurns(box, false);
            }
        };
    }
}

bool Programming::Programmer_Click() {
    OperationEvent event(screen_, history::Operation::ConfigurationWrite);
    if (!screen_.valuesReadFromActuator() || !EntryValid(screen_(control::BandeMorte)) ||
        !MaxCurrentValid()) {
        return false;
    }
    const std::array<std::string, 2> times = ClampedTimes();
    if (!ProgramValues(times, ValuesToWrite(times), true)) {
        return false;
    }
    screen_.fullRead->Lire_Click();
    // A read back that failed has shown its own box; no success message after it.
    if (!screen_.image.fullReadDone) {
        return false;
    }
    event.done();
    screen_.services.dialogs.showMessage(screen_.T("Configuration done"), "", BoxButtons::Ok,
                                         BoxIcon::None);
    return true;
}

bool Programming::ProgramValues(const std::array<std::string, 2>& times,
                                const ConfigurationValues& values, bool stamp) {
    Memory::QuietFailures quiet(screen_.memory);
    if (!screen_.fullRead->LitVersion()) {
        screen_.tellNothingWritten(kProgrammingFailed);
        return false;
    }
    const WriteResult written = WriteConfiguration(
        screen_.memory, screen_.services.dialogs,
        [this](const std::string& key) { return screen_.T(key); }, values);
    if (written == WriteResult::NotStarted) {
        screen_.tellNothingWritten(kProgrammingFailed);
        return false;
    }
    ShowWritten(times, values);
    if (written == WriteResult::Failed) {
        screen_.tellWriteFailed(kProgrammingFailed);
        return false;
    }
    if (stamp && !records_.EcritDateModif(address::kLastConfiguration)) {
        screen_.tellWriteFailed(kProgrammingFailed);
        return false;
    }
    return true;
}

ConfigurationValues Programming::TimesAndDeadBandToWrite() {
    const std::array<std::string, 2> times = ClampedTimes();
    const ConfigurationValues values = ValuesToWrite(times);
    ShowWritten(times, values);
    return values;
}

std::array<std::string, 2> Programming::ClampedTimes() {
    const std::string action = screen_(control::ValeurAction).text();
    const std::string repos = screen_(control::ValeurRepos).text();
    const auto onTime = screen_.fields->value(screen_(control::ValeurAction));
    const auto offTime = screen_.fields->value(screen_(control::ValeurRepos));
    if (!onTime || !offTime) {
        return {"0", "0"};
    }
    const param::Parameter& limits = param::Of(Id::ActionTime);
    const auto clamped = [&](double seconds, const std::string& text) {
        if (seconds > limits.maximum) {
            return PlainNumber(limits.maximum, '.');
        }
        if (seconds < limits.minimum) {
            return PlainNumber(limits.minimum, '.');
        }
        return text;
    };
    return {clamped(*onTime, action), clamped(*offTime, repos)};
}

ConfigurationValues Programming::ValuesToWrite(const std::array<std::string, 2>& times) {
    const char separator = screen_.services.locale.decimalSeparator();
    ConfigurationValues values;
    values.maxCurrent = screen_.fields->value(screen_(control::ValeurCourantMax));
    values.actionTime = ToNumber(times[0], separator);
    values.restTime = ToNumber(times[1], separator);
    values.deadBand = screen_.fields->value(screen_(control::BandeMorte));
    return values;
}

void Programming::ShowWritten(const std::array<std::string, 2>& times,
                              const ConfigurationValues& values) {
    screen_(control::ValeurAction).setText(times[0]);
    screen_(control::ValeurRepos).setText(times[1]);
    if (!values.deadBand) {
        // Nothing sensible to store: the box is marked and the actuator keeps its dead band.
        screen_(control::BandeMorte).setBackColor(form::colors::kError);
        screen_(control::Message).setText(screen_.T("La saisie n'est pas numérique"));
    }
}

void Programming::CheckOverid_Click() {
    form::Control& box = screen_(control::ValeurSetPoint);
    Memory::QuietFailures quiet(screen_.memory);
    bool sent = true;
    if (screen_(control::CheckOverid).checked()) {
        if (const auto value = screen_.fields->value(box)) {
            box.setBackColor(form::colors::kWhite);
            screen_(control::Message).setText("");
            sent = screen_.monitoring->EnvoieForcage(1, SetPointPercent(*value));
        } else {
            box.setBackColor(form::colors::kError);
            screen_(control::Message).setText(screen_.T("La saisie n'est pas numérique"));
        }
    } else {
        sent = screen_.monitoring->EnvoieForcage(0, 0);
    }
    RefreshSummary();
    // The record tells of the change; a command that did not go is not stamped.
    if (!sent || !records_.EcritDateModif(address::kLastOverride)) {
        screen_.tellWriteFailed(kOverrideFailed);
    }
}

void Programming::CheckDeadBand() {
    if (CheckDeadBandEntry()) {
        RefreshSummary();
    }
}

bool Programming::CheckDeadBandEntry() {
    return screen_.units->ValideSaisie(screen_(control::BandeMorte), DeadBand().minimum,
                                       DeadBand().maximum);
}

bool Programming::TurnsValid() {
    // Only a box whose entry check found it wrong (as the user typed or left it) holds the exit
    // back; any other text is left to the travel's own check, which tells it in its box and goes
    // on with the exit.
    for (const char* name : {control::ValeurEtalonnageTopHaut, control::ValeurEtalonnageTopBas}) {
        form::Control& box = screen_(name);
        if (box.backColor() == form::colors::kError && !EntryValid(box)) {
            return false;
        }
    }
    return true;
}

bool Programming::EntryValid(form::Control& box) {
    const bool deadBand = box.name() == control::BandeMorte;
    const bool valid =
        deadBand ? CheckDeadBandEntry() : screen_.units->ValideSaisie(box, 0, kTurnsMax);
    if (!valid && box.visible()) {
        box.setFocus();
    }
    return valid;
}

bool Programming::MaxCurrentValid() {
    form::Control& box = screen_(control::ValeurCourantMax);
    // A text that is no number is told by the programming itself, which goes on without it.
    if (!screen_.fields->value(box) || screen_.fields->withinLimits(box)) {
        return true;
    }
    const param::Limits limits = screen_.fields->limits(box);
    // Marked and said again: another check may have cleared the message line since.
    screen_.units->ValideSaisie(box, limits.minimum, limits.maximum);
    screen_.services.dialogs.showMessage(
        screen_.T("Le Courant Max n'est pas valide") + "\r\n" +
            screen_.units->RangeMessage(limits.minimum, limits.maximum),
        "", BoxButtons::Ok, BoxIcon::Error);
    if (box.visible()) {
        box.setFocus();
    }
    return false;
}

void Programming::CheckRange(form::Control& box, double min, double max) {
    if (screen_.showingUnknown) {
        return;
    }
    if (screen_.units->ValideSaisie(box, min, max)) {
        RefreshSummary();
    }
}

void Programming::CheckTurns(form::Control& box, bool leaving) {
    if (!screen_.units->ValideSaisie(box, 0, kTurnsMax)) {
        return;
    }
    // Written with two decimals once the user leaves the box, never while he types in it
    // (12.5 typed into a marked box must not become 1.002.5).
    if (leaving) {
        const auto turns = screen_.fields->value(box);
        box.setText(FormatNumber(*turns, "0.00", screen_.services.locale.decimalSeparator()));
    }
    RefreshSummary();
}

void Programming::RefreshSummary() {
    screen_.summary->Donne_Resume(false);
}

}  // namespace mx
