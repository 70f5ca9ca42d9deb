#pragma once

#include <optional>

#include "device/Screen.h"
#include "protocol/Commands.h"

namespace mx {

// Tops are the actuator's unit of travel.
constexpr int kTopsPerTurn = 455;
// Travel in tops must stay below this to be sent.
constexpr double kTopsLimit = 65535;

// The tops sent for a number of turns, halves to even; nothing when the travel is negative or,
// once rounded, reaches the limit.
std::optional<int> TurnsToTops(double turns);

// The signal in whole mA, 4 to 20, that a process value stands for on the line through
// (low, 4 mA) and (high, 20 mA); a line of slope 16 per unit when both ends are equal.
int SignalMilliamps(double low, double high, double value);

// The calibration procedure of the "Set Range" tab: entering and leaving the actuator's
// calibration mode, the static travel or the dynamic points, the motor, and the stored range.
class Calibration {
  public:
    explicit Calibration(Screen& screen);

    // The actuator is regarded as in calibration mode.
    bool ModeEtalonnage = false;
    // The procedure is being left through Cancel Calibration.
    bool AnnuleEtalonnage = false;

    // Enters calibration mode or leaves it. True when the step went through: the actuator
    // entered, or it acknowledged the exit and took what the exit sends.
    bool Etalonnage_Click();
    void ExitEtalonnage_Click();
    // Cancel Calibration after its confirmation: leaves without storing the range.
    void CancelCalibration();
    void SetRange_Click();
    void ModeCalibration_Click();
    bool VerifiePoints();
    // Sends the static travel; false when it was refused or did not reach the actuator.
    bool EcritEtalonnageStatique();
    // Writes the present date into 68..71; false at the first write that fails.
    bool EcritDateEtalonnage();
    // Writes the range block and the configuration; false when an exchange failed.
    bool EcritParametresEtalonnage();
    void EtalonnagePointBas_Click();
    void EtalonnagepointHaut_Click();
    void MoteurPlus_Click();
    void MoteurMoins_Click();
    void ArretMoteur_Click();

  private:
    bool Enter();
    bool Leave();
    void ShowRefusedExit();
    bool RangeCanBeStored();
    bool IsStatic();
    void ShowPointFrames(bool shown);
    void ShowIdleButtons();
    bool QuickSetRunning();
    bool SendTravel(double lowTurns, double highTurns);
    bool TopsFit(std::optional<int> tops, double turns, const char* tooManyKey,
                 const char* negativeKey);
    void SendPoint(bool high);
    void StartMotor(const char* pressed, MotorDirection direction);
    void ErrorBox(const std::string& key);

    Screen& screen_;
};

}  // namespace mx
