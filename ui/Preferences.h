#pragma once

#include <string>

#include "form/Form.h"
#include "screen/Screen.h"

namespace mx::ui {

// Settings > Preferences: the language, the maintenance functions (saying what they unlock, and
// asking before they are switched on), the folder of the production reports and the default
// folder of saved configurations. OK keeps them in config.xml; Cancel leaves everything as it was.
class Preferences {
  public:
    static constexpr const char* kCaption = "eTorqMX33 - Preferences";

    explicit Preferences(Screen& screen);

    form::Form& form() { return form_; }

    // Translates the dialog and shows the settings as they are now.
    void Form_Load();
    // True when the last opening ended with OK.
    bool applied() const { return applied_; }

  private:
    void Maintenance_Click();
    void Browse_Click(const char* field, const char* about);
    void OK_Click();
    // The folders typed, checked: false (and said) when one names no folder.
    bool foldersExist();
    // Writes a setting; its name is added to `missing` when config.xml has no place for it.
    void keep(const std::string& name, const std::string& value, std::string& missing);
    std::string folderText(const char* field);

    Screen& screen_;
    form::Form form_;
    bool filling_ = false;
    bool applied_ = false;
};

}  // namespace mx::ui
