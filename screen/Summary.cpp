#include "screen/Summary.h"

#include <utility>

namespace mx {

namespace {
const char* const kLineEnd = "\r\n";
}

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

    line(s.T("Selected Language"), s.language());
    heading(0);
    line(caption("LectureContinu"), s.T(s("LectureContinu").checked() ? "Yes" : "No"));
    heading(1);
    line(s.T("Selected Units"), s("ListeUnites").text());
    const std::pair<const char*, const char*> outputs[] = {{"4", "ValeurEtalonnageBas"},
                                                           {"20", "ValeurEtalonnageHaut"}};
    for (const auto& [signal, values] : outputs) {
        for (int column : {1, 0}) {
            line(s.T(std::string(signal) + " mA Output in " + s("LabelUnitePoint", column).text()),
                 s(values, column).text());
        }
    }
    if (!ValeurEtorq) {
        line(s.T("Calibration Mode"), s("ModeCalibration").text());
        if (s("ModeCalibration").selected() == 0) {
            line(s.T("Turns to Low Point"), s("ValeurEtalonnageTopBas").text());
            line(s.T("Turns to High Point"), s("ValeurEtalonnageTopHaut").text());
        }
    }
    heading(2);
    const std::string pwm = caption("FramePWM") + " ";
    line(pwm + caption("LabeAction"), s("ValeurAction").text());
    line(pwm + caption("LabelRepos"), s("ValeurRepos").text());
    line(caption("LabelBandeMorteTop", 0), s("BandeMorte").text());

    form::Control& summary = s("LeResume");
    summary.setForeColor(ValeurEtorq ? form::colors::kBlue : form::colors::kBlack);
    summary.setText(text);
}

std::string Summary::tabCaption(int tab) {
    // The pages of the tab control, in order, carry the tab titles.
    int page = 0;
    for (const auto& control : screen_.form.controls()) {
        if (control->kind() == form::Kind::TabPage && control->parent() == "Tabulations" &&
            page++ == tab) {
            return control->text();
        }
    }
    return "";
}

}  // namespace mx
