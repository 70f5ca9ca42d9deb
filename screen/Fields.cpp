/*
 * Keeps the text and the number last typed in each bound entry box, so that other code asks here
 * instead of parsing the box again. The constructor takes the present contents and wraps each
 * box's change handler, so the record is renewed before the box's own handling runs. Queries then
 * go from the box to its record, and from there to the parameter whose limits apply under the
 * selected unit. The handlers hold `this`, so the object must outlive the changes of its boxes.
 * WithLimits stands apart and fills limits into a text.
 */
#include "screen/Fields.h"
#include "screen/Controls.h"

#include <cmath>

#include "device/UnitPairs.h"
#include "platform/Numbers.h"

namespace mx {

using param::Id;

// Static, so the binding pointers kept in typed_ stay valid. Id::Count only fills the column where
// a box holds no parameter; row() tests `holds` first so that it never gets out.
const std::vector<Fields::Binding>& Fields::Bindings() {
    static const std::vector<Binding> bindings = {
        {control::ValeurCourantMax, -1, Holds::Row, Id::MaxCurrent},
        {control::ValeurAction, -1, Holds::Row, Id::ActionTime},
        {control::ValeurRepos, -1, Holds::Row, Id::RestTime},
        {control::BandeMorte, -1, Holds::Row, Id::DeadBand},
        {control::ValeurEtalonnageBas, kRightColumn, Holds::Row, Id::LowValueRight},
        {control::ValeurEtalonnageBas, kLeftColumn, Holds::Row, Id::LowValueLeft},
        {control::ValeurEtalonnageHaut, kRightColumn, Holds::Row, Id::HighValueRight},
        {control::ValeurEtalonnageHaut, kLeftColumn, Holds::Row, Id::HighValueLeft},
        {control::ValeurNumeroSerie, -1, Holds::Row, Id::SerialNumber},
        {control::ValeurTensionhaute, -1, Holds::Row, Id::HighVoltage},
        {control::ValeurTensionBasse, -1, Holds::Row, Id::LowVoltage},
        {control::ValeurTempoTension, -1, Holds::Row, Id::HighVoltageDelay},
        {control::ValeurSetPoint, -1, Holds::SetPoint, Id::Count},
        {control::ValeurEtalonnageTopBas, -1, Holds::Turns, Id::Count},
        {control::ValeurEtalonnageTopHaut, -1, Holds::Turns, Id::Count},
        {control::ValeurEtalonnageHautReel, kRightColumn, Holds::ReachedHigh, Id::Count},
        {control::ValeurEtalonnageHautReel, kLeftColumn, Holds::ReachedHigh, Id::Count},
    };
    return bindings;
}

// Handlers must be on the boxes before this runs: one assigned to onChange later replaces the
// wrapper, and the typed value is no longer renewed.
Fields::Fields(Screen& screen) : screen_(screen) {
    for (const Binding& binding : Bindings()) {
        form::Control* found = screen_.form.find(binding.control, binding.index);
        if (!found) {
            continue;
        }
        form::Control& box = *found;
        typed_[&box].binding = &binding;
        take(box);
        // The value is taken before the box's own handling runs, which may read it.
        box.onChange = [this, &box, handling = std::move(box.onChange)] {
            take(box);
            if (handling) {
                handling();
            }
        };
    }
}

// The separator is asked for at each change, so a new locale applies from the next one. Text that
// is not numeric is kept, with no number.
void Fields::take(const form::Control& box) {
    const char separator = screen_.services.locale.decimalSeparator();
    Typed& typed = typed_[&box];
    typed.text = box.text();
    typed.number = IsNumeric(typed.text, separator) ? std::optional(ToNumber(typed.text, separator))
                                                    : std::nullopt;
}

const Fields::Typed* Fields::find(const form::Control& box) const {
    const auto found = typed_.find(&box);
    return found == typed_.end() ? nullptr : &found->second;
}

// Nothing means either a box without a binding or text that is not a number; callers cannot tell
// which.
std::optional<double> Fields::value(const form::Control& box) const {
    const Typed* typed = find(box);
    return typed ? typed->number : std::nullopt;
}

std::optional<double> Fields::value(const char* control, int index) const {
    return value(screen_(control, index));
}

std::string Fields::text(const char* control, int index) const {
    const Typed* typed = find(screen_(control, index));
    return typed ? typed->text : std::string();
}

std::optional<param::Id> Fields::row(const form::Control& box) const {
    const Typed* typed = find(box);
    if (!typed || typed->binding->holds != Holds::Row) {
        return std::nullopt;
    }
    return typed->binding->row;
}

bool Fields::withinLimits(const form::Control& box) const {
    const std::optional<double> number = value(box);
    const std::optional<param::Id> id = row(box);
    if (!number || !id) {
        // Without a parameter there are no limits to break: 1 in a turns box passes, an empty or
        // unbound box does not.
        return number.has_value();
    }
    return param::WithinLimits(param::Of(*id), *number, screen_(control::ListeUnites).selected());
}

// A box without a parameter gets default Limits.
param::Limits Fields::limits(const form::Control& box) const {
    const std::optional<param::Id> id = row(box);
    return id ? param::EntryLimits(param::Of(*id), screen_(control::ListeUnites).selected())
              : param::Limits{};
}

// Replaces each {name.minimum} or {name.maximum} with that parameter's limit; a placeholder that
// gives no limit is copied unchanged, braces included.
std::string WithLimits(const std::string& text, char separator) {
    std::string filled;
    size_t from = 0;
    while (true) {
        const size_t open = text.find('{', from);
        // With no opening brace `close` is also npos, so the single test below covers a missing
        // brace of either kind.
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            return filled + text.substr(from);
        }
        // For "At {X.maximum}", open is 3 and close 13, so 9 characters are taken: "X.maximum".
        const std::string name = text.substr(open + 1, close - open - 1);
        // The last dot separates the end, so a parameter name may contain dots itself.
        const size_t dot = name.rfind('.');
        const param::Parameter* row =
            dot == std::string::npos ? nullptr : param::Find(name.substr(0, dot));
        const std::string end = dot == std::string::npos ? "" : name.substr(dot + 1);
        const param::Limits limits = row ? param::EntryLimits(*row) : param::Limits{};
        const double limit = end == "minimum"   ? limits.minimum
                             : end == "maximum" ? limits.maximum
                                                : param::kNoLimit;
        filled += text.substr(from, open - from);
        // A range value's limits depend on the unit pair: such a name stays as it is.
        filled +=
            std::isnan(limit) ? text.substr(open, close - open + 1) : PlainNumber(limit, separator);
        // Goes on after the closing brace, so inserted text is never scanned again and the loop
        // ends.
        from = close + 1;
    }
}

}  // namespace mx
