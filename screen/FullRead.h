#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/ImageReader.h"
#include "device/Parameters.h"
#include "screen/Screen.h"

namespace mx {

// The full read of the main window: each step reads its part of the actuator into the image and
// shows it in the controls it owns. Continuous reading and the counter clearings run some of the
// steps on their own. A value that was not read shows as unknown: "--" in a label or a live
// field, an empty entry box; never a number.
class FullRead {
  public:
    explicit FullRead(Screen& screen);

    // The whole read with the busy pointer and the progress bar; the first failed exchange (its
    // one box) ends it, and what it did not read shows as unknown.
    void Lire_Click();
    // Each step: true when every exchange of it went through.
    bool LitNumeroSerie();
    // The firmware version into the `Version` label.
    bool LitVersion();
    bool LitParametres();
    bool LitPosition();
    bool LitDateModification();
    bool LitEtalonnage();
    bool LitPointHaut();
    // The ten diagnostic counters into `ctn_text(0)` to `(9)`.
    bool LitCompteurs();

    // The reader of the selected actuator into the window's image.
    ImageReader& reader() { return reader_; }
    // Shows in every control what the image holds.
    void showAll();
    // Marks the live values of the Display tab as not current (after a failed exchange) or as
    // just read.
    void showLiveValuesCurrent(bool current);
    // Shows the modification records as the image holds them, when the parameters' step shows
    // what it read (the records' own procedure puts it here).
    std::function<void()> showRecords;

  private:
    // Each shows in its controls what its step read into the image.
    void showSerialNumber();
    void showVersion();
    void showParameters();
    void showCounters();
    void showPosition();
    void showCalibrationDate();
    void showRange(const RangeLayout& layout);
    void showTravel();
    void showLiveMeasures();
    void showCurrentShare(double current);
    // A value in the row's format, or nothing when it was not read.
    std::optional<std::string> text(param::Id id);
    std::optional<std::string> wholeText(param::Id id);
    // Shows `value` in `control`, or that it is not known.
    void show(const char* control, const std::optional<std::string>& value, int index = -1);
    // Clears the continuous-reading box, which stops the monitoring.
    void stopMonitoring();
    // The value with the pattern's decimals, in the locale.
    std::string format(double value, std::string_view pattern);
    void advanceProgress(int exchanges);

    Screen& screen_;
    ImageReader reader_;
    RangeLayout range_;             // how the range block was last found
    bool reading_ = false;          // the progress bar follows the exchanges
    bool positionOutside_ = false;  // the position shown lies beyond the calibrated end points
};

// The text of a value that is not known: "--" in a label or a read-only field, nothing in a box
// the user types into.
std::string UnknownText(const form::Control& control);

}  // namespace mx
