#include "screen/Summary.h"
#include "screen/Controls.h"
#include "screen/Fields.h"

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
const char* const kModes[] = {"Static Calibration", "Dynamic Calibration"};
}  // namespace

std::string SummaryText(const SummarySettings& s, ConfigStore& store) {
    const auto T = [&](const std::string& key, const std::string& caption = "") {
        return store.TraduitMessage(s.language, key, caption);
    };
    // A control's caption is its name translated, the caption it is drawn with being the default;
    // the summary translates that caption once more.
    const auto label = [&](const char* control, const char* drawn) { return T(T(control, drawn)); };
    std::string text;
    const auto line = [&text](const std::string& label, const ShownValue& value) {
        text += label + "-->" + value.value_or("--") + kLineEnd;
    };
    const auto heading = [&](int tab) {
        text += kLineEnd + T(caption::kTabTitles[tab]) + kLineEnd;
    };

    if (s.incomplete) {
        text += T(kNotAllRead) + kLineEnd + kLineEnd;
    }
    line(T("Selected Language"), s.language);
    heading(0);
    line(label(control::LectureContinu, caption::LectureContinu), T(s.continuous ? "Yes" : "No"));
    heading(1);
    line(T("Selected Units"),
         KnownUnit(s.unitPair) ? std::string(kUnitPairs[s.unitPair].text) : "");
    const std::pair<const char*, const std::array<ShownValue, 2>*> outputs[] = {{"4", &s.low},
                                                                                {"20", &s.high}};
    for (const auto& [signal, values] : outputs) {
        for (int column : {kLeftColumn, kRightColumn}) {
            // Without a pair the label names no unit: not a key of config.xml, nor added to it
            // (the window's unit list is empty for a moment while it is filled again).
            const std::string unit = configfile::UnitName(s.unitPair, column);
            const std::string output = std::string(signal) + " mA Output in " + unit;
            line(unit.empty() ? output : T(output), (*values)[column]);
        }
    }
    if (!s.asRead) {
        const bool known = s.calibrationMode == 0 || s.calibrationMode == 1;
        line(T("Calibration Mode"), known ? T(kModes[s.calibrationMode]) : "");
        if (s.calibrationMode == 0) {
            line(T("Turns to Low Point"), s.turnsLow);
            line(T("Turns to High Point"), s.turnsHigh);
        }
    }
    heading(2);
    const std::string pwm = label(control::FramePWM, caption::FramePWM) + " ";
    line(pwm + label(control::LabeAction, caption::LabeAction), s.action);
    line(pwm + label(control::LabelRepos, caption::LabelRepos), s.rest);
    line(label(control::LabelBandeMorteTop, caption::LabelBandeMorteTop), s.deadBand);
    return text;
}

SummarySettings SummarySettingsOf(const configfile::Configuration& configuration,
                                  const std::string& language, char separator) {
    SummarySettings s;
    s.incomplete = !configfile::FailedValues(configuration).empty();
    s.language = language;
    s.unitPair = configfile::RangeUnit(configuration);
    const auto shown = [&](Id id, std::string_view pattern) -> ShownValue {
        if (!configuration[id].known()) {
            return std::nullopt;
        }
        return FormatNumber(configfile::ValueInUnit(configuration, id), pattern, separator);
    };
    for (int column : {kRightColumn, kLeftColumn}) {
        const std::string_view pattern = UnitFormat(s.unitPair, column);
        const bool right = column == kRightColumn;
        s.low[column] = shown(right ? Id::LowValueRight : Id::LowValueLeft, pattern);
        s.high[column] = shown(right ? Id::HighValueRight : Id::HighValueLeft, pattern);
    }
    s.action = shown(Id::ActionTime, "0");
    s.rest = shown(Id::RestTime, "0");
    s.deadBand = shown(Id::DeadBand, "0");
    return s;
}

Summary::Summary(Screen& screen) : screen_(screen) {}

void Summary::Donne_Resume(bool ValeurEtorq) {
    form::Control& summary = screen_(control::LeResume);
    summary.setForeColor(ValeurEtorq ? form::colors::kBlue : form::colors::kBlack);
    summary.setText(SummaryText(settings(ValeurEtorq), screen_.store));
}

SummarySettings Summary::settings(bool asRead) {
    Screen& s = screen_;
    SummarySettings settings;
    // A read or write that did not complete leaves values that may not be the actuator's.
    settings.incomplete = s.image.deviceId() != 0 && !s.image.fullReadDone;
    settings.language = s.language();
    settings.continuous = s(control::LectureContinu).checked();
    settings.unitPair = s(control::ListeUnites).selected();
    // The values as the bound fields hold them.
    const Fields& fields = *s.fields;
    for (int column : {kRightColumn, kLeftColumn}) {
        settings.low[column] = fields.text(control::ValeurEtalonnageBas, column);
        settings.high[column] = fields.text(control::ValeurEtalonnageHaut, column);
    }
    settings.asRead = asRead;
    settings.calibrationMode = s(control::ModeCalibration).selected();
    settings.turnsLow = fields.text(control::ValeurEtalonnageTopBas);
    settings.turnsHigh = fields.text(control::ValeurEtalonnageTopHaut);
    settings.action = fields.text(control::ValeurAction);
    settings.rest = fields.text(control::ValeurRepos);
    settings.deadBand = fields.text(control::BandeMorte);
    return settings;
}

}  // namespace mx
