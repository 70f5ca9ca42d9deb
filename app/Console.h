#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "history/History.h"
#include "link/DeviceAccess.h"
#include "platform/Document.h"
#include "platform/Services.h"
#include "store/ConfigStore.h"

namespace mx::app {

// How `eTorqMX33 --console` ends.
enum ExitCode : int {
    kDone = 0,          // done; for compare, the actuator holds the file's settings
    kDifferent = 1,     // compare, restore: settings of the file and the actuator differ
    kUsage = 2,         // the command line is wrong, or --device is needed
    kNoActuator = 3,    // no e-Torq actuator attached, or not the one named
    kLinkFailure = 4,   // the actuator stopped answering, or refused an operation
    kFileRefused = 5,   // the file cannot be read or written, or is refused
    kNotConfirmed = 6,  // restore: the writes were not confirmed; nothing was written
    kHistoryHere = 7,   // history: the shared history cannot be used; this computer's is listed
};

// Boxes on a terminal: each text goes to standard error. A run of the same text (an actuator
// that is gone fails every exchange) is written once, with how many times it came.
class ConsoleDialogs : public Dialogs {
  public:
    explicit ConsoleDialogs(std::ostream& err) : err_(err) {}
    ~ConsoleDialogs() override { flush(); }
    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string&, const std::string&,
                               const std::string&) override {
        return "";
    }
    std::string chooseSaveFile(const std::string&, const std::string&,
                               const std::string&) override {
        return "";
    }
    // Writes how often the last text came again.
    void flush();

  private:
    std::ostream& err_;
    std::string last_;
    int repeats_ = 0;
};

// What a console run works with: the attached devices, the platform services (their boxes
// written to `err`), config.xml for the settings and texts, the folder of the reports, the
// history that each operation on an actuator adds its event to, the writer of the PDF reports,
// and the three standard streams.
struct Console {
    DeviceAccess& device;
    Services& services;
    ConfigStore& store;
    std::string reportFolder;
    history::History& history;
    DocumentWriter& documents;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
};

// Runs the command `arguments` (what follows --console) and returns its exit code.
int RunConsole(const std::vector<std::string>& arguments, Console& console);

// The commands, as --help describes them.
std::string ConsoleHelp();

}  // namespace mx::app
