#pragma once

#include <array>
#include <optional>
#include <string>

#include "calibration/Configuration.h"
#include "device/Records.h"
#include "screen/Screen.h"

namespace mx {

// The configuration tab: maximum current, dead band, on/off times, and the override set point of
// the display tab, with the entry rules of their boxes and of the calibration turns boxes.
class Programming {
  public:
    explicit Programming(Screen& screen);

    // Programs the configuration; true when every exchange went through.
    bool Programmer_Click();
    // The configuration sequence that Programmer and Quick Set run: reads the version again,
    // writes `values` and shows the times written as `times`; with `stamp`, then the "Last config
    // prog." record. False after a failure, said in its box.
    bool ProgramValues(const std::array<std::string, 2>& times, const ConfigurationValues& values,
                       bool stamp);
    void CheckOverid_Click();

    // Brings the on/off times into 0..3600 in their boxes and gives them with the dead band, as
    // every acknowledged calibration exit writes them.
    ConfigurationValues TimesAndDeadBandToWrite();
    // False when a turns box that its entry check marked still holds no number of turns that may
    // be written: it is said in the message line and the box gets the focus.
    bool TurnsValid();
    // False, with a box, when the maximum current to be written is a number outside its limits.
    bool MaxCurrentValid();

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
    // The dead band's range check: marks the box and says why when it fails.
    bool CheckDeadBandEntry();
    // The range check of the dead band or of a turns box before a write: a refusal also gives
    // the box the focus, so that the user sees what keeps the write back.
    bool EntryValid(form::Control& box);
    // The check of a box at every change: marked and said when outside `min` to `max`.
    void CheckRange(form::Control& box, double min, double max);
    void CheckTurns(form::Control& box, bool leaving);
    void RefreshSummary();

    Screen& screen_;
    // Stamps the modification records of what it writes.
    RecordWriter records_;
};

}  // namespace mx
