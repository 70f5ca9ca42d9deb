#include "screen/Summary.h"
#include "screen/Controls.h"

#include <utility>

#include "device/UnitPairs.h"
#include "platform/Numbers.h"

namespace mx {

using param::Id;

namespace {
const char* const kLineEnd = "\r\n";
const char* const kNotAllRead =
    "The last read or write did not complete: values shown as -- or left empty are not known, "
    "and the others may not be the actuator's. Read it again.";
}  // namespace

std::string SummaryText(const SummaryContent& c,
                        const std::function<std::string(const std::string&)>& T) {
    std::string text;
    const auto line = [&text](const std::string& label, const std::string& value) {
        text += label + "-->" + value + kLineEnd;
    };
    const auto heading = [&](int tab) { text += kLineEnd + c.tabCaptions[tab] + kLineEnd; };

    if (c.incomplete) {
        text += T(kNotAllRead) + kLineEnd + kLineEnd;
    }
    line(T("Selected Language"), c.language);
    heading(0);
    line(T(c.continuousCaption), T(c.continuous ? "Yes" : "No"));
    heading(1);
    line(T("Selected Units"), c.units);
    const std::pair<const char*, const std::array<std::string, 2>*> outputs[] = {{"4", &c.low},
                                                                                 {"20", &c.high}};
    for (const auto& [signal, values] : outputs) {
        for (int column : {1, 0}) {
            line(T(std::string(signal) + " mA Output in " + c.unitNames[column]),
                 (*values)[column]);
        }
    }
    if (!c.asRead) {
        line(T("Calibration Mode"), c.mode);
        if (c.staticMode) {
            line(T("Turns to Low Point"), c.turnsLow);
            line(T("Turns to High Point"), c.turnsHigh);
        }
    }
    heading(2);
    const std::string pwm = T(c.pwmCaption) + " ";
    line(pwm + T(c.actionCaption), c.action);
    line(pwm + T(c.restCaption), c.rest);
    line(T(c.deadBandCaption), c.deadBand);
    return text;
}

SummaryContent SummaryOfConfiguration(const configfile::Configuration& configuration,
                                      ConfigStore& store, const std::string& language,
                                      char separator) {
    const auto T = [&](const std::string& key, const std::string& caption = "") {
        return store.TraduitMessage(language, key, caption);
    };
    SummaryContent c;
    c.language = language;
    for (int tab = 0; tab < 3; ++tab) {
        c.tabCaptions[tab] = T(caption::kTabTitles[tab]);
    }
    // A caption is its control's name translated, the caption drawn being the default.
    c.continuousCaption = T(control::LectureContinu, caption::LectureContinu);
    const int unit = configfile::RangeUnit(configuration);
    if (KnownUnit(unit)) {
        c.units = kUnitPairs[unit].text;
    }
    const auto shown = [&](Id id, std::string_view pattern) -> std::string {
        if (!configuration[id].known()) {
            return "--";
        }
        return FormatNumber(configfile::ValueInUnit(configuration, id), pattern, separator);
    };
    for (int column : {kRightColumn, kLeftColumn}) {
        c.unitNames[column] = configfile::UnitOf(
            configuration, column == kRightColumn ? Id::LowValueRight : Id::LowValueLeft);
        const std::string_view pattern = UnitFormat(unit, column);
        c.low[column] =
            shown(column == kRightColumn ? Id::LowValueRight : Id::LowValueLeft, pattern);
        c.high[column] =
            shown(column == kRightColumn ? Id::HighValueRight : Id::HighValueLeft, pattern);
    }
    c.pwmCaption = T(control::FramePWM, caption::FramePWM);
    c.actionCaption = T(control::LabeAction, caption::LabeAction);
    c.restCaption = T(control::LabelRepos, caption::LabelRepos);
    c.deadBandCaption = T(control::LabelBandeMorteTop, caption::LabelBandeMorteTop);
    c.action = shown(Id::ActionTime, "0");
    c.rest = shown(Id::RestTime, "0");
    c.deadBand = shown(Id::DeadBand, "0");
    return c;
}

Summary::Summary(Screen& screen) : screen_(screen) {}

void Summary::Donne_Resume(bool ValeurEtorq) {
    Screen& s = screen_;
    SummaryContent c;
    // A read or write that did not complete leaves values that may not be the actuator's.
    c.incomplete = s.image.deviceId() != 0 && !s.image.fullReadDone;
    c.language = s.language();
    for (int tab = 0; tab < 3; ++tab) {
        c.tabCaptions[tab] = tabCaption(tab);
    }
    c.continuousCaption = s(control::LectureContinu).text();
    c.continuous = s(control::LectureContinu).checked();
    c.units = s(control::ListeUnites).text();
    for (int column : {0, 1}) {
        c.unitNames[column] = s(control::LabelUnitePoint, column).text();
        c.low[column] = s(control::ValeurEtalonnageBas, column).text();
        c.high[column] = s(control::ValeurEtalonnageHaut, column).text();
    }
    c.asRead = ValeurEtorq;
    c.mode = s(control::ModeCalibration).text();
    c.staticMode = s(control::ModeCalibration).selected() == 0;
    c.turnsLow = s(control::ValeurEtalonnageTopBas).text();
    c.turnsHigh = s(control::ValeurEtalonnageTopHaut).text();
    c.pwmCaption = s(control::FramePWM).text();
    c.actionCaption = s(control::LabeAction).text();
    c.restCaption = s(control::LabelRepos).text();
    c.deadBandCaption = s(control::LabelBandeMorteTop, 0).text();
    c.action = s(control::ValeurAction).text();
    c.rest = s(control::ValeurRepos).text();
    c.deadBand = s(control::BandeMorte).text();

    form::Control& summary = s(control::LeResume);
    summary.setForeColor(ValeurEtorq ? form::colors::kBlue : form::colors::kBlack);
    summary.setText(SummaryText(c, [&s](const std::string& key) { return s.T(key); }));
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
