#pragma once

#include "screen/Controls.h"
#include "ui/PageBuilder.h"

namespace mx::ui {

// Tab 0, "Display": continuous reading, the override set-point and the live values.
class DisplayTab {
  public:
    static constexpr const char* kPage = control::TabDisplay;
    DisplayTab(form::Form& form, const std::string& tabs);

  private:
    PageBuilder page_;
};

// Tab 1, "Set Range": the calibration procedure with its units, values, points and motor.
class SetRangeTab {
  public:
    static constexpr const char* kPage = control::TabSetRange;
    SetRangeTab(form::Form& form, const std::string& tabs);

  private:
    PageBuilder page_;
};

// Tab 2, "Configuration": the operating parameters and their notes.
class ConfigurationTab {
  public:
    static constexpr const char* kPage = control::TabConfiguration;
    ConfigurationTab(form::Form& form, const std::string& tabs);

  private:
    PageBuilder page_;
};

// Tab 3, "Maintenance": factory settings, modification dates, CPU counters, power settings.
class MaintenanceTab {
  public:
    static constexpr const char* kPage = control::TabMaintenance;
    MaintenanceTab(form::Form& form, const std::string& tabs);

  private:
    PageBuilder page_;
};

// Labels drawn over a coloured frame are opaque, so that the frame shows as a border.
constexpr form::Rgb kWindowGrey{240, 240, 240};

}  // namespace mx::ui
