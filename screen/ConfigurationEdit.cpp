/*
 * Edits the settings of a saved configuration file in a window, without touching an actuator. The
 * constructor lays out one row per editable setting, and index i means the same setting in
 * settings_, in shown_ and in the controls. fill() writes the file's values into the boxes and
 * keeps those texts in shown_, the baseline against which check(), changed() and edited() decide
 * what the user altered. Saving builds a changed copy, writes it to the same path and, if that
 * worked, makes it the new baseline through fill().
 */
#include "screen/ConfigurationEdit.h"

#include <algorithm>

#include "configfile/Comparison.h"
#include "configfile/ConfigurationFile.h"
#include "configfile/Edit.h"
#include "configfile/Template.h"
#include "device/Identity.h"
#include "platform/DateFormat.h"
#include "screen/Controls.h"

namespace mx {

using configfile::Configuration;
using param::Id;

namespace {

// Asked both by the form's canClose and by the Close button.
constexpr char kCloseUnsaved[] = "Close without saving the changes?";
constexpr int kRowHeight = 420;
// Row i starts at kFirstRow + i * kRowHeight, so the third row (i = 2) starts at 1140 + 840 =
// 1980.
constexpr int kFirstRow = 1140;

// A value in the user's decimal separator.
std::string Localized(std::string text, char separator) {
    for (char& c : text) {
        c = c == '.' ? separator : c;
    }
    return text;
}

}  // namespace

ConfigurationEdit::ConfigurationEdit(Screen& screen, std::function<void(form::Form&)>& showModal)
    : screen_(screen),
      showModal_(showModal),
      form_(std::make_unique<form::Form>("frmEditConfiguration", BoxTitle("Configuration file"),
                                         form::Rect{0, 0, 12600, 8520})),
      settings_(configfile::EditableSettings()) {
    using form::Kind;
    form::Form& f = *form_;
    f.add(Kind::Label, control::LabelEditTitle, {120, 120, 12360, 900});
    for (int i = 0; i < static_cast<int>(settings_.size()); ++i) {
        const int top = kFirstRow + i * kRowHeight;
        f.add(Kind::Label, control::LabelEditSetting, {120, top + 30, 3000, 285}, "", i);
        form::Control& box =
            f.add(Kind::TextBox, control::TextEditSetting, {3180, top, 1500, 315}, "", i);
        // Checked as it is typed; touches nothing but the window.
        box.setHandling(form::Handling::WindowThread);
        // The index is captured by value, since the loop variable is gone by the time the user
        // types.
        box.onChange = [this, i] { check(i); };
        f.add(Kind::Label, control::LabelEditUnit, {4800, top + 30, 2760, 285}, "", i);
    }
    // The problem label is placed under the last row, so it moves down as settings are added; the
    // table and the buttons have fixed places.
    const int below = kFirstRow + static_cast<int>(settings_.size()) * kRowHeight;
    f.add(Kind::Label, control::LabelEditProblem, {120, below + 60, 7440, 600})
        .setForeColor(form::colors::kRed);
    f.add(Kind::Table, control::TableEditOthers, {7680, kFirstRow, 4800, 6540})
        .setHandling(form::Handling::WindowThread);
    f.add(Kind::Button, control::CommandSaveEdited, {7680, 7860, 2280, 420}).onClick = [this] {
        Save_Click();
    };
    f.add(Kind::Button, control::CommandCloseEdited, {10200, 7860, 2280, 420}).onClick = [this] {
        Close_Click();
    };
    f.canClose = [this] { return !changed() || screen_.confirm(screen_.T(kCloseUnsaved)); };
}

// Keeps its own copy of the file, so the caller's configuration does not change even after a save.
// Without a showModal_ function the form is filled but not shown.
void ConfigurationEdit::edit(const std::string& path, const Configuration& file) {
    path_ = path;
    file_ = file;
    fill();
    if (showModal_) {
        showModal_(*form_);
    }
}

// Used both when a file is opened and after a save, so it resets everything that depends on the
// file: the title, the baseline, the colours, the problem text and the Save button.
void ConfigurationEdit::fill() {
    Screen& s = screen_;
    form::Form& f = *form_;
    const char separator = s.services.locale.decimalSeparator();
    std::string title = path_ + "\n" + s.T("Saved on") + " " +
                        FormatDateTime(file_.saved, "yyyy-MM-dd HH:mm:ss") + ", " + file_.computer +
                        " / " + file_.user;
    if (file_.edited) {
        title += "; " + s.T("Edited on") + " " +
                 FormatDateTime(file_.edited->when, "yyyy-MM-dd HH:mm:ss") + ", " +
                 file_.edited->computer + " / " + file_.edited->user;
    }
    title += "\n" + (configfile::IsTemplate(file_) ? s.T("Template") + ", " : std::string()) +
             s.T("Settings a restore writes, in their units:");
    f(control::LabelEditTitle).setText(title);
    // Stops check() from acting on changes made by the setText calls below. While the loop runs,
    // shown_ holds only the rows done so far, and check() would read past its end.
    filling_ = true;
    shown_.clear();
    for (int i = 0; i < static_cast<int>(settings_.size()); ++i) {
        const Id id = settings_[i];
        f(control::LabelEditSetting, i).setText(s.T(std::string(configfile::LabelOf(id))));
        const std::string limits = configfile::EntryLimitsText(file_, id);
        const std::string unit = configfile::UnitOf(file_, id);
        f(control::LabelEditUnit, i)
            .setText(unit + (limits.empty() ? "" : " (" + Localized(limits, separator) + ")"));
        // A value that was not read gives an empty box, and that empty text also goes into shown_,
        // so leaving it empty is no change.
        const std::string text = file_[id].known()
                                     ? Localized(configfile::ValueText(file_, id), separator)
                                     : std::string();
        shown_.push_back(text);
        f(control::TextEditSetting, i).setText(text);
        f(control::TextEditSetting, i).setBackColor(form::colors::kWhite);
    }
    filling_ = false;
    f(control::LabelEditProblem).setText("");
    form::Control& table = f(control::TableEditOthers);
    table.setText(s.T("Value") + "\t" + s.T("File") + "\t" + s.T("Unit"));
    table.clearItems();
    for (const configfile::ComparedRow& row : configfile::RowsOf(file_)) {
        // A compared row can cover several ids; the first one decides whether the row is already
        // editable on the left and must be left out of this table.
        const bool editable =
            std::find(settings_.begin(), settings_.end(), row.ids.front()) != settings_.end();
        if (!editable) {
            table.addItem(s.T(row.label) + "\t" + row.first + "\t" + row.unit);
        }
    }
    f(control::CommandSaveEdited).setText(s.T("Save"));
    f(control::CommandSaveEdited).setEnabled(false);
    f(control::CommandCloseEdited).setText(s.T("Close"));
}

// Validates the box just changed, then goes over all the others as well, because the problem text
// and the Save button depend on the whole window and not on one box.
void ConfigurationEdit::check(int index) {
    if (filling_) {
        return;
    }
    Screen& s = screen_;
    form::Form& f = *form_;
    const Id id = settings_[index];
    const configfile::Entry entry = configfile::CheckEntry(
        file_, id, f(control::TextEditSetting, index).text(), s.services.locale.decimalSeparator());
    f(control::TextEditSetting, index)
        .setBackColor(entry.stored ? form::colors::kWhite : form::colors::kError);
    std::string problems;
    bool allValid = true;
    for (int i = 0; i < static_cast<int>(settings_.size()); ++i) {
        // A box as the file holds it is no entry (a value not read stays empty).
        if (f(control::TextEditSetting, i).text() == shown_[i]) {
            f(control::TextEditSetting, i).setBackColor(form::colors::kWhite);
            continue;
        }
        const configfile::Entry other =
            i == index
                ? entry
                : configfile::CheckEntry(file_, settings_[i], f(control::TextEditSetting, i).text(),
                                         s.services.locale.decimalSeparator());
        if (!other.stored) {
            allValid = false;
            // CheckEntry reports an entry outside its limits by giving the limits text itself as
            // the problem. That text is numbers, so it gets the decimal separator and the unit;
            // another problem is a message to translate.
            const bool limits = other.problem == configfile::EntryLimitsText(file_, settings_[i]);
            problems +=
                (problems.empty() ? "" : "\n") +
                s.T(std::string(configfile::LabelOf(settings_[i]))) + ": " +
                (limits ? s.T("Entry limits:") + " " +
                              Localized(other.problem, s.services.locale.decimalSeparator()) + " " +
                              configfile::UnitOf(file_, settings_[i])
                        : s.T(other.problem));
        }
    }
    f(control::LabelEditProblem).setText(problems);
    // Valid boxes are not enough: with nothing changed there is nothing to save, and the button
    // stays disabled.
    f(control::CommandSaveEdited).setEnabled(allValid && changed());
}

// Compares texts, not numbers, so "12.50" typed over "12.5" counts as a change.
bool ConfigurationEdit::changed() const {
    for (int i = 0; i < static_cast<int>(settings_.size()); ++i) {
        if ((*form_)(control::TextEditSetting, i).text() != shown_[i]) {
            return true;
        }
    }
    return false;
}

// Works on a copy, so file_ is untouched if an entry is refused halfway. Each changed text is
// checked again here, and the first that cannot be taken is marked in the window through check()
// and gives an empty result.
std::optional<Configuration> ConfigurationEdit::edited() {
    Configuration result = file_;
    for (int i = 0; i < static_cast<int>(settings_.size()); ++i) {
        const std::string text = (*form_)(control::TextEditSetting, i).text();
        if (text == shown_[i]) {
            // Skipping it also avoids rounding: the box shows a formatted text, and reading that
            // back could lose digits the file has.
            continue;  // as the file holds it, to the last digit
        }
        const configfile::Entry entry = configfile::CheckEntry(
            file_, settings_[i], text, screen_.services.locale.decimalSeparator());
        if (!configfile::TakeEntry(result, settings_[i], entry)) {
            check(i);
            return std::nullopt;
        }
    }
    configfile::MarkEdited(result, screen_.services);
    return result;
}

// file_ is replaced only after the write succeeded. On a failure the boxes keep what was typed,
// still count as changed, and can be saved again.
void ConfigurationEdit::Save_Click() {
    const std::optional<Configuration> result = edited();
    if (!result) {
        return;
    }
    if (const auto problem = configfile::SaveConfiguration(path_, *result)) {
        screen_.services.dialogs.showMessage(
            screen_.T(problem->message) + (problem->detail.empty() ? "" : ": " + problem->detail),
            "", BoxButtons::Ok, BoxIcon::Error);
        return;
    }
    file_ = *result;
    // The saved values become the new baseline, so Save is disabled again and closing no longer
    // asks.
    fill();
    screen_.services.dialogs.showMessage(screen_.T("The settings were saved in") + " " + path_, "",
                                         BoxButtons::Ok, BoxIcon::Information);
}

// Asks only when a box differs from the baseline; a refusal leaves the window open with the
// entries in place.
void ConfigurationEdit::Close_Click() {
    if (!changed() || screen_.confirm(screen_.T(kCloseUnsaved))) {
        form_->hide();
    }
}

}  // namespace mx
