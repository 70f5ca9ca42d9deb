#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/Parameters.h"
#include "screen/Screen.h"

namespace mx {

// The window's entry boxes bound to what they hold: each by the row of the parameter table its
// value is stored in, or, for the few whose value is not stored, by what it gives (the override
// set point, the turns of the static travel, the high value the valve reaches). A box's text is
// read as a number in the user's locale whenever it changes, by the program or by the user, and
// kept here with whether it lies within the row's entry limits: the writes, the trend and the
// checks take the values from here, never by reading a box's text when they run.
class Fields {
  public:
    enum class Holds { Row, SetPoint, Turns, ReachedHigh };
    struct Binding {
        const char* control;
        int index;
        Holds holds;
        param::Id row;  // for Holds::Row
    };
    // The boxes and what they hold.
    static const std::vector<Binding>& Bindings();

    // Binds the boxes the window has and follows their changes (before the change handling the
    // boxes already have, which may read them).
    explicit Fields(Screen& screen);

    // The number the box held when it last changed; nothing when that was not a number.
    std::optional<double> value(const form::Control& box) const;
    std::optional<double> value(const char* control, int index = -1) const;
    // The text it held then, as the user typed it or the program wrote it.
    std::string text(const char* control, int index = -1) const;
    // The row the box is bound to, when its value is stored.
    std::optional<param::Id> row(const form::Control& box) const;
    // A number within the entry limits of the box's row (any number for a box without a row),
    // those of a range value in the unit pair selected.
    bool withinLimits(const form::Control& box) const;
    // The entry limits of the box's row (none for a box without a row).
    param::Limits limits(const form::Control& box) const;

  private:
    struct Typed {
        const Binding* binding = nullptr;
        std::string text;
        std::optional<double> number;
    };
    void take(const form::Control& box);
    const Typed* find(const form::Control& box) const;

    Screen& screen_;
    std::map<const form::Control*, Typed> typed_;
};

// A text with the entry limits of the parameter table put in: "{deadBand.minimum}" becomes 80,
// "{deadBand.maximum}" 455 (numbers with the decimal separator given), so that the captions and
// help texts that state limits say the limits the program applies. Anything else in braces stays.
std::string WithLimits(const std::string& text, char separator);

}  // namespace mx
