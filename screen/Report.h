#pragma once

#include <cstdint>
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

// What one entry of a report is made of.
struct ReportRecord {
    LocalDateTime when;
    std::string order;
    std::optional<FirmwareVersion> version;  // as read from the actuator; nothing when not
    std::optional<int64_t> serialNumber;     // as read; nothing when not
    std::string summary;                     // the summary text
    std::string comments;                    // as typed
};
// The entry's text, every line ended by CR LF: the date and time in the locale's format, then
// the order number, the version and the serial number ("--" where they were not read) after
// their captions, looked up in config.xml in `language` as the controls' captions are.
std::string ReportText(const ReportRecord& record, ConfigStore& store, const std::string& language,
                       LocaleFormats& locale);
// Appends the text to the file in the report's code page, creating it if needed (AppendToFile:
// a regular file only, a link followed only within its folder). Why it cannot be written; an
// empty text when it is done.
std::string AppendReport(const std::string& path, const std::string& text);

// The production report dialog `frmProduction`: appends the summary, with an order number, the
// firmware version, the serial number, the date and comments, to a log file; or writes the
// commissioning report of the actuator as last read, with the order number and the comments,
// into a PDF file.
class Report {
  public:
    explicit Report(Screen& screen);

    form::Form& form() { return *form_; }

    // Translates the dialog's captions; runs when the dialog is first loaded.
    void Form_Load();
    // Writes one entry and hides the dialog; on a refused or failed file the dialog stays open.
    void PrintReport_Click();
    // Writes the commissioning report into a PDF file the user picks and hides the dialog; on a
    // failure the dialog stays open.
    void PrintPdfReport_Click();

  private:
    // The file the entry goes to; empty when there is none (cancelled or refused).
    std::string chooseFile();
    // Where the reports go: the folder of config.xml.
    std::string entry();
    bool append(const std::string& path, const std::string& text);
    void tell(const std::string& message);

    Screen& screen_;
    std::unique_ptr<form::Form> form_;
};

}  // namespace mx
