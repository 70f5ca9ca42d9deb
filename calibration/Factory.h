#pragma once

#include <cstdint>
#include <optional>

#include "device/Screen.h"

namespace mx {

// Supply thresholds are stored in counts of 1/910 V.
constexpr double kCountsPerVolt = 910;
constexpr int kQuickSetWaitMs = 3000;

// The stored 16-bit word for a threshold in volts or a delay in seconds (`scale` counts per
// unit), nearest whole number; nothing when it falls outside 0..65535.
std::optional<long> StoredWord(double value, double scale);

// A typed serial number as a signed 32-bit number, nearest whole number; nothing outside.
std::optional<int32_t> SerialNumber(double value);

// The factory and maintenance commands: serial number, self-test, supply supervision, and the
// one-click Quick Set that brings an actuator to a default calibration and configuration.
class Factory {
  public:
    explicit Factory(Screen& screen);

    // A quick set is in progress: no confirmations, no closing messages, no records.
    bool QuickSetRunning = false;

    void ProgNumeroSerie_Click();
    void cmdAutotest_Click();
    void CommandPrgVoltage_Click();
    void ReglageRapide();

  private:
    bool RunQuickSet();
    void FillQuickSetValues();
    void OkBox(const std::string& text);

    Screen& screen_;
};

}  // namespace mx
