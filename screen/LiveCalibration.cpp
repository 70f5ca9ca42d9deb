/*
 * Drives a timer that polls the actuator's position and motor current during calibration mode and
 * writes them to three value boxes. Follow switches the timer by two conditions, the mode and a
 * link that has not failed, and Tick tests both again before it sends anything. What a tick reads
 * lands in the screen's image and state, and the boxes are filled from there.
 */
#include "screen/LiveCalibration.h"

#include "device/Live.h"
#include "platform/Numbers.h"

namespace mx {

using param::Id;

namespace {
constexpr int kTickMs = 1000;  // the monitoring's period
constexpr const char* kUnknown = "--";
constexpr const char* kValues[] = {control::LiveCounts, control::LivePercent, control::LiveCurrent};
}  // namespace

LiveCalibration::LiveCalibration(Screen& screen, Calibration& calibration, FullRead& fullRead)
    : screen_(screen), calibration_(calibration), fullRead_(fullRead) {
    form::Control& timer = screen_(control::TimerLiveCalibration);
    timer.setInterval(kTickMs);
    timer.onTimer = [this] { Tick(); };
}

void LiveCalibration::Follow() {
    const bool live = calibrating() && !screen_.memory.linkFailed();
    screen_(control::TimerLiveCalibration).setRunning(live);
    if (!live) {
        showUnknown();
    }
}

bool LiveCalibration::calibrating() {
    return calibration_.ModeEtalonnage;
}

void LiveCalibration::Tick() {
    if (!calibrating() || screen_.memory.linkFailed()) {
        stop();
        return;
    }
    const ImageReader::PositionRead read = fullRead_.reader().readPosition();
    // Tested before read.position: a cancelled tick must leave here even if it brought no
    // position, or stop() would end the timer.
    if (screen_.state.link.Cancelled) {
        return;  // the tick gave way to the user: the values shown stay
    }
    if (!read.position) {
        stop();
        return;
    }
    // Both dereferences rest on read.position, which has to mean that the present position and the
    // high point are in the image.
    const auto present = static_cast<int32_t>(*screen_.image.stored(Id::PresentPosition).value);
    const auto high = static_cast<int32_t>(*screen_.image.stored(Id::HighPoint).value);
    const char separator = screen_.services.locale.decimalSeparator();
    screen_(control::LiveCounts).setText(std::to_string(present));
    screen_(control::LivePercent)
        .setText(FormatNumber(ShownOpening(present, high), "0.00", separator));
    // The position can come without the measures. The counts and percent just written then stay
    // and only the current turns unknown; the timer runs on unless the link failed.
    if (!read.measures) {
        screen_(control::LiveCurrent).setText(kUnknown);
        if (screen_.memory.linkFailed()) {
            stop();
        }
        return;
    }
    screen_(control::LiveCurrent)
        .setText(std::to_string(DecodeMeasures(screen_.state.Mesures).motorCurrent));
}

// Ends the reads from within a tick. Unlike the halt in Follow, it also has the calibration stop a
// running motor.
void LiveCalibration::stop() {
    screen_(control::TimerLiveCalibration).setRunning(false);
    showUnknown();
    calibration_.StopMotorIfRunning();
}

void LiveCalibration::showUnknown() {
    for (const char* value : kValues) {
        screen_(value).setText(kUnknown);
    }
}

}  // namespace mx
