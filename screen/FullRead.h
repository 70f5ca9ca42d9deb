#pragma once

#include <cstdint>
#include <string>

#include "device/ImageReader.h"
#include "device/Parameters.h"
#include "screen/Screen.h"

namespace mx {

// The full read of the main window: each step reads its part of the actuator into the image and
// shows it in the controls it owns. Continuous reading and the counter clearings run some of the
// steps on their own.
class FullRead {
  public:
    explicit FullRead(Screen& screen);

    // The whole read with the busy pointer and the progress bar; stops after a failed serial
    // number, otherwise runs every step whatever fails on the way.
    void Lire_Click();
    // True when the four bytes arrived.
    bool LitNumeroSerie();
    // The firmware version into the `Version` label (left as it was when a read fails).
    void LitVersion();
    void LitParametres();
    void LitPosition();
    void LitDateModification();
    void LitEtalonnage();
    void LitPointHaut();
    // The ten diagnostic counters into `ctn_text(0)` to `(9)`.
    void LitCompteurs();

    // The reader of the selected actuator into the window's image.
    ImageReader& reader() { return reader_; }
    // The stored number of a row as the window has always shown it: a failed byte counts as 0.
    int64_t shown(param::Id id);

  private:
    // Each shows in its controls what its step read into the image.
    void showSerialNumber();
    void showVersion();
    void showParameters();
    void showCounters();
    void showPosition(const ImageReader::PositionRead& read);
    void showCalibrationDate();
    void showRange(const RangeLayout& layout);
    void showTravel(bool read);
    void showLiveMeasures();
    void showCurrentShare(double current);
    // Clears the continuous-reading box, which stops the monitoring.
    void stopMonitoring();
    // The value with the pattern's decimals, in the locale.
    std::string format(double value, std::string_view pattern);
    void advanceProgress(int exchanges);

    Screen& screen_;
    ImageReader reader_;
    bool reading_ = false;  // the progress bar follows the exchanges
};

}  // namespace mx
