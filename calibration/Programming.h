#pragma once

#include <optional>
#include <string>

#include "device/Screen.h"

namespace mx {

// One count of the stored maximum current is 100/53 mA.
constexpr double kMilliampsPerCount = 1.8867924528301887;
constexpr int kMaxSeconds = 3600;

// The number in a box, read with the user's decimal separator; nothing when it is not a number.
std::optional<double> ValueOf(Screen& screen, const form::Control& box);

// The stored count for a maximum current typed in mA: whole mA, divided by 100/53 mA, halves
// to even. Nothing when the whole mA do not fit a signed 16-bit number.
std::optional<long> MaxCurrentCounts(double milliamps);

// The override set point sent for a typed value: whole percent, brought into 0..100.
int SetPointPercent(double value);

// Writes a 16-bit value as stored in the actuator: low byte at `address`, high byte after it.
// `highFirst` writes the high byte first. False when an exchange failed (the rest still goes).
bool WriteWord(Screen& screen, int address, long value, bool highFirst = false);

// The configuration tab: maximum current, dead band, on/off times, and the override set point of
// the display tab, with the entry rules of their boxes and of the calibration turns boxes.
class Programming {
  public:
    explicit Programming(Screen& screen);

    // Programs the configuration; true when every exchange went through.
    bool Programmer_Click();
    void CheckOverid_Click();

    // Brings the on/off times into 0..3600 in their boxes, then writes them (51, 50, 53, 52) and
    // the dead band (0, 1). False when an exchange failed.
    bool WriteTimesAndDeadBand();

  private:
    void ClampTimes();
    bool WriteMaxCurrent();
    bool WriteDeadBand();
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
