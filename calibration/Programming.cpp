#include "calibration/Programming.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "calibration/Factory.h"
#include "calibration/Numbers.h"
#include "calibration/Summary.h"
#include "calibration/Units.h"
#include "device/Encodings.h"
#include "device/FullRead.h"
#include "device/Monitoring.h"
#include "device/Records.h"
#include "protocol/MemoryMap.h"

namespace mx {

namespace {

constexpr int kEnterKey = 13;
constexpr double kDeadBandMin = 80;
constexpr double kDeadBandMax = 455;
constexpr double kTurnsMax = 100;
constexpr double kSetPointMax = 100;

}  // namespace

std::optional<double> ValueOf(Screen& screen, const form::Control& box) {
    const char separator = screen.services.locale.decimalSeparator();
    if (!IsNumeric(box.text(), separator)) {
        return std::nullopt;
    }
    return ToNumber(box.text(), separator);
}

std::optional<long> MaxCurrentCounts(double milliamps) {
    const long whole = RoundHalfEven(milliamps);
    if (whole < std::numeric_limits<int16_t>::min() ||
        whole > std::numeric_limits<int16_t>::max()) {
        return std::nullopt;
    }
    return RoundHalfEven(static_cast<double>(whole) / kMilliampsPerCount);
}

int SetPointPercent(double value) {
    return static_cast<int>(RoundHalfEven(std::clamp(value, 0.0, kSetPointMax)));
}

bool WriteWord(Screen& screen, int address, long value, bool highFirst) {
    const auto bytes = MotVersOctets(static_cast<double>(value));
    bool ok = true;
    const auto write = [&](int offset) {
        screen.memory.EcritEEprom(address + offset, bytes[offset]);
        ok = ok && !screen.memory.failed();
    };
    if (highFirst) {
        write(1);
        write(0);
    } else {
        write(0);
        write(1);
    }
    return ok;
}

Programming::Programming(Screen& screen) : screen_(screen) {
    screen_("Programmer").onClick = [this] { Programmer_Click(); };
    screen_("CheckOverid").onClick = [this] { CheckOverid_Click(); };
    screen_("BandeMorte").onLostFocus = [this] { CheckDeadBand(); };
    screen_("ValeurAction").onChange = [this] {
        CheckTimeOrSetPoint(screen_("ValeurAction"), kMaxSeconds);
    };
    screen_("ValeurSetPoint").onChange = [this] {
        CheckTimeOrSetPoint(screen_("ValeurSetPoint"), kSetPointMax);
    };
    for (const char* name : {"ValeurEtalonnageTopBas", "ValeurEtalonnageTopHaut"}) {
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
    Memory& memory = screen_.memory;
    screen_.fullRead->LitVersion();
    const int byte23 = memory.LitEEprom(address::kActuatorByte23);
    if (memory.failed()) {
        return false;
    }
    bool ok = WriteMaxCurrent();
    memory.EcritEEprom(address::kActuatorByte23, byte23);
    ok = !memory.failed() && ok;
    ok = WriteTimesAndDeadBand() && ok;
    if (screen_.factory && screen_.factory->QuickSetRunning) {
        return ok;
    }
    screen_.records->EcritDateModif(address::kLastConfiguration);
    screen_.fullRead->Lire_Click();
    // A write that failed has shown its own box; do not follow it with a success message.
    if (ok) {
        screen_.services.dialogs.showMessage(screen_.T("Configuration done"), "", BoxButtons::Ok,
                                             BoxIcon::None);
    }
    return ok;
}

bool Programming::WriteMaxCurrent() {
    const auto milliamps = ValueOf(screen_, screen_("ValeurCourantMax"));
    const auto counts = milliamps ? MaxCurrentCounts(*milliamps) : std::nullopt;
    if (!counts) {
        // Shown in French whatever the language, as the actuator's factory texts are.
        screen_.services.dialogs.showMessage("Le Courant Max n'est pas valide", "", BoxButtons::Ok,
                                             BoxIcon::Error);
        return true;
    }
    return WriteWord(screen_, address::kMaxCurrent, *counts);
}

void Programming::ClampTimes() {
    form::Control& action = screen_("ValeurAction");
    form::Control& repos = screen_("ValeurRepos");
    const auto onTime = ValueOf(screen_, action);
    const auto offTime = ValueOf(screen_, repos);
    if (!onTime || !offTime) {
        action.setText("0");
        repos.setText("0");
        return;
    }
    const std::string max = std::to_string(kMaxSeconds);
    if (*onTime > kMaxSeconds) {
        action.setText(max);
    }
    if (*offTime > kMaxSeconds) {
        repos.setText(max);
    }
    if (*onTime < 0) {
        action.setText("0");
    }
    if (*offTime < 0) {
        repos.setText("0");
    }
}

bool Programming::WriteTimesAndDeadBand() {
    ClampTimes();
    bool ok = true;
    // Rounded before the split, so that 255.5 s is stored as 256 and not as 0.
    for (const auto& [name, address] : {std::pair{"ValeurAction", address::kActionTime},
                                        std::pair{"ValeurRepos", address::kRestTime}}) {
        const long seconds = RoundHalfEven(ValueOf(screen_, screen_(name)).value_or(0));
        ok = WriteWord(screen_, address, seconds, true) && ok;
    }
    return WriteDeadBand() && ok;
}

bool Programming::WriteDeadBand() {
    form::Control& box = screen_("BandeMorte");
    const auto tops = ValueOf(screen_, box);
    if (!tops) {
        // Nothing sensible to store: mark the box and leave the actuator's dead band as it is.
        box.setBackColor(form::colors::kError);
        screen_("Message").setText(screen_.T("La saisie n'est pas numérique"));
        return true;
    }
    return WriteWord(screen_, address::kDeadBand, RoundHalfEven(*tops));
}

void Programming::CheckOverid_Click() {
    form::Control& box = screen_("ValeurSetPoint");
    if (screen_("CheckOverid").checked()) {
        if (const auto value = ValueOf(screen_, box)) {
            box.setBackColor(form::colors::kWhite);
            screen_("Message").setText("");
            screen_.monitoring->EnvoieForcage(1, SetPointPercent(*value));
        } else {
            box.setBackColor(form::colors::kError);
            screen_("Message").setText(screen_.T("La saisie n'est pas numérique"));
        }
    } else {
        screen_.monitoring->EnvoieForcage(0, 0);
    }
    RefreshSummary();
    screen_.records->EcritDateModif(address::kLastOverride);
}

void Programming::CheckDeadBand() {
    if (refocusing_) {
        return;
    }
    if (CheckKeepingFocus(screen_("BandeMorte"), kDeadBandMin, kDeadBandMax)) {
        RefreshSummary();
    }
}

void Programming::CheckTimeOrSetPoint(form::Control& box, double max) {
    if (screen_.units->ValideSaisie(box, 0, max)) {
        RefreshSummary();
    }
}

void Programming::CheckTurns(form::Control& box, bool leaving) {
    if (refocusing_) {
        return;
    }
    const bool valid = leaving ? CheckKeepingFocus(box, 0, kTurnsMax)
                               : screen_.units->ValideSaisie(box, 0, kTurnsMax);
    if (!valid) {
        return;
    }
    const auto turns = ValueOf(screen_, box);
    box.setText(FormatNumber(*turns, "0.00", screen_.services.locale.decimalSeparator()));
    RefreshSummary();
}

bool Programming::CheckKeepingFocus(form::Control& box, double min, double max) {
    refocusing_ = true;
    const bool valid = screen_.units->ValideSaisie(box, min, max);
    if (!valid && box.visible()) {
        box.setFocus();
    }
    refocusing_ = false;
    return valid;
}

void Programming::RefreshSummary() {
    screen_.summary->Donne_Resume(false);
}

}  // namespace mx
