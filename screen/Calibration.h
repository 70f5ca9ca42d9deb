#pragma once

#include <optional>

#include "calibration/Range.h"
#include "device/Records.h"
#include "protocol/Commands.h"
#include "screen/Screen.h"

namespace mx {

// The calibration procedure of the "Set Range" tab: entering and leaving the actuator's
// calibration mode, the static travel or the dynamic points, the motor, and the stored range.
class Calibration {
  public:
    explicit Calibration(Screen& screen);

    // True while Quick Set runs the calibration as one of its steps: no question before the
    // entry, no "Calibration done" after the exit.
    bool QuickSetStep = false;

    // The actuator is regarded as in calibration mode.
    bool ModeEtalonnage = false;
    // The actuator the calibration in progress was entered on.
    int32_t CalibratedDevice = 0;
    // The procedure is being left through Cancel Calibration.
    bool AnnuleEtalonnage = false;

    // Enters calibration mode or leaves it. True when the step went through: the actuator
    // entered, or it acknowledged the exit and took what the exit sends.
    bool Etalonnage_Click();
    void ExitEtalonnage_Click();
    // Cancel Calibration after its confirmation: leaves without storing the range.
    void CancelCalibration();
    void SetRange_Click();
    // Back to idle after an entry that sent nothing to the actuator.
    void ForgetEntry();
    void ModeCalibration_Click();
    bool VerifiePoints();
    // Sends the static travel, unless its turns are refused (each refusal in its box).
    enum class Travel { Sent, Refused, NotReached };
    Travel EcritEtalonnageStatique();
    // Writes the present date into 68..71; false at the first write that fails.
    bool EcritDateEtalonnage();
    // Writes the range block and the configuration; false when an exchange failed.
    bool EcritParametresEtalonnage();
    void EtalonnagePointBas_Click();
    void EtalonnagepointHaut_Click();
    void MoteurPlus_Click();
    void MoteurMoins_Click();
    void ArretMoteur_Click();
    // Sends Stop Motor when the motor was started and not stopped since (before the calibration
    // is left, the window closes, or after the link was lost); a failure is not told again.
    void StopMotorIfRunning();

  private:
    bool Enter();
    bool Leave();
    void ShowRefusedExit();
    bool RangeCanBeStored();
    // False, with a box, when the 4 mA and 20 mA values are equal in a column.
    bool RangeHasSpan();
    // The range the boxes hold, a box that is not a number counting as 0.
    RangeValues BoxRange();
    bool IsStatic();
    void ShowPointFrames(bool shown);
    void ShowIdleButtons();
    Travel SendTravel(double lowTurns, double highTurns);
    bool TopsFit(std::optional<int> tops, double turns, const char* tooManyKey,
                 const char* negativeKey);
    void SendPoint(bool high);
    void StartMotor(const char* pressed, MotorDirection direction);
    void ErrorBox(const std::string& key);

    Screen& screen_;
    // Stamps the modification records of what it writes.
    RecordWriter records_;
    bool motorRunning_ = false;
    // The last toggle wrote the range block (and what follows it) whole.
    bool rangeStored_ = false;
};

}  // namespace mx
