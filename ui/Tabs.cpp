#include "ui/Tabs.h"
#include "screen/Controls.h"

namespace mx::ui {

using form::Kind;

namespace {
// The Display tab's column of live values: captions, fields, one row every 480 twips.
constexpr int kCaptionLeft = 6600;
constexpr int kValueLeft = 9480;
constexpr int kRow = 480;

int RowTop(int row) {
    return 240 + row * kRow;
}

// Columns of the calibration values: left = first unit (index 1), right = second unit (0).
constexpr int kLeftColumn = 3960;
constexpr int kRightColumn = 5280;
constexpr int kColumnWidth = 1200;
constexpr int kPointButtons = 6720;
constexpr int kMotorButtons = 9240;

void AddValuePair(PageBuilder& page, const char* name, int top) {
    page.add(Kind::TextBox, name, {kLeftColumn, top, kColumnWidth, 285}, "", 1);
    page.add(Kind::TextBox, name, {kRightColumn, top, kColumnWidth, 285}, "", 0);
}

// One calibration point: its step caption in a coloured frame, its turns box and its button.
struct PointRow {
    const char* frame;
    form::Rgb frameColour;
    const char* caption;
    const char* captionText;
    const char* turns;
    const char* button;
    const char* buttonText;
};

void AddPointRow(PageBuilder& page, const PointRow& row, int top) {
    page.add(Kind::Shape, row.frame, {}).setBackColor(row.frameColour);
    page.add(Kind::Label, row.caption, {240, top + 30, 3480, 255}, row.captionText)
        .setBackColor(kWindowGrey);
    page.add(Kind::TextBox, row.turns, {kLeftColumn, top, kColumnWidth, 285});
    page.add(Kind::Button, row.button, {kPointButtons, top - 30, 2160, 345}, row.buttonText);
}
}  // namespace

DisplayTab::DisplayTab(form::Form& form, const std::string& tabs) : page_(form, tabs, kPage) {
    page_.add(Kind::CheckBox, control::LectureContinu, {240, 240, 3000, 255},
              caption::LectureContinu);
    page_.add(Kind::CheckBox, control::CheckOverid, {240, 720, 3120, 255},
              "Override Setpoint Activated (%)");
    page_.add(Kind::TextBox, control::ValeurSetPoint, {3480, 705, 900, 285}, "0");

    page_.add(Kind::Label, control::Label100, {4320, 240, 2280, 255}, "100% : MX33 fully open");
    form::Control& position =
        page_.add(Kind::ProgressBar, control::ProgressBar1, {5160, 600, 480, 3840});
    position.setRange(0, 100);
    page_.add(Kind::Label, control::Label0, {4320, 4560, 2280, 255}, "0% : MX33 fully close");

    // Rows 5 and 7 hold the bars of the motor current and of its share of the limit.
    const struct {
        int row;
        const char* caption;
        const char* text;
        const char* value;
        int index;
    } rows[] = {
        {0, control::LabelPosition, "Position (%)", control::ValeurPosition, 2},
        {1, control::LabelDecrease, "Decrease", control::Text_Decrease, -1},
        {2, control::LabelIncrease, "Increase", control::Text_increase, -1},
        {3, control::LabelNbTours, "Nb Turns", control::ValeurPointHaut, -1},
        {4, control::LabelIMotor, "Motor Current (mA)", control::Text_IMotor, -1},
        {6, control::LabelCurrentLimit, "Current Limit (mA)", control::TextCurrentLimit, -1},
        {8, control::LabelPower, "Power (V)", control::Text_power, -1},
    };
    for (const auto& r : rows) {
        page_.add(Kind::Label, r.caption, {kCaptionLeft, RowTop(r.row) + 30, 2760, 255}, r.text);
        page_.liveValue(r.value, {kValueLeft, RowTop(r.row), 1200, 285}, r.index);
    }
    form::Control& current = page_.add(Kind::ProgressBar, control::ProgressBar2,
                                       {kCaptionLeft, RowTop(5) + 60, 2760, 180});
    current.setRange(0.0001, 1000);
    form::Control& share = page_.add(Kind::ProgressBar, control::ProgressBar3,
                                     {kCaptionLeft, RowTop(7) + 60, 2760, 180});
    share.setRange(0.0001, 100);
    page_.add(Kind::Label, control::LabelLimit, {kValueLeft, RowTop(7) + 30, 1200, 255}, "% limit");
}

SetRangeTab::SetRangeTab(form::Form& form, const std::string& tabs) : page_(form, tabs, kPage) {
    page_.add(Kind::Label, control::LabelMode, {240, 270, 1800, 255}, "1- Mode");
    page_.add(Kind::ComboBox, control::ModeCalibration, {2160, 240, 2640, 0});
    page_.add(Kind::Label, control::LabelUnites, {240, 690, 1800, 255}, "2 - Units");
    page_.add(Kind::ComboBox, control::ListeUnites, {2160, 660, 2640, 0});
    page_.add(Kind::Label, control::LabelUnitePoint, {kLeftColumn, 1140, kColumnWidth, 255}, "", 1);
    page_.add(Kind::Label, control::LabelUnitePoint, {kRightColumn, 1140, kColumnWidth, 255}, "",
              0);

    page_.add(Kind::Label, control::LabelValue4, {240, 1530, 3480, 255}, "3 - Value at 4 mA");
    AddValuePair(page_, control::ValeurEtalonnageBas, 1500);

    AddPointRow(
        page_,
        {control::ShapeLabelEtalonnagePointBas, form::colors::kGreen,
         control::LabelEtalonnagePointBas, "4 - Turns to Low Point",
         control::ValeurEtalonnageTopBas, control::EtalonnagePointBas, "Etalonnage Point Bas"},
        1980);

    page_.add(Kind::Label, control::LabelValue20, {240, 2490, 3480, 255}, "5 - Value at 20 mA");
    AddValuePair(page_, control::ValeurEtalonnageHaut, 2460);

    AddPointRow(
        page_,
        {control::ShapeLabelEtalonnagePointHaut, form::colors::kRed,
         control::LabelEtalonnagePointHaut, "6 - Turns to High Point",
         control::ValeurEtalonnageTopHaut, control::EtalonnagepointHaut, "Etalonnage Point Haut"},
        2940);

    page_.add(Kind::Label, control::LabelValue20Reel, {240, 3450, 3480, 255},
              "7 - Attainable high point value");
    AddValuePair(page_, control::ValeurEtalonnageHautReel, 3420);

    page_.add(Kind::Shape, control::ShapeMoteurPlus, {}).setBackColor(form::colors::kRed);
    page_.add(Kind::Button, control::MoteurPlus, {kMotorButtons, 1950, 1680, 375}, "Moteur Plus");
    page_.add(Kind::Shape, control::ShapeMoteurMoins, {}).setBackColor(form::colors::kGreen);
    page_.add(Kind::Button, control::MoteurMoins, {kMotorButtons, 2910, 1680, 375}, "Moteur Moins");
    page_.add(Kind::Button, control::ArretMoteur, {kMotorButtons, 1950, 1680, 375}, "Arrêt Moteur")
        .setVisible(false);

    page_.add(Kind::Button, control::Etalonnage, {240, 4320, 2640, 375}, "Passer en Calibration");
    page_.add(Kind::Button, control::ExitEtalonnage, {3120, 4320, 2640, 375}, "Cancel");
    form::Control& frame = page_.add(Kind::Shape, control::ShapeSetRange, {});
    frame.setBackColor(form::colors::kOrange);
    frame.setVisible(false);
    page_.add(Kind::Button, control::SetRange, {6000, 4320, 2640, 375}, "Write Set Range")
        .setVisible(false);

    // Where the motor is while the actuator is in calibration mode, read on a timer of its own.
    const std::string live = control::FrameLiveCalibration;
    page_.add(Kind::Frame, live, {6720, 120, 4440, 1680}, "Live values");
    const struct {
        const char* caption;
        const char* text;
        const char* value;
    } rows[] = {
        {control::LabelLiveCounts, "Position (motor counts)", control::LiveCounts},
        {control::LabelLivePercent, "Position (%)", control::LivePercent},
        {control::LabelLiveCurrent, "Motor current (mA)", control::LiveCurrent},
    };
    int top = 330;
    for (const auto& row : rows) {
        page_.add(Kind::Label, row.caption, {120, top + 30, 2520, 255}, row.text, -1, live);
        page_.liveValue(row.value, {2760, top, 1560, 285}, -1, live).setText("--");
        top += 420;
    }
    page_.add(Kind::Timer, control::TimerLiveCalibration, {}).setInterval(1000);
}

ConfigurationTab::ConfigurationTab(form::Form& form, const std::string& tabs)
    : page_(form, tabs, kPage) {
    const std::string frame = control::FramePWM;
    page_.add(Kind::Frame, frame, {240, 240, 5040, 2040}, caption::FramePWM);
    page_.add(Kind::Label, control::LabelBandeMorteTop, {120, 390, 1920, 255},
              caption::LabelBandeMorteTop, 0, frame);
    page_.add(Kind::TextBox, control::BandeMorte, {2160, 360, 900, 285}, "", -1, frame);
    page_.add(Kind::Label, control::LabelRangeBandeMorte, {3180, 390, 1740, 255},
              "({deadBand.minimum}..{deadBand.maximum} tops)", -1, frame);
    page_.add(Kind::Label, control::LabelCourantMax, {120, 810, 1920, 255}, "Max Current (mA)", -1,
              frame);
    page_.add(Kind::TextBox, control::ValeurCourantMax, {2160, 780, 900, 285}, "", -1, frame);
    // The on-time and off-time are kept and written back, never shown.
    const struct {
        const char* caption;
        const char* text;
        const char* value;
        int top;
    } times[] = {
        {control::LabeAction, caption::LabeAction, control::ValeurAction, 1200},
        {control::LabelRepos, caption::LabelRepos, control::ValeurRepos, 1620},
    };
    int range = 0;
    for (const auto& t : times) {
        page_.add(Kind::Label, t.caption, {120, t.top + 30, 1920, 255}, t.text, -1, frame)
            .setVisible(false);
        page_.add(Kind::TextBox, t.value, {2160, t.top, 900, 285}, "0", -1, frame)
            .setVisible(false);
        page_
            .add(Kind::Label, control::LabelRangeAction, {3180, t.top + 30, 1740, 255},
                 "({actionTime.minimum}-{actionTime.maximum} Secs)", range++, frame)
            .setVisible(false);
    }

    page_.add(Kind::Shape, control::ShapeProgrammer, {}).setBackColor(form::colors::kOrange);
    page_.add(Kind::Button, control::Programmer, {1920, 2640, 1800, 375}, "Programmer");

    // Two notes at almost the same place, both read-only; the second lies in front.
    page_.add(Kind::TextArea, control::ConfigurationNotes, {5520, 240, 5610, 2895}, "", 1)
        .setReadOnly(true);
    page_.add(Kind::TextArea, control::ConfigurationNotes, {5535, 255, 5610, 2895}, "", 0)
        .setReadOnly(true);
}

MaintenanceTab::MaintenanceTab(form::Form& form, const std::string& tabs)
    : page_(form, tabs, kPage) {
    const std::string factory = control::FrameNumeroSerie;
    page_.add(Kind::Frame, factory, {120, 120, 3600, 1980}, "Factory Settings");
    page_.add(Kind::Label, control::Label15, {120, 330, 2100, 255}, "Saisir le N° de série", -1,
              factory);
    page_.add(Kind::TextBox, control::ValeurNumeroSerie, {2220, 300, 1260, 285}, "", -1, factory);
    page_.add(Kind::Button, control::ProgNumeroSerie, {120, 690, 3360, 330},
              "Programmer le N° de série", -1, factory);
    page_.add(Kind::Button, control::cmdAutotest, {120, 1110, 1620, 330}, "Autotest", -1, factory);
    page_.add(Kind::Button, control::QSNQuickSet, {1860, 1110, 1620, 330}, "Quick Set", -1,
              factory);
    page_.add(Kind::Button, control::RazCompteurs, {120, 1530, 1620, 330}, "Raz Compteurs", -1,
              factory);
    page_.add(Kind::Button, control::Rapport, {1860, 1530, 1620, 330}, "Rapport", -1, factory);

    const std::string power = control::Frame1;
    page_.add(Kind::Frame, power, {120, 2220, 3600, 2160}, "Power management Settings");
    const struct {
        const char* caption;
        const char* text;
        const char* value;
    } settings[] = {
        {control::LabelTensionhaute, "High Voltage Threshold (V)", control::ValeurTensionhaute},
        {control::LabelTensionBasse, "Low Voltage Threshold (V)", control::ValeurTensionBasse},
        {control::LabelTempoTension, "High Voltage Tempo (s)", control::ValeurTempoTension},
    };
    int top = 360;
    for (const auto& s : settings) {
        page_.add(Kind::Label, s.caption, {120, top + 30, 2280, 255}, s.text, -1, power);
        page_.add(Kind::TextBox, s.value, {2520, top, 960, 285}, "0", -1, power);
        top += 420;
    }
    page_.add(Kind::Button, control::CommandPrgVoltage, {1800, 1650, 1680, 375}, "Program", -1,
              power);

    const std::string dates = control::FrameDates;
    page_.add(Kind::Frame, dates, {3840, 120, 7200, 2160}, "Modifications dates");
    for (int k = 0; k < 5; ++k) {
        const int rowTop = 330 + k * 360;
        form::Control& caption =
            page_.add(Kind::Label, control::Labeldatemod, {120, rowTop, 2040, 255}, "", k, dates);
        form::Control& value = page_.add(Kind::Label, control::Labelvaldatemod,
                                         {2280, rowTop, 4800, 255}, "..", k, dates);
        // Nothing in this program writes the record of the last alarms programming.
        if (k == 2) {
            caption.setVisible(false);
            value.setVisible(false);
        }
    }

    const std::string counters = control::FrameCPUCTN;
    page_.add(Kind::Frame, counters, {3840, 2400, 7200, 2460}, "CPU counters");
    for (int j = 0; j < 10; ++j) {
        const int left = 120 + (j / 5) * 3540;
        const int rowTop = 300 + (j % 5) * 330;
        page_.add(Kind::Label, control::Labelctn, {left, rowTop + 30, 2160, 255}, "", j, counters);
        page_
            .add(Kind::TextBox, control::ctn_text, {left + 2160, rowTop, 1200, 285}, "", j,
                 counters)
            .setReadOnly(true);
    }
    page_.add(Kind::Button, control::RazCtn, {120, 1980, 2400, 330}, "Raz CPU counters", -1,
              counters);
}

}  // namespace mx::ui
