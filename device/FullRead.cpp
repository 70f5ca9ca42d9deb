/*
 * Reads an actuator byte by byte and shows the results in the controls of the screen. Lire_Click
 * runs the steps in order, starting with the serial number, whose failure ends the whole read.
 * Single bytes go through readByte, which also moves the progress bar; words, longs and byte runs
 * are put together from it. Some steps use what earlier ones left in the controls: the share of
 * motor current is worked out from the limit that LitParametres wrote, so LitPosition has to come
 * after it.
 */
#include "device/FullRead.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "calibration/Numbers.h"
#include "calibration/Summary.h"
#include "calibration/Units.h"
#include "device/Encodings.h"
#include "device/Records.h"
#include "protocol/MemoryMap.h"

namespace mx {

namespace {

// Exchanges of a full read when every record holds a stamp; the progress bar's full scale.
constexpr int kExchangesOfARead = 259;
constexpr double kCountsPerTurn = 5460;
// A stored count of 53 stands for 100 mA.
constexpr double kMilliampsPerCurrentCount = 1.8867924528301887;  // 100 / 53
// Stored voltages are in 1/910 V and live ones in 1/91 V: a stored 9100 and a live 910 both mean
// 10 V.
constexpr double kStoredVoltsScale = 910;
constexpr double kMeasuredVoltsScale = 91;
// Layout marks below this value hold a single column of range values; from it on, both columns are
// stored.
constexpr int kFirstLayoutEnd = 212;

// Unsigned 16-bit value of the live measures at byte `k`, low byte first.
int Measure(const MainState& state, int k) {
    return state.Mesures[k] | (state.Mesures[k + 1] << 8);
}

// The value taken to the decimals of a pattern, as it is shown.
double RoundedTo(double value, const char* pattern) {
    // Goes through text with a fixed point on both sides, so the locale's separator cannot upset
    // the conversion back.
    return ToNumber(FormatNumber(value, pattern, '.'), '.');
}

// Divisor of a range value as the layout mark says it was stored.
int Divisor(int mark, int unit, int column) {
    const int feetMeter = 3;
    // This unit is stored whole under any mark, so it is tested before the marks.
    if (unit == feetMeter) {
        return 1;
    }
    if (mark == 212) {
        return 10;
    }
    if (mark == 213) {
        return 100;
    }
    return Units::StorageScale(unit, column);
}

// Shows the progress bar for as long as it lives.
class ProgressShown {
  public:
    // The flag tells advanceProgress that a full read is running; the bar may be null, and the
    // flag is then still kept.
    ProgressShown(form::Control* bar, bool& reading) : bar_(bar), reading_(reading) {
        reading_ = true;
        if (bar_) {
            bar_->setRange(0, kExchangesOfARead);
            bar_->setValue(0);
            bar_->setVisible(true);
        }
    }
    // Runs on every way out of Lire_Click, including the early return, so the bar and the flag
    // cannot stay on.
    ~ProgressShown() {
        reading_ = false;
        if (bar_) {
            bar_->setVisible(false);
        }
    }
    // A copy would hide the bar and clear the flag when it died, while the read was still going
    // on.
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

  private:
    form::Control* bar_;
    bool& reading_;
};

}  // namespace

FullRead::FullRead(Screen& screen) : screen_(screen) {
    // The handler holds this, so the object must stay in place for as long as the button can be
    // clicked.
    screen_("Lire").onClick = [this] { Lire_Click(); };
    screen_("ProgressBar1").setRange(0, 100);
    // The lower ends are just above 0; showLiveMeasures and showCurrentShare clamp their values to
    // fit these two ranges.
    screen_("ProgressBar2").setRange(0.0001, 1000);
    screen_("ProgressBar3").setRange(0.0001, 100);
}

void FullRead::Lire_Click() {
    form::BusyPointer busy(screen_.form);
    ProgressShown progress(screen_.form.find("ProgressLecture"), reading_);
    if (!LitNumeroSerie()) {
        return;
    }
    LitVersion();
    LitParametres();
    LitPosition();
    LitDateModification();
    LitEtalonnage();
    LitPointHaut();
    screen_.summary->Donne_Resume(true);
}

bool FullRead::LitNumeroSerie() {
    const auto bytes = readBytes(address::kSerialNumber, 4, true);
    if (!bytes) {
        return false;
    }
    const std::string serial = std::to_string(OctetsVersEntier(*bytes));
    screen_("NumeroSerie").setText(serial);
    screen_("ValeurNumeroSerie").setText(serial);
    return true;
}

void FullRead::LitVersion() {
    screen_.memory.LitVersion(screen_("Version"));
    // The version request counts as four steps of the bar, though it is one call here.
    advanceProgress(4);
}

void FullRead::LitParametres() {
    screen_.records->ShowRecords();
    LitCompteurs();

    const int low = readByte(address::kBootloaderLow);
    const int high = readByte(address::kBootloaderHigh);
    // The two parts are joined as texts: H = 1 and L = 12 give V1012.
    screen_("FrameCPUCTN")
        .setText("CPU counters (Bootloader V" + std::to_string(high * 10) + std::to_string(low) +
                 ")");

    const int32_t commands = readLong(address::kMotorCommands);
    const int32_t duration = readLong(address::kMotorDuration);
    screen_("NbCommandesMoteur").setText(std::to_string(commands));
    screen_("DureeTotaleCommande").setText(std::to_string(duration));
    // With no commands counted the average is shown as 0 instead of dividing by zero.
    screen_("DureeMoyenne")
        .setText(commands > 0 ? std::to_string(RoundHalfEven(double(duration) / commands)) : "0");

    const std::string current =
        std::to_string(RoundHalfEven(readWord(address::kMaxCurrent) * kMilliampsPerCurrentCount));
    screen_("ValeurCourantMax").setText(current);
    // The same figure goes into the limit box, which showCurrentShare reads back as its divisor.
    screen_("TextCurrentLimit").setText(current);

    screen_("ValeurAction").setText(std::to_string(readWord(address::kActionTime)));
    screen_("ValeurRepos").setText(std::to_string(readWord(address::kRestTime)));

    const double highVolts = readWord(address::kHighVoltage) / kStoredVoltsScale;
    screen_("ValeurTensionhaute").setText(format(highVolts, "0.0"));
    const double lowVolts = readWord(address::kLowVoltage) / kStoredVoltsScale;
    screen_("ValeurTensionBasse").setText(format(lowVolts, "0.0"));
    screen_("ValeurTempoTension").setText(std::to_string(readWord(address::kHighVoltageDelay)));
}

void FullRead::LitCompteurs() {
    for (int j = 0; j < 10; ++j) {
        screen_("ctn_text", j).setText(std::to_string(readLong(address::CpuCounter(j))));
    }
}

// Shows the present position as a percentage of the high point, then the live measures. A failed
// byte in either position turns continuous reading off and leaves the former position on show.
void FullRead::LitPosition() {
    const auto present = readBytes(address::kPresentPosition, 4, true);
    if (!present) {
        stopMonitoring();
        return;
    }
    const auto high = readBytes(address::kHighPoint, 4, true);
    if (!high) {
        stopMonitoring();
        return;
    }
    const double a = OctetsVersEntier(*present);
    const double b = OctetsVersEntier(*high);
    double position = 0;
    if (b != 0) {
        // Comes down to a / b * 100, with the distance still to go rounded to one decimal: a =
        // 2730 and b = 5460 give 100 - 50.0 = 50. A high point of 0 skips the division and leaves
        // 0.
        position = 100 - RoundedTo((b - a) / b * 100, "0.0");
    }
    // The floor keeps the position above 0 even at the low end or below it; anything past the high
    // point shows as 100.
    position = std::clamp(position, 0.005, 100.0);
    screen_.state.Position = position;
    screen_("ProgressBar1").setValue(position);
    screen_("ValeurPosition", 2).setText(format(position, "0.00"));

    const bool measured = screen_.memory.LitMesures();
    advanceProgress(1);
    // When the measures fail, their controls keep the previous figures.
    if (measured) {
        showLiveMeasures();
    }
}

void FullRead::showLiveMeasures() {
    const MainState& state = screen_.state;
    screen_("Text_Decrease").setText(std::to_string(Measure(state, 12)));
    screen_("Text_increase").setText(std::to_string(Measure(state, 14)));
    form::Control& power = screen_("Text_power");
    power.setText(format(Measure(state, 0) / kMeasuredVoltsScale, "0.00"));
    switch (Measure(state, 4)) {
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
    // Held to 1 to 1000 mA, so a motor at rest shows 1, not 0.
    const int current = std::clamp(Measure(state, 2), 1, 1000);
    screen_("Text_IMotor").setText(std::to_string(current));
    screen_("ProgressBar2").setValue(current);
    showCurrentShare(current);
}

void FullRead::showCurrentShare(double current) {
    form::Control& limitBox = screen_("TextCurrentLimit");
    // The limit comes from the text of the box, so it is parsed with the locale's separator.
    double limit = ToNumber(limitBox.text(), screen_.services.locale.decimalSeparator());
    // Raising a small limit to 1, in the box too, keeps the division below away from zero.
    if (limit < 1) {
        limitBox.setText("1");
        limit = 1;
    }
    // Comes down to current / limit * 100: 250 mA of a 2000 mA limit give 100 - 87.5 = 12.5.
    const double share =
        std::clamp(RoundedTo(100 - ((limit - current) / limit * 100), "0.0"), 0.0001, 100.0);
    // Written with a point and without a zero before it: " 12.5 %", " .5 %".
    std::string text = PlainNumber(share, '.');
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    }
    screen_("LabelLimit").setText(" " + text + " %");
    screen_("ProgressBar3").setValue(share);
}

void FullRead::LitDateModification() {
    const int32_t stamp = readLong(address::kCalibrationDate);
    screen_("DateModification").setText(SecondesVersDate(stamp, screen_.services.locale));
}

void FullRead::LitEtalonnage() {
    const int mark = readByte(address::kRangeLayoutMark);
    // Without the mark the layout is unknown, so nothing is changed on the screen.
    if (screen_.memory.failed()) {
        return;
    }
    form::Control& list = screen_("ListeUnites");
    list.setSelected(readByte(address::kUnitIndex));  // a code beyond the list changes nothing
    Units& units = *screen_.units;
    const char* const haut = "ValeurEtalonnageHaut";
    const char* const bas = "ValeurEtalonnageBas";

    if (mark < kFirstLayoutEnd) {
        // One column only, in tenths; the other column is converted from it.
        int column = 0;
        // The stored code settles both the unit and the column: 0 selects entry 1 with column 0, 1
        // keeps entry 1 with column 1, and 2 selects entry 0 with column 1.
        switch (list.selected()) {
            case 0:
                list.setSelected(1);
                column = 0;
                break;
            case 1:
                column = 1;
                break;
            case 2:
                list.setSelected(0);
                column = 1;
                break;
            default:
                return;
        }
        const char* pattern = Units::Format(list.selected(), column);
        {
            // The block ends this guard before the two Change calls below, which work out the
            // other column from the one just written.
            Units::ProgramWrites writes(units);
            screen_(haut, column)
                .setText(format(readWord(address::kHighValueRight) / 10.0, pattern));
            screen_(bas, column).setText(format(readWord(address::kLowValueRight) / 10.0, pattern));
        }
        // Set before the Change calls so that the column read from the actuator is the one in
        // focus.
        units.IndexFocus = column;
        units.ValeurEtalonnageHaut_Change(column);
        units.ValeurEtalonnageBas_Change(column);
        return;
    }

    // The selection is read back from the list rather than taken from the stored code, because an
    // unknown code leaves the former unit selected.
    const int unit = list.selected();
    const auto show = [&](const char* boxes, int column, int address) {
        // A stored 1234 gives 123.4 under mark 212 and 12.34 under mark 213; other marks use the
        // scale of the unit and column.
        const double value = double(readWord(address)) / Divisor(mark, unit, column);
        screen_(boxes, column).setText(format(value, Units::Format(unit, column)));
    };
    {
        // Both columns come from the actuator: neither is converted from the other.
        Units::ProgramWrites writes(units);
        show(haut, 0, address::kHighValueRight);
        show(bas, 0, address::kLowValueRight);
        show(haut, 1, address::kHighValueLeft);
        show(bas, 1, address::kLowValueLeft);
        for (int column = 0; column < 2; ++column) {
            screen_("ValeurEtalonnageHautReel", column).setText(screen_(haut, column).text());
        }
    }
    // Reached only with the two-column layout; the single-column branch returns before it.
    const std::string deadBand = format(readWord(address::kDeadBand), "0");
    screen_("BandeMorte").setText(deadBand);
    screen_("LabelDeadBand").setText(deadBand);
}

void FullRead::LitPointHaut() {
    const auto high = readBytes(address::kHighPoint, 4, true);
    if (!high) {
        stopMonitoring();
        return;
    }
    // The sign is dropped after widening to double, so the lowest 32-bit value is handled too:
    // 27300 or -27300 counts give 5.0 turns.
    const double turns = std::fabs(double(OctetsVersEntier(*high))) / kCountsPerTurn;
    screen_("ValeurPointHaut").setText(format(turns, "0.0"));
}

// The address alone picks the memory: from kExternalBase up it is the external one. Each call
// counts as one exchange, failed or not.
int FullRead::readByte(int address) {
    const int value = address >= address::kExternalBase ? screen_.memory.LitEEpromEXT(address)
                                                        : screen_.memory.LitEEprom(address);
    advanceProgress(1);
    return value;
}

// With stopAtFailure the first failed byte ends the run with nothing. Without it the result is
// always present and holds count bytes, whatever the failed reads returned.
std::optional<ByteArray> FullRead::readBytes(int address, int count, bool stopAtFailure) {
    ByteArray bytes;
    for (int k = 0; k < count; ++k) {
        bytes.push_back(static_cast<uint8_t>(readByte(address + k)));
        if (stopAtFailure && screen_.memory.failed()) {
            return std::nullopt;
        }
    }
    return bytes;
}

int32_t FullRead::readLong(int address) {
    // Dereferenced without a test, which holds only because stopAtFailure is false; the same goes
    // for readWord.
    return OctetsVersEntier(*readBytes(address, 4, false));
}

int FullRead::readWord(int address) {
    // The word is signed: stored values above 32767 come out negative.
    return OctetsVersMot(*readBytes(address, 2, false));
}

void FullRead::stopMonitoring() {
    screen_("LectureContinu").setChecked(false);
}

std::string FullRead::format(double value, const char* pattern) {
    return FormatNumber(value, pattern, screen_.services.locale.decimalSeparator());
}

// Does nothing outside Lire_Click, so the same steps can run on their own without touching the
// bar.
void FullRead::advanceProgress(int exchanges) {
    if (!reading_) {
        return;
    }
    if (form::Control* bar = screen_.form.find("ProgressLecture")) {
        // Capped at the end of the scale, in case a read takes more exchanges than the bar was set
        // for.
        bar->setValue(std::min(bar->value() + exchanges, bar->maximum()));
    }
    screen_.form.repaint();
}

}  // namespace mx
