#include "screen/Factory.h"
#include "screen/Controls.h"
#include "screen/Fields.h"

#include <limits>

#include "calibration/PowerSettings.h"
#include "device/Requests.h"
#include "device/Writes.h"
#include "platform/ScopedValue.h"
#include "screen/Calibration.h"
#include "screen/FullRead.h"
#include "screen/OperationEvent.h"
#include "screen/Programming.h"
#include "screen/Units.h"

namespace mx {

using param::Id;

namespace {

constexpr char kSerialQuestion[] =
    "Program a new serial number? The serial number the actuator holds now will be lost:";
constexpr char kSerialFailed[] = "Programming the serial number did not finish.";
constexpr char kSerialProgrammed[] = "Serial number programmed:";
constexpr char kPowerFailed[] = "Programming the power management settings did not finish.";
constexpr char kQuickSetQuestion[] =
    "Quick Set replaces the range (20 PSI at 4 mA, 200 PSI at 20 mA), the travel (one turn to "
    "each point), the on-time and off-time (0) and the dead band (1) of the actuator with these "
    "default values. What it holds now will be lost. Go on?";
constexpr char kQuickSetFailed[] = "Quick Set did not finish.";

}  // namespace

std::optional<int64_t> PowerSettingWord(Screen& screen, const form::Control& box, param::Id id) {
    const auto value = screen.fields->value(box);
    if (!value || !screen.fields->withinLimits(box)) {
        return std::nullopt;
    }
    return param::StoredFor(param::Of(id), *value);
}

Factory::Factory(Screen& screen) : screen_(screen) {
    screen_(control::ProgNumeroSerie).onClick = [this] { ProgNumeroSerie_Click(); };
    screen_(control::cmdAutotest).onClick = [this] { cmdAutotest_Click(); };
    screen_(control::CommandPrgVoltage).onClick = [this] { CommandPrgVoltage_Click(); };
    screen_(control::QSNQuickSet).onClick = [this] { ReglageRapide(); };
}

void Factory::ProgNumeroSerie_Click() {
    OperationEvent event(screen_, history::Operation::SerialNumber);
    if (!screen_.valuesReadFromActuator()) {
        return;
    }
    const auto value = screen_.fields->value(screen_(control::ValeurNumeroSerie));
    if (!value) {
        OkBox(screen_.T("Le n° de série n'est pas valide"));
        return;
    }
    if (*value > std::numeric_limits<int32_t>::max()) {
        RefuseValue("Le n° de série est trop grand (> 32 bits)",
                    screen_(control::ValeurNumeroSerie));
        return;
    }
    const auto serial = param::StoredFor(param::Of(Id::SerialNumber), *value);
    if (!serial || !screen_.fields->withinLimits(screen_(control::ValeurNumeroSerie))) {
        RefuseValue("Le n° de série n'est pas valide", screen_(control::ValeurNumeroSerie));
        return;
    }
    const std::string now = std::to_string(*screen_.image.stored(Id::SerialNumber).value);
    if (!screen_.confirm(screen_.T(kSerialQuestion) + "\r\n" + now + " -> " +
                         std::to_string(*serial))) {
        return;
    }
    Memory::QuietFailures quiet(screen_.memory);
    if (!WriteStored(screen_.memory, Id::SerialNumber, *serial)) {
        screen_.tellWriteFailed(kSerialFailed);
        return;
    }
    if (!screen_.fullRead->LitNumeroSerie()) {
        screen_.tellReadBackFailed(kSerialProgrammed);
        return;
    }
    screen_.tellDone(screen_.T(kSerialProgrammed) + " " + screen_(control::NumeroSerie).text());
}

void Factory::cmdAutotest_Click() {
    StartSelfTest(screen_.memory);
}

void Factory::CommandPrgVoltage_Click() {
    OperationEvent event(screen_, history::Operation::PowerSettings);
    if (!screen_.valuesReadFromActuator()) {
        return;
    }
    const auto highWord =
        PowerSettingWord(screen_, screen_(control::ValeurTensionhaute), Id::HighVoltage);
    if (!highWord) {
        RefuseValue("Invalid High Value", screen_(control::ValeurTensionhaute));
        return;
    }
    const auto lowWord =
        PowerSettingWord(screen_, screen_(control::ValeurTensionBasse), Id::LowVoltage);
    if (!lowWord) {
        RefuseValue("Invalid Low Value", screen_(control::ValeurTensionBasse));
        return;
    }
    // The typed numbers are compared, not the stored words.
    if (!(*screen_.fields->value(screen_(control::ValeurTensionBasse)) <
          *screen_.fields->value(screen_(control::ValeurTensionhaute)))) {
        OkBox(screen_.T("Low Value must be < to high value"));
        return;
    }
    const auto delayWord =
        PowerSettingWord(screen_, screen_(control::ValeurTempoTension), Id::HighVoltageDelay);
    if (!delayWord) {
        RefuseValue("Invalid Tempo Value", screen_(control::ValeurTempoTension));
        return;
    }
    {
        Memory::QuietFailures quiet(screen_.memory);
        if (!WritePowerSettings(screen_.memory, *highWord, *lowWord, *delayWord)) {
            screen_.tellWriteFailed(kPowerFailed);
            return;
        }
    }
    screen_.fullRead->Lire_Click();
    // A read back that failed has shown its own box; no success message after it.
    if (screen_.image.fullReadDone) {
        event.done();
        OkBox(screen_.T("Voltage Configuration done"));
    }
}

void Factory::ReglageRapide() {
    OperationEvent event(screen_, history::Operation::QuickSet);
    if (screen_.calibration->ModeEtalonnage) {
        // Toggling would leave the calibration in progress instead of entering a new one.
        OkBox(screen_.T("You must complete or cancel the calibration"));
        return;
    }
    // The maximum current it programs is the window's: refused before anything is sent.
    if (!screen_.valuesReadFromActuator() || !screen_.programming->MaxCurrentValid() ||
        !screen_.confirm(screen_.T(kQuickSetQuestion))) {
        return;
    }
    bool done = false;
    {
        // The mark goes however the quick set ends.
        ScopedValue<bool> mark(screen_.calibration->QuickSetStep, true);
        done = RunQuickSet();
    }
    // A step that failed has shown its own box; the quick set stops there without a success.
    if (!done) {
        return;
    }
    // The window shows what the actuator now holds (the configuration step does not read back).
    screen_.fullRead->Lire_Click();
    if (screen_.image.fullReadDone) {
        event.done();
        OkBox(screen_.T("MXA/MXB Quick Set"));
    }
}

bool Factory::RunQuickSet() {
    Calibration& calibration = *screen_.calibration;
    screen_(control::ModeCalibration).setSelected(0);
    screen_(control::ListeUnites).setSelected(1);
    if (!calibration.Etalonnage_Click()) {
        // An entry whose version read failed sent nothing but leaves the window calibrating, with
        // Cancel Calibration on a page the Maintenance tab cannot reach: the window goes back to
        // idle, and the actuator, which never heard of the entry, is left alone.
        calibration.ForgetEntry();
        return false;
    }
    FillQuickSetValues();
    if (!calibration.Etalonnage_Click()) {
        return false;
    }
    screen_.services.clock.sleepMs(kQuickSetWaitMs);
    // The configuration it programs: the maximum current the window shows after the calibration's
    // read, no on-time or off-time, and a dead band of 1, below what may be typed. No record:
    // the calibration's is written after it.
    ConfigurationValues values;
    values.maxCurrent = screen_.fields->value(screen_(control::ValeurCourantMax));
    values.actionTime = 0;
    values.restTime = 0;
    values.deadBand = 1;
    if (!screen_.valuesReadFromActuator() || !screen_.programming->MaxCurrentValid() ||
        !screen_.programming->ProgramValues({"0", "0"}, values, false)) {
        return false;
    }
    Memory::QuietFailures quiet(screen_.memory);
    if (!calibration.EcritDateEtalonnage()) {
        screen_.tellWriteFailed(kQuickSetFailed);
        return false;
    }
    return true;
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

void Factory::RefuseValue(const std::string& key, form::Control& box) {
    const param::Limits limits = screen_.fields->limits(box);
    // The box is marked and the message line says why, whatever was said there since.
    screen_.units->ValideSaisie(box, limits.minimum, limits.maximum);
    OkBox(screen_.T(key) + "\r\n" + screen_.units->RangeMessage(limits.minimum, limits.maximum));
}

void Factory::OkBox(const std::string& text) {
    screen_.services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::None);
}

}  // namespace mx
