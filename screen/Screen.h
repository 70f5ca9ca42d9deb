#pragma once

#include <functional>
#include <string>

#include "device/ActuatorImage.h"
#include "device/MainState.h"
#include "device/Memory.h"
#include "form/Form.h"
#include "platform/Document.h"
#include "platform/Services.h"
#include "screen/Controls.h"
#include "store/ConfigStore.h"
#include "store/FileFolders.h"

namespace mx {

namespace history {
class History;
}

class FullRead;
class Records;
class Monitoring;
class Units;
class Summary;
class Report;
class Calibration;
class Programming;
class Factory;
class TrendRecorder;
class LiveCalibration;
class ConfigurationFiles;
class OperationEvent;
class HistoryWindow;
class Fields;

// What is said after a write that failed: part of the change may have gone, or nothing went.
inline constexpr char kPartialChange[] =
    "The actuator may now hold part of the change. Read it again with \"Read From e-Torq\" and "
    "check its values before going on.";
inline constexpr char kNothingWritten[] = "Nothing was written to the actuator.";

// Everything the main window's procedures share: its controls, its state, the actuator's
// memories and the image of what was read from them, the texts and settings, the platform
// services, and the procedures themselves so that one can run another (a calibration ends with a
// full read, a read rebuilds the summary).
struct Screen {
    form::Form& form;
    MainState& state;
    Memory& memory;
    ConfigStore& store;
    Services& services;
    ActuatorImage image{};
    // Where the file choosers open, and where reports go.
    FileFolders folders{store};
    // Runs after the window has taken another language, where the handlers run: the windows
    // that follow it translate themselves.
    std::function<void()> onLanguageChange{};
    // True while the window empties a box whose value is not known: its entry checks stay quiet.
    bool showingUnknown = false;

    FullRead* fullRead = nullptr;
    Records* records = nullptr;
    Monitoring* monitoring = nullptr;
    Units* units = nullptr;
    Summary* summary = nullptr;
    Report* report = nullptr;
    Calibration* calibration = nullptr;
    Programming* programming = nullptr;
    Factory* factory = nullptr;
    TrendRecorder* trend = nullptr;
    LiveCalibration* liveCalibration = nullptr;
    ConfigurationFiles* files = nullptr;
    HistoryWindow* historyWindow = nullptr;

    // Where each operation on the actuator adds its event; none: nothing is recorded.
    history::History* history = nullptr;
    // The event of the operation that runs, while it runs: the boxes below note its outcome.
    OperationEvent* event = nullptr;
    // Writes the PDF reports; none: they are not available.
    DocumentWriter* documents = nullptr;
    Fields* fields = nullptr;

    // The language shown in the language list.
    std::string language() { return form(control::ListeLangues).text(); }
    // A message in the current language, added to config.xml when missing.
    std::string T(const std::string& key, const std::string& defaultText = "") {
        return store.TraduitMessage(language(), key, defaultText);
    }
    form::Control& operator()(const std::string& name, int index = -1) { return form(name, index); }

    // True when the values shown were all read from the actuator now selected, so that an
    // operation may write what the window holds; otherwise says so in a box.
    bool valuesReadFromActuator();
    // The values shown are no longer taken as the actuator's, until it is read again: writes are
    // refused and the summary says that they may not be the actuator's.
    void valuesNotConfirmed();
    // Tells, in one box, that `what` failed at the exchange that just failed, that the actuator
    // may hold part of the change, and to read it again; the values shown are no longer taken
    // as the actuator's until it is read again.
    void tellWriteFailed(const std::string& what);
    // Tells, in one box, that `what` failed before anything was written.
    void tellNothingWritten(const std::string& what);
    // Tells, in one box, that what was written could not be read back (`what` says what).
    void tellReadBackFailed(const std::string& what);
    // Asks with OK and Cancel; true on OK.
    bool confirm(const std::string& text);
    // Tells what was done, in a box with an OK button: the operation that runs is done.
    void tellDone(const std::string& text);

  private:
    void noteFailure(const std::string& step, const std::string& what);
};

}  // namespace mx
