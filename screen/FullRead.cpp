#include "screen/FullRead.h"
#include "screen/Controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "device/Encodings.h"
#include "device/Live.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"
#include "screen/Records.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx {

using param::Id;

namespace {

// Exchanges of a full read when every record holds a stamp; the progress bar's full scale.
constexpr int kExchangesOfARead = 259;

// Shows the progress bar for as long as it lives.
class ProgressShown {
  public:
    ProgressShown(form::Control* bar, bool& reading) : bar_(bar), reading_(reading) {
        reading_ = true;
        if (bar_) {
            bar_->setRange(0, kExchangesOfARead);
            bar_->setValue(0);
            bar_->setVisible(true);
        }
    }
    ~ProgressShown() {
        reading_ = false;
        if (bar_) {
            bar_->setVisible(false);
        }
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

  private:
    form::Control* bar_;
    bool& reading_;
};

}  // namespace

FullRead::FullRead(Screen& screen)
    : screen_(screen), reader_(screen.memory, screen.image, [this] { advanceProgress(1); }) {
    screen_(control::Lire).onClick = [this] { Lire_Click(); };
    screen_(control::ProgressBar1).setRange(0, 100);
    screen_(control::ProgressBar2).setRange(0.0001, 1000);
    screen_(control::ProgressBar3).setRange(0.0001, 100);
}

void FullRead::Lire_Click() {
    form::BusyPointer busy(screen_.form);
    ProgressShown progress(screen_.form.find(control::ProgressLecture), reading_);
    screen_.image.reset(screen_.state.UsbId);
    const auto read = reader_.readAll(screen_(control::ListeUnites).selected());
    if (!read) {
        return;
    }
    showSerialNumber();
    if (read->version) {
        showVersion();
    }
    showParameters();
    showPosition(read->position);
    showCalibrationDate();
    showRange(read->range);
    showTravel(read->travel);
    screen_.summary->Donne_Resume(true);
}

int64_t FullRead::shown(Id id) {
    const param::Parameter& row = param::Of(id);
    return param::StoredNumber(row, screen_.image.zeroFilled(row.address, row.size));
}

bool FullRead::LitNumeroSerie() {
    if (!reader_.readSerialNumber()) {
        return false;
    }
    showSerialNumber();
    return true;
}

void FullRead::showSerialNumber() {
    const std::string serial = std::to_string(*screen_.image.stored(Id::SerialNumber).value);
    screen_(control::NumeroSerie).setText(serial);
    screen_(control::ValeurNumeroSerie).setText(serial);
}

void FullRead::LitVersion() {
    if (reader_.readVersion()) {
        showVersion();
    }
}

void FullRead::showVersion() {
    screen_(control::Version).setText(screen_.image.version.value->caption());
}

void FullRead::LitParametres() {
    reader_.readParameters();
    showParameters();
}

void FullRead::showParameters() {
    screen_.records->showRecords();
    showCounters();

    const int64_t low = shown(Id::BootloaderLow);
    const int64_t high = shown(Id::BootloaderHigh);
    // The two parts are joined as texts: H = 1 and L = 12 give V1012.
    screen_(control::FrameCPUCTN)
        .setText("CPU counters (Bootloader V" + std::to_string(high * 10) + std::to_string(low) +
                 ")");

    const int64_t commands = shown(Id::MotorCommands);
    const int64_t duration = shown(Id::MotorDuration);
    screen_(control::NbCommandesMoteur).setText(std::to_string(commands));
    screen_(control::DureeTotaleCommande).setText(std::to_string(duration));
    screen_(control::DureeMoyenne)
        .setText(commands > 0 ? std::to_string(RoundHalfEven(double(duration) / commands)) : "0");

    const param::Parameter& maxCurrent = param::Of(Id::MaxCurrent);
    const std::string current =
        std::to_string(RoundHalfEven(param::ValueOf(maxCurrent, shown(Id::MaxCurrent))));
    screen_(control::ValeurCourantMax).setText(current);
    screen_(control::TextCurrentLimit).setText(current);

    screen_(control::ValeurAction).setText(std::to_string(shown(Id::ActionTime)));
    screen_(control::ValeurRepos).setText(std::to_string(shown(Id::RestTime)));

    for (const auto& [id, box] : {std::pair{Id::HighVoltage, control::ValeurTensionhaute},
                                  std::pair{Id::LowVoltage, control::ValeurTensionBasse}}) {
        const param::Parameter& row = param::Of(id);
        screen_(box).setText(format(param::ValueOf(row, shown(id)), row.format));
    }
    screen_(control::ValeurTempoTension).setText(std::to_string(shown(Id::HighVoltageDelay)));
}

void FullRead::LitCompteurs() {
    reader_.readCounters();
    showCounters();
}

void FullRead::showCounters() {
    for (int j = 0; j < 10; ++j) {
        screen_(control::ctn_text, j).setText(std::to_string(shown(param::kCpuCounters[j])));
    }
}

void FullRead::LitPosition() {
    showPosition(reader_.readPosition());
}

void FullRead::showPosition(const ImageReader::PositionRead& read) {
    if (!read.position) {
        stopMonitoring();
        return;
    }
    const double position = PositionPercent(static_cast<int32_t>(shown(Id::PresentPosition)),
                                            static_cast<int32_t>(shown(Id::HighPoint)));
    screen_.state.Position = position;
    screen_(control::ProgressBar1).setValue(position);
    screen_(control::ValeurPosition, 2).setText(format(position, "0.00"));
    if (read.measures) {
        showLiveMeasures();
    }
}

void FullRead::showLiveMeasures() {
    const LiveMeasures live = DecodeMeasures(screen_.state.Mesures);
    screen_(control::Text_Decrease).setText(std::to_string(live.decreases));
    screen_(control::Text_increase).setText(std::to_string(live.increases));
    form::Control& power = screen_(control::Text_power);
    power.setText(format(live.supplyVolts(), "0.00"));
    switch (live.supplyStatus) {
        case 0:
            power.setForeColor(form::colors::kRed);
            break;
        case 1:
            power.setForeColor(form::colors::kOrange);
            break;
        case 2:
            power.setForeColor(form::colors::kGreen);
            break;
        default:
            break;  // an unknown supply status leaves the colour as it was
    }
    const int current = ShownMotorCurrent(live.motorCurrent);
    screen_(control::Text_IMotor).setText(std::to_string(current));
    screen_(control::ProgressBar2).setValue(current);
    showCurrentShare(current);
}

void FullRead::showCurrentShare(double current) {
    form::Control& limitBox = screen_(control::TextCurrentLimit);
    double limit = ToNumber(limitBox.text(), screen_.services.locale.decimalSeparator());
    if (limit < 1) {
        limitBox.setText("1");
        limit = 1;
    }
    const double share = CurrentShare(limit, current);
    // Written with a point and without a zero before it: " 12.5 %", " .5 %".
    std::string text = PlainNumber(share, '.');
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    }
    screen_(control::LabelLimit).setText(" " + text + " %");
    screen_(control::ProgressBar3).setValue(share);
}

void FullRead::LitDateModification() {
    reader_.readCalibrationDate();
    showCalibrationDate();
}

void FullRead::showCalibrationDate() {
    screen_(control::DateModification)
        .setText(SecondesVersDate(static_cast<int32_t>(shown(Id::CalibrationDate)),
                                  screen_.services.locale));
}

void FullRead::LitEtalonnage() {
    showRange(reader_.readRange(screen_(control::ListeUnites).selected()));
}

void FullRead::showRange(const RangeLayout& layout) {
    if (!layout.markRead) {
        return;
    }
    form::Control& list = screen_(control::ListeUnites);
    // A code beyond the list leaves the selection as it was.
    list.setSelected(static_cast<int>(shown(Id::UnitPair)));
    Units& units = *screen_.units;
    const char* const haut = control::ValeurEtalonnageHaut;
    const char* const bas = control::ValeurEtalonnageBas;
    const auto stored = [&](Id id) { return static_cast<double>(shown(id)); };

    if (layout.firstLayout()) {
        if (layout.column < 0) {
            return;
        }
        // One column only, in tenths; the other column is converted from it.
        list.setSelected(layout.unit);
        const int column = layout.column;
        const std::string_view pattern = UnitFormat(list.selected(), column);
        {
            Units::ProgramWrites writes(units);
            screen_(haut, column)
                .setText(format(stored(Id::HighValueRight) / kFirstLayoutDivisor, pattern));
            screen_(bas, column)
                .setText(format(stored(Id::LowValueRight) / kFirstLayoutDivisor, pattern));
        }
        units.IndexFocus = column;
        units.ValeurEtalonnageHaut_Change(column);
        units.ValeurEtalonnageBas_Change(column);
        return;
    }

    const int unit = list.selected();
    const auto show = [&](const char* boxes, int column, Id id) {
        const double value = stored(id) / RangeDivisor(layout.mark, unit, column);
        screen_(boxes, column).setText(format(value, UnitFormat(unit, column)));
    };
    {
        // Both columns come from the actuator: neither is converted from the other.
        Units::ProgramWrites writes(units);
        show(haut, kRightColumn, Id::HighValueRight);
        show(bas, kRightColumn, Id::LowValueRight);
        show(haut, kLeftColumn, Id::HighValueLeft);
        show(bas, kLeftColumn, Id::LowValueLeft);
        for (int column = 0; column < 2; ++column) {
            screen_(control::ValeurEtalonnageHautReel, column)
                .setText(screen_(haut, column).text());
        }
    }
    const std::string deadBand = format(stored(Id::DeadBand), "0");
    screen_(control::BandeMorte).setText(deadBand);
    screen_(control::LabelDeadBand).setText(deadBand);
}

void FullRead::LitPointHaut() {
    showTravel(reader_.readTravel());
}

void FullRead::showTravel(bool read) {
    if (!read) {
        stopMonitoring();
        return;
    }
    const param::Parameter& travel = param::Of(Id::HighPoint);
    const double turns = std::fabs(param::ValueOf(travel, shown(Id::HighPoint)));
    screen_(control::ValeurPointHaut).setText(format(turns, travel.format));
}

void FullRead::stopMonitoring() {
    screen_(control::LectureContinu).setChecked(false);
}

std::string FullRead::format(double value, std::string_view pattern) {
    return FormatNumber(value, pattern, screen_.services.locale.decimalSeparator());
}

void FullRead::advanceProgress(int exchanges) {
    if (!reading_) {
        return;
    }
    if (form::Control* bar = screen_.form.find(control::ProgressLecture)) {
        bar->setValue(std::min(bar->value() + exchanges, bar->maximum()));
    }
    screen_.form.repaint();
}

}  // namespace mx
