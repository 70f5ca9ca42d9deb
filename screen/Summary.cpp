#include "screen/Summary.h"
#include "screen/Controls.h"

#include <utility>

namespace mx {

namespace {
const char* const kLineEnd = "\r\n";
const char* const kNotAllRead =
    "The last read or write did not complete: values shown as -- or left empty are not known, "
    "and the others may not be the actuator's. Read it again.";
}  // namespace

Summary::Summary(Screen& screen) : screen_(screen) {}

void Summary::Donne_Resume(bool ValeurEtorq) {
    Screen& s = screen_;
    std::string text;
    const auto line = [&text](const std::string& label, const std::string& value) {
        text += label + "-->" + value + kLineEnd;
    };
    const auto heading = [&](int tab) { text += kLineEnd + tabCaption(tab) + kLineEnd; };
    const auto caption = [&s](const std::string& name, int index = -1) {
        return s.T(s(name, index).text());
    };

    // A read or write that did not complete leaves values that may not be the actuator's.
    if (s.image.deviceId() != 0 && !s.image.fullReadDone) {
        text += s.T(kNotAllRead) + kLineEnd + kLineEnd;
    }
    line(s.T("Selected Language"), s.language());
    heading(0);
    line(caption(control::LectureContinu),
         s.T(s(control::LectureContinu).checked() ? "Yes" : "No"));
    heading(1);
    line(s.T("Selected Units"), s(control::ListeUnites).text());
    const std::pair<const char*, const char*> outputs[] = {{"4", control::ValeurEtalonnageBas},
                                                           {"20", control::ValeurEtalonnageHaut}};
    for (const auto& [signal, values] : outputs) {
        for (int column : {1, 0}) {
            line(s.T(std::string(signal) + " mA Output in " +
                     s(control::LabelUnitePoint, column).text()),
                 s(values, column).text());
        }
    }
    if (!ValeurEtorq) {
        line(s.T("Calibration Mode"), s(control::ModeCalibration).text());
        if (s(control::ModeCalibration).selected() == 0) {
            line(s.T("Turns to Low Point"), s(control::ValeurEtalonnageTopBas).text());
            line(s.T("Turns to High Point"), s(control::ValeurEtalonnageTopHaut).text());
        }
    }
    heading(2);
    const std::string pwm = caption(control::FramePWM) + " ";
    line(pwm + caption(control::LabeAction), s(control::ValeurAction).text());
    line(pwm + caption(control::LabelRepos), s(control::ValeurRepos).text());
    line(caption(control::LabelBandeMorteTop, 0), s(control::BandeMorte).text());

    form::Control& summary = s(control::LeResume);
    summary.setForeColor(ValeurEtorq ? form::colors::kBlue : form::colors::kBlack);
    summary.setText(text);
}

std::string Summary::tabCaption(int tab) {
    // The pages of the tab control, in order, carry the tab titles.
    int page = 0;
    for (const auto& control : screen_.form.controls()) {
        if (control->kind() == form::Kind::TabPage && control->parent() == control::Tabulations &&
            page++ == tab) {
            return control->text();
        }
    }
    return "";
}

}  // namespace mx
