#pragma once

#include <cstdint>
#include <optional>

#include "device/Parameters.h"
#include "screen/Screen.h"

namespace mx {

constexpr int kQuickSetWaitMs = 3000;

// The stored word of a power setting typed in its unit (volts, seconds): nothing when the typed
// text is not a number or lies outside the setting's entry limits.
std::optional<int64_t> PowerSettingWord(Screen& screen, const form::Control& box, param::Id id);

// The factory and maintenance commands: serial number, self-test, supply supervision, and the
// one-click Quick Set that brings an actuator to a default calibration and configuration.
class Factory {
  public:
    explicit Factory(Screen& screen);

    void ProgNumeroSerie_Click();
    void cmdAutotest_Click();
    void CommandPrgVoltage_Click();
    void ReglageRapide();

  private:
    bool RunQuickSet();
    void FillQuickSetValues();
    // The box of a value refused: the message of `key`, then the limits of the box's value.
    void RefuseValue(const std::string& key, form::Control& box);
    void OkBox(const std::string& text);

    Screen& screen_;
};

}  // namespace mx
