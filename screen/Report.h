#pragma once

#include <memory>
#include <optional>
#include <string>

#include "screen/Screen.h"

namespace mx {

// Why an order number cannot name a report file (the key of its text): it is empty, holds a
// control character (a line break, a tab, ...) or would name a file elsewhere (a folder, a
// parent, a drive). An empty text when it can.
std::string OrderNumberProblem(const std::string& order);
// The file a report entry goes to for an order number: `folder`, the order number and ".log"
// unless it already holds ".log" in any letter case. Nothing when OrderNumberProblem refuses it.
std::optional<std::string> ReportFileFor(const std::string& folder, const std::string& order);

// What one entry of a report holds, its captions already translated.
struct ReportEntry {
    std::string when;  // the date and time in the locale's format
    std::string orderCaption, order;
    std::string versionCaption, version;  // the firmware version, "(23) 2.70"
    std::string serialCaption, serial;
    std::string summary;   // the summary text
    std::string comments;  // as typed
};
// The entry's text, every line ended by CR LF.
std::string ReportText(const ReportEntry& entry);
// Appends the text to the file in the report's code page, creating it if needed (AppendToFile:
// a regular file only, a link followed only within its folder). Why it cannot be written; an
// empty text when it is done.
std::string AppendReport(const std::string& path, const std::string& text);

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
