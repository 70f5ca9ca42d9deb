#pragma once

#include <memory>
#include <string>

#include "screen/Screen.h"

namespace mx {

// The production report dialog `frmProduction`: appends the summary, with an order number, the
// firmware version, the serial number, the date and comments, to a log file.
class Report {
  public:
    explicit Report(Screen& screen);

    form::Form& form() { return *form_; }

    // Translates the dialog's captions; runs when the dialog is first loaded.
    void Form_Load();
    // Writes one entry and hides the dialog; on a refused or failed file the dialog stays open.
    void PrintReport_Click();

  private:
    // The file the entry goes to; empty when there is none (cancelled or refused).
    std::string chooseFile();
    std::string entry();
    std::string versionRead();
    std::string serialNumberRead();
    bool append(const std::string& path, const std::string& text);
    void tell(const std::string& message);

    Screen& screen_;
    std::unique_ptr<form::Form> form_;
};

}  // namespace mx
