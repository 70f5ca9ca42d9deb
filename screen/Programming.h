#pragma once

#include <array>
#include <optional>
#include <string>

#include "calibration/Configuration.h"
#include "screen/Screen.h"

namespace mx {

// The number in a box, read with the user's decimal separator; nothing when it is not a number.
std::optional<double> ValueOf(Screen& screen, const form::Control& box);

// The configuration tab: maximum current, dead band, on/off times, and the override set point of
// the display tab, with the entry rules of their boxes and of the calibration turns boxes.
class Programming {
  public:
    explicit Programming(Screen& screen);

    // Programs the configuration; true when every exchange went through.
    bool Programmer_Click();
    void CheckOverid_Click();

    // Brings the on/off times into 0..3600 in their boxes and gives them with the dead band, as
    // every acknowledged calibration exit writes them.
    ConfigurationValues TimesAndDeadBandToWrite();

  private:
    // The texts of the on-time and off-time boxes brought into 0..3600: a time above becomes
    // "3600", a negative one "0", and both become "0" when either is not a number.
    std::array<std::string, 2> ClampedTimes();
    // The values to write from the boxes, the times as `times` give them.
    ConfigurationValues ValuesToWrite(const std::array<std::string, 2>& times);
    // Shows what was written: the times brought into their limits, and a dead band that is not
    // a number marked as such.
    void ShowWritten(const std::array<std::string, 2>& times, const ConfigurationValues& values);
    void CheckDeadBand();
    void CheckTimeOrSetPoint(form::Control& box, double max);
    void CheckTurns(form::Control& box, bool leaving);
    // Runs a range check whose refusal takes the focus back, without letting the lost-focus
    // checks of the other boxes answer that focus change in turn.
    bool CheckKeepingFocus(form::Control& box, double min, double max);
    void RefreshSummary();

    Screen& screen_;
    bool refocusing_ = false;
};

}  // namespace mx
