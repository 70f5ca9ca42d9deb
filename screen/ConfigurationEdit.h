#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configfile/Configuration.h"
#include "screen/Screen.h"

namespace mx {

// The window `frmEditConfiguration`: a saved file's settings edited without an actuator. The
// settings a restore writes are boxes, each checked against its row of the parameter table in
// its unit as it is typed; the rest of the file is shown as it is. Save writes the file back
// whole, marked edited by this computer and user.
class ConfigurationEdit {
  public:
    ConfigurationEdit(Screen& screen, std::function<void(form::Form&)>& showModal);

    form::Form& form() { return *form_; }

    // Shows the file at `path`, which holds `file`, and returns once the window is closed.
    void edit(const std::string& path, const configfile::Configuration& file);

  private:
    void fill();
    // Checks the box of the setting `index` as it stands: marks it and says why when refused.
    void check(int index);
    // The boxes' values in the file, or nothing (told) when one is refused.
    std::optional<configfile::Configuration> edited();
    bool changed() const;
    void Save_Click();
    void Close_Click();

    Screen& screen_;
    std::function<void(form::Form&)>& showModal_;
    std::unique_ptr<form::Form> form_;
    std::vector<param::Id> settings_;
    std::string path_;
    configfile::Configuration file_;
    std::vector<std::string> shown_;  // the texts the boxes were filled with
    bool filling_ = false;
};

}  // namespace mx
