#include "screen/Units.h"
#include "screen/Controls.h"

#include "device/UnitPairs.h"
#include "platform/Numbers.h"

namespace mx {

namespace {

constexpr double kLargest = 32767;
const char* const kBas = control::ValeurEtalonnageBas;
const char* const kHaut = control::ValeurEtalonnageHaut;
const char* const kHautReel = control::ValeurEtalonnageHautReel;
const char* const kNotNumeric = "La saisie n'est pas numérique";

}  // namespace

Units::Units(Screen& screen) : screen_(screen) {
    screen_(control::ListeUnites).onClick = [this] { ListeUnites_Click(); };
    for (int index = 0; index < 2; ++index) {
        for (const char* boxes : {kBas, kHaut, kHautReel}) {
            screen_(boxes, index).onGotFocus = [this, index] { IndexFocus = index; };
        }
        screen_(kBas, index).onChange = [this, index] { ValeurEtalonnageBas_Change(index); };
        screen_(kHaut, index).onChange = [this, index] { ValeurEtalonnageHaut_Change(index); };
        screen_(kHautReel, index).onChange = [this, index] {
            ValeurEtalonnageHautReel_Change(index);
        };
    }
}

void Units::Donne_ListeUnites() {
    form::Control& list = screen_(control::ListeUnites);
    list.clearItems();
    for (const UnitPair& pair : kUnitPairs) {
        list.addItem(std::string(pair.text));
    }
}

void Units::Donne_ListeCalibration() {
    form::Control& list = screen_(control::ModeCalibration);
    list.clearItems();
    list.insertItem(0, screen_.T("Static Calibration"));
    list.insertItem(1, screen_.T("Dynamic Calibration"));
    list.setSelected(0);
}

void Units::ListeUnites_Click() {
    const std::string text = screen_(control::ListeUnites).text();
    const size_t dash = text.find('-');
    screen_(control::LabelUnitePoint, 1).setText(text.substr(0, dash));
    screen_(control::LabelUnitePoint, 0)
        .setText(dash == std::string::npos ? "" : text.substr(dash + 1));
    const int unit = screen_(control::ListeUnites).selected();
    {
        // The reset zeroes are in order; nothing is converted, the attainable high keeps its text.
        ProgramWrites reset(*this);
        for (int column : {1, 0}) {
            for (const char* boxes : {kHaut, kBas}) {
                screen_(boxes, column)
                    .setText(FormatNumber(0, UnitFormat(unit, column), separator()));
                markInOrder(screen_(boxes, column));
            }
        }
    }
    rangeShown();
}

void Units::ConvertitUnite(int index, const std::string& boxes) {
    form::Control& typed = screen_(boxes, index);
    form::Control& other = screen_(boxes, 1 - index);
    if (!numeric(typed)) {
        markError(typed, kNotNumeric);
        return;
    }
    markInOrder(typed);
    double value = number(typed);
    if (value > kLargest) {
        typed.setText("32767");
        value = kLargest;
    }
    const int unit = screen_(control::ListeUnites).selected();
    const double factor = UnitFactor(unit);
    // Typed left (index 1): right = left / factor; typed right: left = right x factor.
    const double converted = index == 1 ? value / factor : value * factor;
    if (converted <= kLargest) {
        other.setText(FormatNumber(converted, UnitFormat(unit, 1 - index), separator()));
        return;
    }
    other.setText("32767");
    const double back = index == 1 ? kLargest * factor : kLargest / factor;
    typed.setText(FormatNumber(back, UnitFormat(unit, index), separator()));
}

void Units::ValeurEtalonnageBas_Change(int index) {
    if (index != IndexFocus) {
        return;
    }
    ConvertitUnite(index, kBas);  // marks a text that is not a number
    form::Control& box = screen_(kBas, index);
    if (numeric(box)) {
        if (number(screen_(kHaut, index)) < number(box)) {
            markError(box, "Min > Max");
        } else {
            markInOrder(box);
        }
    }
    // The summary shows the 4 mA values too.
    rangeShown();
}

void Units::ValeurEtalonnageHaut_Change(int index) {
    if (index != IndexFocus) {
        return;
    }
    form::Control& box = screen_(kHaut, index);
    if (!numeric(box)) {
        box.setText("0");  // its change handling runs again for "0"
        return;
    }
    form::Control& low = screen_(kBas, index);
    if (number(low) > number(box)) {
        markError(box, "Max < Min");
        return;
    }
    markInOrder(box);
    markInOrder(low);
    ConvertitUnite(index, kHaut);
    for (int column = 0; column < 2; ++column) {
        screen_(kHautReel, column).setText(screen_(kHaut, column).text());
    }
}

void Units::ValeurEtalonnageHautReel_Change(int index) {
    if (index == IndexFocus) {
        form::Control& box = screen_(kHautReel, index);
        if (!numeric(box)) {
            box.setText("0");  // its change handling runs again for "0"
            return;
        }
        if (number(box) > number(screen_(kHaut, index))) {
            markError(box, "Max < Min");
            return;
        }
        markInOrder(box);
        ConvertitUnite(index, kHautReel);
    }
    rangeShown();
}

bool Units::ValideSaisie(form::Control& box, double min, double max) {
    std::string message;
    if (!numeric(box)) {
        message = screen_.T(kNotNumeric);
    } else if (const double value = number(box); min <= value && value <= max) {
        markInOrder(box);
        box.setToolTip("");
        return true;
    } else {
        message = RangeMessage(min, max);
    }
    // The mark and the message say what is wrong; the focus stays where the user puts it, so
    // that nothing typed meanwhile goes into this box.
    box.setBackColor(form::colors::kError);
    screen_(control::Message).setText(message);
    box.setToolTip(message);
    return false;
}

std::string Units::RangeMessage(double min, double max) {
    // The texts keep their own blanks and one more goes around each number.
    return screen_.T("La saisie doit être comprise entre ") + " " + PlainNumber(min, separator()) +
           " " + screen_.T(" et ") + " " + PlainNumber(max, separator());
}

void Units::encadrement(form::Control& control, form::Control& frame) {
    const form::Rect& around = control.rect();
    frame.setRect({around.left - 100, around.top - 100, around.width + 200, around.height + 200});
}

char Units::separator() {
    return screen_.services.locale.decimalSeparator();
}

bool Units::numeric(form::Control& box) {
    return IsNumeric(box.text(), separator());
}

double Units::number(form::Control& box) {
    return ToNumber(box.text(), separator());
}

void Units::markError(form::Control& box, const std::string& message) {
    box.setBackColor(form::colors::kError);
    screen_(control::Message).setText(screen_.T(message));
}

void Units::markInOrder(form::Control& box) {
    box.setBackColor(form::colors::kWhite);
    screen_(control::Message).setText("");
}

void Units::rangeShown() {
    if (onRangeShown) {
        onRangeShown();
    }
}

}  // namespace mx
