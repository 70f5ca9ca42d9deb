#include "screen/FullRead.h"
#include "screen/Controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "device/Encodings.h"
#include "device/Identity.h"
#include "device/Live.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"
#include "platform/ScopedValue.h"
#include "screen/OperationEvent.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx {

using param::Id;

namespace {

// Exchanges of a full read when every record holds a stamp; the progress bar's full scale.
constexpr int kExchangesOfARead = 259;

// Shows the progress bar, and the button that stops the read, for as long as it lives.
class ProgressShown {
  public:
    ProgressShown(form::Form& form, bool& reading)
        : bar_(form.find(control::ProgressLecture)),
          cancel_(form.find(control::CancelRead)),
          reading_(reading) {
        reading_ = true;
        if (bar_) {
            bar_->setRange(0, kExchangesOfARead);
            bar_->setValue(0);
            bar_->setVisible(true);
        }
        if (cancel_) {
            cancel_->setVisible(true);
        }
    }
    ~ProgressShown() {
        reading_ = false;
        if (bar_) {
            bar_->setVisible(false);
        }
        if (cancel_) {
            cancel_->setVisible(false);
        }
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

  private:
    form::Control* bar_;
    form::Control* cancel_;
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

std::string UnknownText(const form::Control& control) {
    const bool typedInto = control.kind() == form::Kind::TextBox && !control.readOnly();
    return typedInto ? "" : "--";
}

void FullRead::Lire_Click() {
    OperationEvent event(screen_, history::Operation::FullRead);
    form::BusyPointer busy(screen_.form);
    form::Operation operation(screen_.form, screen_.T("Reading the actuator"));
    // Cancel, or closing the window, stops the read between two exchanges; what it did not read
    // stays unknown.
    StoppableJob stoppable(screen_.memory.transaction().gate());
    ProgressShown progress(screen_.form, reading_);
    screen_.image.reset(screen_.state.UsbId);
    const ImageReader::WholeRead read = reader_.readAll(screen_(control::ListeUnites).selected());
    range_ = read.range;
    showAll();
    showLiveValuesCurrent(!read.position.failed && read.position.position);
    if (!read.complete) {
        stopMonitoring();
    }
    screen_.summary->Donne_Resume(true);
    event.readEnded(read.complete);
}

void FullRead::showAll() {
    showSerialNumber();
    showVersion();
    showParameters();
    showPosition();
    showCalibrationDate();
    showRange(range_);
    showTravel();
}

std::optional<std::string> FullRead::text(Id id) {
    const Reading<double> value = screen_.image.value(id);
    if (!value.value) {
        return std::nullopt;
    }
    return format(*value.value, param::Of(id).format);
}

std::optional<std::string> FullRead::wholeText(Id id) {
    const Reading<int64_t> stored = screen_.image.stored(id);
    if (!stored.value) {
        return std::nullopt;
    }
    return std::to_string(*stored.value);
}

void FullRead::show(const char* name, const std::optional<std::string>& value, int index) {
    form::Control& box = screen_(name, index);
    if (value) {
        box.setText(*value);
        return;
    }
    // A box emptied because its value is not known is no entry of the user's to check.
    ScopedValue<bool> unknown(screen_.showingUnknown, true);
    box.setText(UnknownText(box));
}

bool FullRead::LitNumeroSerie() {
    const bool read = reader_.readSerialNumber();
    showSerialNumber();
    return read;
}

void FullRead::showSerialNumber() {
    const auto serial = wholeText(Id::SerialNumber);
    show(control::NumeroSerie, serial);
    show(control::ValeurNumeroSerie, serial);
}

bool FullRead::LitVersion() {
    const bool read = reader_.readVersion();
    showVersion();
    return read;
}

void FullRead::showVersion() {
    const Reading<FirmwareVersion>& version = screen_.image.version;
    show(control::Version, version.value ? std::optional(version.value->caption()) : std::nullopt);
}

bool FullRead::LitParametres() {
    const bool read = reader_.readParameters();
    showParameters();
    return read;
}

void FullRead::showParameters() {
    if (showRecords) {
        showRecords();
    }
    showCounters();

    const auto low = screen_.image.stored(Id::BootloaderLow).value;
    const auto high = screen_.image.stored(Id::BootloaderHigh).value;
    const std::string bootloader =
        low && high ? BootloaderVersionText(static_cast<int>(*low), static_cast<int>(*high)) : "--";
    screen_(control::FrameCPUCTN).setText("CPU counters (Bootloader V" + bootloader + ")");

    const auto commands = screen_.image.stored(Id::MotorCommands).value;
    const auto duration = screen_.image.stored(Id::MotorDuration).value;
    show(control::NbCommandesMoteur, wholeText(Id::MotorCommands));
    show(control::DureeTotaleCommande, wholeText(Id::MotorDuration));
    std::optional<std::string> average;
    if (commands && duration) {
        average =
            *commands > 0 ? std::to_string(RoundHalfEven(double(*duration) / *commands)) : "0";
    }
    show(control::DureeMoyenne, average);

    const auto current = screen_.image.value(Id::MaxCurrent).value;
    const auto currentText =
        current ? std::optional(std::to_string(RoundHalfEven(*current))) : std::nullopt;
    show(control::ValeurCourantMax, currentText);
    show(control::TextCurrentLimit, currentText);

    show(control::ValeurAction, wholeText(Id::ActionTime));
    show(control::ValeurRepos, wholeText(Id::RestTime));
    show(control::ValeurTensionhaute, text(Id::HighVoltage));
    show(control::ValeurTensionBasse, text(Id::LowVoltage));
    show(control::ValeurTempoTension, wholeText(Id::HighVoltageDelay));
}

bool FullRead::LitCompteurs() {
    const bool read = reader_.readCounters();
    showCounters();
    return read;
}

void FullRead::showCounters() {
    for (int j = 0; j < 10; ++j) {
        show(control::ctn_text, wholeText(param::kCpuCounters[j]), j);
    }
}

bool FullRead::LitPosition() {
    const ImageReader::PositionRead read = reader_.readPosition();
    if (read.failed && screen_.state.link.Cancelled) {
        // A tick that gave way to the user: the values shown stay as they are.
        return false;
    }
    if (read.failed) {
        // The last values stay on screen, greyed: they are no longer current.
        stopMonitoring();
        showLiveValuesCurrent(false);
        return false;
    }
    showPosition();
    showLiveValuesCurrent(true);
    return true;
}

void FullRead::showPosition() {
    const auto present = screen_.image.stored(Id::PresentPosition).value;
    const auto high = screen_.image.stored(Id::HighPoint).value;
    positionOutside_ = false;
    if (!present || !high) {
        show(control::ValeurPosition, std::nullopt, 2);
        screen_(control::ProgressBar1).setValue(0);
        showLiveMeasures();
        return;
    }
    const double position =
        PositionPercent(static_cast<int32_t>(*present), static_cast<int32_t>(*high));
    screen_.state.Position = position;
    screen_(control::ProgressBar1).setValue(position);
    const double shown = ShownOpening(static_cast<int32_t>(*present), static_cast<int32_t>(*high));
    positionOutside_ = OutsideTravel(shown);
    screen_(control::ValeurPosition, 2).setText(format(shown, "0.00"));
    showLiveMeasures();
}

void FullRead::showLiveMeasures() {
    const Reading<MeasuresBlock>& measures = screen_.image.measures;
    if (!measures.value) {
        for (const char* field : {control::Text_Decrease, control::Text_increase,
                                  control::Text_power, control::Text_IMotor}) {
            show(field, std::nullopt);
        }
        screen_(control::LabelLimit).setText(" -- %");
        return;
    }
    const LiveMeasures live = DecodeMeasures(*measures.value);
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
    // Written with a point, and a zero before it: " 12.5 %", " 0.5 %".
    screen_(control::LabelLimit).setText(" " + PlainNumber(share, '.') + " %");
    screen_(control::ProgressBar3).setValue(share);
}

bool FullRead::LitDateModification() {
    const bool read = reader_.readCalibrationDate();
    showCalibrationDate();
    return read;
}

void FullRead::showCalibrationDate() {
    const auto stamp = screen_.image.stored(Id::CalibrationDate).value;
    show(control::DateModification,
         stamp ? std::optional(
                     SecondesVersDate(static_cast<int32_t>(*stamp), screen_.services.locale))
               : std::nullopt);
}

bool FullRead::LitEtalonnage() {
    range_ = reader_.readRange(screen_(control::ListeUnites).selected());
    showRange(range_);
    return range_.complete;
}

void FullRead::showRange(const RangeLayout& layout) {
    Units& units = *screen_.units;
    const char* const haut = control::ValeurEtalonnageHaut;
    const char* const bas = control::ValeurEtalonnageBas;
    const auto stored = [&](Id id) { return screen_.image.stored(id).value; };
    const auto showValue = [&](const char* boxes, int column, std::optional<int64_t> raw,
                               double divisor, int unit) {
        show(boxes,
             raw ? std::optional(format(*raw / divisor, UnitFormat(unit, column))) : std::nullopt,
             column);
    };
    form::Control& list = screen_(control::ListeUnites);
    if (const auto code = stored(Id::UnitPair)) {
        list.setSelected(static_cast<int>(*code));  // a code beyond the list: no change
    }
    if (layout.markRead && layout.firstLayout()) {
        if (layout.column < 0) {
            return;
        }
        // One column only, in tenths; the other column is converted from it.
        list.setSelected(layout.unit);
        const int column = layout.column;
        {
            Units::ProgramWrites writes(units);
            showValue(haut, column, stored(Id::HighValueRight), kFirstLayoutDivisor, layout.unit);
            showValue(bas, column, stored(Id::LowValueRight), kFirstLayoutDivisor, layout.unit);
        }
        units.IndexFocus = column;
        units.ValeurEtalonnageHaut_Change(column);
        units.ValeurEtalonnageBas_Change(column);
        return;
    }
    const int unit = list.selected();
    const auto divisor = [&](int column) { return RangeDivisor(layout.mark, unit, column); };
    {
        // Both columns come from the actuator: neither is converted from the other.
        Units::ProgramWrites writes(units);
        showValue(haut, kRightColumn, stored(Id::HighValueRight), divisor(kRightColumn), unit);
        showValue(bas, kRightColumn, stored(Id::LowValueRight), divisor(kRightColumn), unit);
        showValue(haut, kLeftColumn, stored(Id::HighValueLeft), divisor(kLeftColumn), unit);
        showValue(bas, kLeftColumn, stored(Id::LowValueLeft), divisor(kLeftColumn), unit);
        for (int column = 0; column < 2; ++column) {
            screen_(control::ValeurEtalonnageHautReel, column)
                .setText(screen_(haut, column).text());
        }
    }
    const auto deadBand = wholeText(Id::DeadBand);
    show(control::BandeMorte, deadBand);
    show(control::LabelDeadBand, deadBand);
}

bool FullRead::LitPointHaut() {
    const bool read = reader_.readTravel();
    if (!read) {
        stopMonitoring();
    }
    showTravel();
    return read;
}

void FullRead::showTravel() {
    const auto turns = screen_.image.value(Id::HighPoint).value;
    show(control::ValeurPointHaut,
         turns ? std::optional(format(std::fabs(*turns), param::Of(Id::HighPoint).format))
               : std::nullopt);
}

void FullRead::showLiveValuesCurrent(bool current) {
    for (const char* field :
         {control::ValeurPosition, control::Text_Decrease, control::Text_increase,
          control::ValeurPointHaut, control::Text_IMotor, control::TextCurrentLimit}) {
        form::Control* box = screen_.form.find(field, field == control::ValeurPosition ? 2 : -1);
        if (box) {
            // A position beyond the end points stands out.
            const bool outside = positionOutside_ && field == control::ValeurPosition;
            box->setForeColor(!current  ? form::colors::kGrey
                              : outside ? form::colors::kOrange
                                        : form::colors::kLiveText);
        }
    }
    if (!current) {
        screen_(control::Text_power).setForeColor(form::colors::kGrey);
    }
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
}

}  // namespace mx
