#pragma once

#include <functional>
#include <string>

#include "platform/ScopedValue.h"
#include "screen/Screen.h"

namespace mx {

// The unit lists of the Set Range tab, the live conversion between its two columns of values,
// the order checks between the 4 mA and 20 mA values, and the range check of numeric boxes.
// Column 1 (left) holds the first unit of the pair, column 0 (right) the second.
class Units {
  public:
    explicit Units(Screen& screen);

    // Index (0 or 1) of the value box that last received the focus; the change handling only
    // acts on the box of that index, so that values written into the other column do not
    // convert back. -1 while the program writes values that must stay as written.
    int IndexFocus = 0;

    // While it lives, values the program writes into the boxes are left as written: the change
    // handling does not convert or check them.
    class ProgramWrites : ScopedValue<int> {
      public:
        explicit ProgramWrites(Units& units) : ScopedValue(units.IndexFocus, -1) {}
    };

    void Donne_ListeUnites();
    void Donne_ListeCalibration();
    void ListeUnites_Click();
    // Converts the value typed into element `index` of the array `boxes` into its other element.
    void ConvertitUnite(int index, const std::string& boxes);
    // True when the box holds a number from `min` to `max`; otherwise marks the box and explains
    // in the message line and the tooltip.
    bool ValideSaisie(form::Control& box, double min, double max);
    // What ValideSaisie says of a number outside `min` to `max`.
    std::string RangeMessage(double min, double max);
    // Places the opaque rectangle `frame` behind `control`, 100 twips wider on every side.
    void encadrement(form::Control& control, form::Control& frame);

    void ValeurEtalonnageBas_Change(int index);
    void ValeurEtalonnageHaut_Change(int index);
    void ValeurEtalonnageHautReel_Change(int index);

    // Runs after the unit pair was chosen or a range value changed: the summary shows them.
    std::function<void()> onRangeShown;

  private:
    char separator();
    bool numeric(form::Control& box);
    double number(form::Control& box);
    // Marks the box as faulty (or in order) and shows the message (or clears the line).
    void markError(form::Control& box, const std::string& message);
    void markInOrder(form::Control& box);
    void rangeShown();

    Screen& screen_;
};

}  // namespace mx
