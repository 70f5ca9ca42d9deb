#pragma once

#include <array>
#include <optional>
#include <string>

#include "configfile/Configuration.h"
#include "screen/Screen.h"

namespace mx {

// A value of the summary as the window shows it (numbers in the user's decimal separator);
// nothing when it is not known, shown "--".
using ShownValue = std::optional<std::string>;

// The settings the summary shows, whoever holds them: the window, or a configuration read.
struct SummarySettings {
    bool incomplete = false;  // the last read or write did not complete: said first
    std::string language;     // of the labels
    bool continuous = false;  // continuous reading is on
    int unitPair = -1;        // the pair of the range values (kUnitPairs); -1 when not known
    std::array<ShownValue, 2> low, high;  // at 4 mA and at 20 mA, by column: 0 right, 1 left
    bool asRead = true;              // the values just read: the calibration lines are left out
    int calibrationMode = 0;         // 0 static, 1 dynamic, -1 none chosen
    ShownValue turnsLow, turnsHigh;  // of the static calibration
    ShownValue action, rest, deadBand;
};

// The summary text, lines ended by CR LF, its labels looked up in config.xml in the settings'
// language: the captions of the controls the values are shown in, then those captions once more
// (they are keys too), as the window's own captions are.
std::string SummaryText(const SummarySettings& settings, ConfigStore& store);

// The settings of a configuration read from an actuator as the window shows them after a full
// read, numbers with `separator`.
SummarySettings SummarySettingsOf(const configfile::Configuration& configuration,
                                  const std::string& language, char separator);

// The summary column `LeResume`: the settings as the window holds them, blue when they are
// the values just read from the actuator, black once something was changed in the window.
class Summary {
  public:
    explicit Summary(Screen& screen);

    void Donne_Resume(bool ValeurEtorq);

  private:
    // What the window holds now; `asRead` when it holds the values just read.
    SummarySettings settings(bool asRead);

    Screen& screen_;
};

}  // namespace mx
