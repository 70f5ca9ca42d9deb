#include "screen/Monitoring.h"
#include "screen/Controls.h"

#include <string>

#include "device/Encodings.h"
#include "device/Requests.h"
#include "screen/Summary.h"

namespace mx {

namespace {
constexpr int kTickMs = 1000;
constexpr int kTicksBetweenRandomSetPoints = 10;
}  // namespace

Monitoring::Monitoring(Screen& screen, FullRead& fullRead) : screen_(screen), fullRead_(fullRead) {
    screen_(control::LectureContinu).onClick = [this] { LectureContinu_Click(); };
    form::Control& timer = screen_(control::TimerLecture);
    timer.setInterval(kTickMs);
    timer.onTimer = [this] { TimerLecture_Timer(); };
}

void Monitoring::Activate() {
    TestRandom = screen_.store.LitOptionBooleenne("TestRandom", false);
    CompteurTicks = 0;
}

void Monitoring::LectureContinu_Click() {
    form::Control& box = screen_(control::LectureContinu);
    form::Control& timer = screen_(control::TimerLecture);
    if (box.checked()) {
        // The first failed exchange (its one box) ends the reads.
        if (!fullRead_.LitNumeroSerie() || !fullRead_.LitVersion() || !fullRead_.LitParametres() ||
            !fullRead_.LitDateModification() || !fullRead_.LitEtalonnage() ||
            !fullRead_.LitPointHaut()) {
            box.setChecked(false);  // runs this handling again, which stops the timer
            // The live values shown came before the failure (a stopped read leaves them).
            if (!screen_.state.link.Cancelled) {
                fullRead_.showLiveValuesCurrent(false);
            }
            return;
        }
        timer.setRunning(true);
        if (TestRandom) {
            random_.seed(static_cast<std::mt19937::result_type>(
                DateVersSecondes(screen_.services.clock.now())));
        }
    } else {
        timer.setRunning(false);
    }
    screen_.summary->Donne_Resume(false);
}

void Monitoring::TimerLecture_Timer() {
    if (screen_.memory.linkFailed()) {
        // Another exchange failed since the last tick: the live values shown are no longer
        // current.
        screen_(control::LectureContinu).setChecked(false);
        screen_(control::TimerLecture).setRunning(false);
        fullRead_.showLiveValuesCurrent(false);
        return;
    }
    if (TestRandom && screen_(control::CheckOverid).checked() &&
        ++CompteurTicks > kTicksBetweenRandomSetPoints) {
        CompteurTicks = 0;
        sendRandomSetPoint();
    }
    if (fullRead_.LitPosition() && onTickRead) {
        onTickRead();
    }
}

void Monitoring::sendRandomSetPoint() {
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    const int setPoint = static_cast<int>(r * 100) + 1;
    screen_(control::ValeurSetPoint).setText(std::to_string(setPoint));
    EnvoieForcage(1, setPoint);
}

bool Monitoring::EnvoieForcage(int mode, int consigne) {
    const bool sent = mx::EnvoieForcage(screen_.memory, mode, consigne);
    // A command without its reply may or may not have been taken: nothing is known then.
    sent_ = {screen_.state.UsbId, sent && mode == 1 ? std::optional(consigne) : std::nullopt};
    return sent;
}

std::optional<int> Monitoring::OverrideSetPoint() const {
    return sent_.device == screen_.state.UsbId ? sent_.setPoint : std::nullopt;
}

}  // namespace mx
