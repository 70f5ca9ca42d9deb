#pragma once

#include <array>
#include <functional>
#include <string>

#include "configfile/Configuration.h"
#include "screen/Screen.h"

namespace mx {

// What the summary is made of: the captions as the window shows them (already in its language;
// the summary translates them once more, as they are keys too) and the texts of the values.
struct SummaryContent {
    bool incomplete = false;  // the last read or write did not complete: said first
    std::string language;
    std::array<std::string, 3> tabCaptions;  // the first three tabs
    std::string continuousCaption;
    bool continuous = false;
    std::string units;                     // the pair, "PSI-bar"
    std::array<std::string, 2> unitNames;  // by column: 0 the right, 1 the left
    std::array<std::string, 2> low;        // the values at 4 mA, by column
    std::array<std::string, 2> high;       // at 20 mA
    bool asRead = true;  // the values just read: the calibration lines are left out
    std::string mode;
    bool staticMode = false;
    std::string turnsLow, turnsHigh;
    std::string pwmCaption, actionCaption, restCaption, deadBandCaption;
    std::string action, rest, deadBand;
};

// The summary text, lines ended by CR LF; `translate` looks a label up in the language shown.
std::string SummaryText(const SummaryContent& content,
                        const std::function<std::string(const std::string&)>& translate);

// The summary of a configuration read from an actuator as the window shows it after a full read,
// its labels in `language`, numbers with `separator`.
SummaryContent SummaryOfConfiguration(const configfile::Configuration& configuration,
                                      ConfigStore& store, const std::string& language,
                                      char separator);

// The summary column `LeResume`: the settings as the window holds them, blue when they are
// the values just read from the actuator, black once something was changed in the window.
class Summary {
  public:
    explicit Summary(Screen& screen);

    void Donne_Resume(bool ValeurEtorq);

  private:
    std::string tabCaption(int tab);

    Screen& screen_;
};

}  // namespace mx
