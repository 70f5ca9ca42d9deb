#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configfile/Batch.h"
#include "configfile/Comparison.h"
#include "configfile/ConfigurationJson.h"
#include "screen/ConfigurationEdit.h"
#include "screen/Screen.h"

namespace mx {

// The File menu: the actuator's configuration saved to a file, a file opened and shown, a file
// compared with the actuator, and a file restored into it. The window `frmConfiguration` shows
// a file or a comparison as a table.
class ConfigurationFiles {
  public:
    explicit ConfigurationFiles(Screen& screen);

    // Puts a window of the program on screen and returns once it has been hidden; the main
    // window gives it.
    std::function<void(form::Form&)> showModal;

    form::Form& view() { return *view_; }

    // Saves what the last full read found; refused when it did not complete.
    void SaveConfiguration_Click();
    // The same, its settings only: a template for any actuator of the product.
    void SaveTemplate_Click();
    // Shows a file's identity and values; Edit settings opens its settings for editing.
    void OpenConfiguration_Click();
    // Reads the actuator and shows every value of the file beside the actuator's.
    void CompareConfiguration_Click();
    // Reads the actuator, shows what would change, asks, writes it through the window's own
    // operations, reads the actuator back and shows the comparison again.
    void RestoreConfiguration_Click();
    // Lists the current e-Torq actuators attached, asks once, restores the file into each in
    // turn, reads the one selected before again and shows a line per actuator: id, serial number,
    // outcome.
    void ApplyToAll_Click();

    // What the History window shows of its events, in the same view: one configuration, its
    // values titled `column`; two compared, their columns titled `first` and `second`; one
    // compared with the actuator, read first, as Compare with actuator shows a file.
    void showConfiguration(const std::string& title, const std::string& column,
                           const configfile::Configuration& configuration);
    void showComparison(const std::string& title, const std::string& first,
                        const std::string& second, const configfile::Configuration& one,
                        const configfile::Configuration& other);
    void compareWithActuator(const configfile::Configuration& configuration,
                             const std::string& column, const std::string& description);
    // "MXA-MXB, Firmware version 2.70, Serial No. 330127, Bootloader version 204".
    std::string identity(const configfile::Configuration& configuration);

  private:
    enum class Shown { File, Comparison, Plan };
    // The questions of a restore as boxes and the table of this window.
    class RestoreInWindow;

    void save(bool templateOnly);
    // The lines of a restore into many actuators, in the view.
    void showBatch(const std::string& title, const std::vector<configfile::BatchLine>& lines);
    std::string outcomeText(const configfile::BatchLine& line);

    // The file the user picks, refused files told; nothing when there is none.
    std::optional<configfile::Configuration> openFile(std::string& path);
    // A full read of the selected actuator into the window; nothing when it did not complete.
    std::optional<configfile::Configuration> readActuator();
    // Shows rows in the view, its columns titled `first` and `second` (the file and the actuator
    // when empty); true when the user asked to write them (Plan only).
    bool show(Shown shown, const std::string& title,
              const std::vector<configfile::ComparedRow>& rows, const std::string& first = "",
              const std::string& second = "");
    // The title of a comparison: how many settings differ, and the other values that do.
    std::string differencesTitle(const configfile::Comparison& comparison);
    std::string keysOf(const std::vector<configfile::ComparedRow>& rows);
    void tellProblem(const configfile::Problem& problem, const std::string& consequence = "");

    Screen& screen_;
    std::unique_ptr<form::Form> view_;
    std::unique_ptr<ConfigurationEdit> edit_;
    bool writeAsked_ = false;
    bool editOffered_ = false;  // the file shown was opened by Open: it may be edited
    bool editAsked_ = false;
};

}  // namespace mx
