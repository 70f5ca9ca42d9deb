/*
 * Carries out the menu commands that save, open, compare, restore and batch-apply configuration
 * files. A file enters through openFile and an actuator through readActuator, both as a
 * Configuration, so the same comparison and display code serves either source. Results are laid
 * out in one window that is refilled for a file, a comparison, a restore plan or a batch. Its
 * buttons only raise flags and hide it; the caller acts on the flags after the modal call returns.
 * A single restore puts its questions through RestoreInWindow, while a batch asks once and then
 * runs over the listed actuators.
 */
#include "screen/ConfigurationFiles.h"
#include "screen/Controls.h"

#include <filesystem>

#include "configfile/ConfigurationFile.h"
#include "configfile/RestoreDialogue.h"
#include "configfile/Template.h"
#include "device/Identity.h"
#include "platform/DateFormat.h"
#include "screen/Calibration.h"
#include "screen/FullRead.h"
#include "screen/OperationEvent.h"

namespace mx {

using configfile::ComparedRow;
using configfile::Configuration;
using configfile::Problem;
using configfile::RowKind;

namespace {

constexpr char kFilter[] = "e-Torq MX33 configurations (*.mx33)|*.mx33";
constexpr char kReadFirst[] =
    "The last read of the actuator did not complete: read it with \"Read From e-Torq\" before "
    "saving its configuration.";
constexpr char kCalibrating[] = "You must complete or cancel the calibration";

// Numbers in the user's decimal separator; versions, dates and names as they are.
std::string Localized(const ComparedRow& row, const std::string& text, char separator) {
    // The identity test comes first, so the ids of an identity row are not looked at; other rows
    // must carry at least one id. With a comma as separator "12.5" becomes "12,5", while a
    // firmware version such as "2.4" in an identity row keeps its point.
    const bool number = row.kind != RowKind::Identity &&
                        configfile::KindOf(row.ids.front()) == configfile::ValueKind::Number;
    std::string shown = text;
    if (number) {
        for (char& c : shown) {
            c = c == '.' ? separator : c;
        }
    }
    return shown;
}

// A configuration without a serial number gives "--", so the questions that set two serial numbers
// side by side still read properly.
std::string SerialNumberText(const Configuration& configuration) {
    const auto serial = configfile::SerialNumber(configuration);
    return serial ? std::to_string(*serial) : std::string("--");
}

}  // namespace

// Builds the window once, hidden until a command fills it, and hooks the menu entries. The
// handlers capture `this`, so this object must stay alive for as long as those controls can be
// clicked.
ConfigurationFiles::ConfigurationFiles(Screen& screen)
    : screen_(screen),
      view_(std::make_unique<form::Form>("frmConfiguration", BoxTitle("Configuration file"),
                                         form::Rect{0, 0, 12600, 8520})) {
    using form::Kind;
    view_->add(Kind::Label, control::LabelConfiguration, {120, 120, 12360, 900});
    // A row picked only marks it on screen.
    view_->add(Kind::Table, control::TableConfiguration, {120, 1080, 12360, 6600})
        .setHandling(form::Handling::WindowThread);
    // The click writes nothing by itself: it records the answer and hides the window, and show()
    // turns the flag into its return value once the modal call is over.
    view_->add(Kind::Button, control::CommandWriteConfiguration, {7680, 7860, 2280, 420}).onClick =
        [this] {
            writeAsked_ = true;
            view_->hide();
        };
    // Closing raises no flag, so leaving a restore plan this way counts as a refusal to write.
    view_->add(Kind::Button, control::CommandCloseConfiguration, {10200, 7860, 2280, 420}).onClick =
        [this] { view_->hide(); };
    // The edit window is opened by OpenConfiguration_Click after this one has closed, which keeps
    // the two modal windows from being stacked.
    view_->add(Kind::Button, control::CommandEditConfiguration, {5160, 7860, 2280, 420}).onClick =
        [this] {
            editAsked_ = true;
            view_->hide();
        };
    // ConfigurationEdit keeps a reference to showModal, not a copy, so a function assigned later
    // is seen there too. That reference also means the edit window must not outlive this object.
    edit_ = std::make_unique<ConfigurationEdit>(screen_, showModal);

    screen_(control::mnuSaveConfiguration).onClick = [this] { SaveConfiguration_Click(); };
    screen_(control::mnuOpenConfiguration).onClick = [this] { OpenConfiguration_Click(); };
    screen_(control::mnuCompareConfiguration).onClick = [this] { CompareConfiguration_Click(); };
    screen_(control::mnuRestoreConfiguration).onClick = [this] { RestoreConfiguration_Click(); };
    screen_(control::mnuSaveTemplate).onClick = [this] { SaveTemplate_Click(); };
    screen_(control::mnuApplyToAll).onClick = [this] { ApplyToAll_Click(); };
}

void ConfigurationFiles::SaveConfiguration_Click() {
    save(false);
}

void ConfigurationFiles::SaveTemplate_Click() {
    save(true);
}

// Writes the last full read to a file, either whole or reduced to a template. It does not read the
// actuator again, hence the check on the image before anything is asked.
void ConfigurationFiles::save(bool templateOnly) {
    const ActuatorImage& image = screen_.image;
    // The image must be complete and come from the actuator now selected. If the image was read
    // from device 2 and UsbId is now 3, saving is refused, as the file would otherwise hold the
    // values of the wrong actuator.
    if (!image.fullReadDone || image.deviceId() != screen_.state.UsbId) {
        screen_.services.dialogs.showMessage(screen_.T(kReadFirst), "", BoxButtons::Ok,
                                             BoxIcon::Warning);
        return;
    }
    // The suggested name is built from the stored serial number and the current time. An empty
    // path means that the dialog was cancelled, and the command then ends without a message.
    std::string path = screen_.services.dialogs.chooseSaveFile(
        screen_.T("Save configuration"), kFilter,
        screen_.folders.suggestedPath(
            FileChoice::Configuration,
            SuggestedFileName(image.stored(param::Id::SerialNumber).value,
                              screen_.services.clock.now(), configfile::kExtension)));
    if (path.empty()) {
        return;
    }
    // Remembered as soon as it is chosen, so a save that fails afterwards does not lose the
    // choice.
    screen_.folders.remember(FileChoice::Configuration, path);
    // The extension is added only to a name that has none: "pump" gets it, while "pump.txt" is
    // kept as typed.
    if (std::filesystem::path(path).extension().empty()) {
        path += configfile::kExtension;
    }
    // A template is derived from the complete configuration, so both commands share the same
    // conversion from the image.
    const Configuration read = configfile::FromImage(image, screen_.services);
    const Configuration configuration = templateOnly ? configfile::TemplateOf(read) : read;
    // SaveConfiguration returns a problem on failure and nothing on success; leaving here keeps
    // the success message below from being shown for a file that was not written.
    if (const auto problem = configfile::SaveConfiguration(path, configuration)) {
        tellProblem(*problem);
        return;
    }
    std::string done =
        screen_.T(templateOnly ? "The settings of the actuator were saved as a template in"
                               : "The configuration of the actuator was saved in") +
        " " + path;
    // Values outside the entry limits do not stop the save. The file is already written at this
    // point, and the text is only added to the message when there is something to report.
    if (const std::string outside = configfile::OutsideEntryLimitsText(configuration);
        !outside.empty()) {
        done += "\n\n" + screen_.T(configfile::kOutsideLimitsSaved) + " " + outside;
    }
    screen_.tellDone(done);
}

// Shows a file without reading an actuator, so it also works with none attached.
void ConfigurationFiles::OpenConfiguration_Click() {
    std::string path;
    const std::optional<Configuration> file = openFile(path);
    if (!file) {
        return;
    }
    const std::string saved = FormatDateTime(file->saved, "yyyy-MM-dd HH:mm:ss");
    // Raised only around this call, because the file view is also used by showConfiguration, which
    // has no path to hand to the edit window.
    editOffered_ = true;
    show(Shown::File,
         path + "\n" + screen_.T("Saved on") + " " + saved + ", " + file->computer + " / " +
             file->user + "\n" + identity(*file),
         configfile::RowsOf(*file));
    editOffered_ = false;
    // show() clears editAsked_ before it opens the window, so a true value here comes from a click
    // in the window just closed.
    if (editAsked_) {
        edit_->edit(path, *file);
    }
}

// The product is checked before the actuator is read, so a file for another product is turned down
// without the wait for a full read.
void ConfigurationFiles::CompareConfiguration_Click() {
    std::string path;
    const std::optional<Configuration> file = openFile(path);
    if (!file) {
        return;
    }
    if (const auto problem = configfile::OtherProduct(*file)) {
        tellProblem(*problem);
        return;
    }
    compareWithActuator(*file, screen_.T("File"), path + ", " + identity(*file));
}

// Reads the actuator afresh, so that the comparison is with its present values and not with an
// older image. The given configuration fills the first value column and the actuator the second; a
// read that fails ends the command, having already told the user.
void ConfigurationFiles::compareWithActuator(const Configuration& configuration,
                                             const std::string& column,
                                             const std::string& description) {
    const std::optional<Configuration> actuator = readActuator();
    if (!actuator) {
        return;
    }
    const configfile::Comparison comparison = configfile::Compare(configuration, *actuator);
    show(Shown::Comparison,
         differencesTitle(comparison) + "\n" + column + ": " + description + "\n" +
             screen_.T("Actuator") + ": " + identity(*actuator),
         comparison.rows, column);
}

void ConfigurationFiles::showConfiguration(const std::string& title, const std::string& column,
                                           const Configuration& configuration) {
    show(Shown::File, title, configfile::RowsOf(configuration), column);
}

// Both sides are supplied by the caller, so no actuator is read and both column headings are
// passed on in place of the default ones.
void ConfigurationFiles::showComparison(const std::string& title, const std::string& first,
                                        const std::string& second, const Configuration& one,
                                        const Configuration& other) {
    const configfile::Comparison comparison = configfile::Compare(one, other);
    show(Shown::Comparison, differencesTitle(comparison) + "\n" + title, comparison.rows, first,
         second);
}

// Settings and other values are counted apart, since a restore leaves the latter alone. With 3 and
// 2 the title reads "Settings that differ: 3 (other values that differ, not compared: 2)"; with no
// others the bracket is left out.
std::string ConfigurationFiles::differencesTitle(const configfile::Comparison& comparison) {
    std::string title =
        screen_.T("Settings that differ:") + " " + std::to_string(comparison.differences());
    if (const int others = comparison.otherDifferences()) {
        title += " (" + screen_.T("other values that differ, not compared:") + " " +
                 std::to_string(others) + ")";
    }
    return title;
}

// Answers RunRestore with message boxes and the shared window, and records the outcome in the
// operation event. Each question returns the user's choice and writes nothing itself. An event
// must exist in screen_.event before a callback that records an outcome is called, as note()
// dereferences it unchecked.
class ConfigurationFiles::RestoreInWindow : public configfile::RestoreQuestions {
  public:
    RestoreInWindow(ConfigurationFiles& files, const std::string& path)
        : files_(files), screen_(files.screen_), path_(path) {}

    // The outcome goes into the event with the path, and the user is told in addition that nothing
    // was written.
    void refused(const Problem& problem) override {
        note().failed("check the file", path_ + ": " + problem.text());
        files_.tellProblem(problem, screen_.T(kNothingWritten));
    }
    bool restoreOtherFirmware(const Configuration& file, const Configuration& actuator) override {
        return screen_.confirm(
            screen_.T("The file was saved from another firmware version. Restore it all the "
                      "same?") +
            "\n" + screen_.T("File") + ": " + configfile::FirmwareVersionText(file) + ", " +
            screen_.T("Actuator") + ": " + configfile::FirmwareVersionText(actuator));
    }
    bool restoreOtherActuator(const Configuration& file, const Configuration& actuator) override {
        return screen_.confirm(
            screen_.T("The file was saved from another actuator. Restore it all the same?") + "\n" +
            screen_.T("File") + ": " + SerialNumberText(file) + ", " + screen_.T("Actuator") +
            ": " + SerialNumberText(actuator));
    }
    // The arrow runs from the actuator's present number to the file's: "1204 -> 1310" means that
    // 1204 would be replaced by 1310.
    bool writeSerialNumberToo(const Configuration& file, const Configuration& actuator) override {
        return screen_.confirm(
            screen_.T("Write the serial number of the file into the actuator too?") + "\n" +
            SerialNumberText(actuator) + " -> " + SerialNumberText(file));
    }
    // The two endings must stay apart: when differing values were left alone, saying that the
    // actuator already holds the file's settings would be misleading, so those values are named
    // instead.
    void nothingToWrite(const configfile::RestorePlan& plan) override {
        screen_.tellDone(
            plan.leftAlone.empty()
                ? screen_.T(
                      "The actuator already holds the settings of the file: nothing to write.")
                : screen_.T("Nothing to write.") + "\n" + leftDiffering(plan.leftAlone));
    }
    // Consent is the plan window closed with its Write button. Any other way of closing it returns
    // false, and the event is then marked cancelled, not failed.
    bool writeChanges(const configfile::RestorePlan& plan, const Configuration& actuator) override {
        const std::string title = screen_.T("These values will be written into the actuator:") +
                                  " " + std::to_string(plan.changes.size()) + "\n" +
                                  screen_.T("File") + ": " + path_ + "\n" + screen_.T("Actuator") +
                                  ": " + files_.identity(actuator);
        const bool write = files_.show(Shown::Plan, title, plan.changes);
        if (!write) {
            note().cancelled("confirm the writes");
        }
        return write;
    }
    // A second confirmation for the serial number, which names the actuator from now on.
    bool changeSerialNumber(const Configuration& file, const Configuration& actuator) override {
        return screen_.confirm(
            screen_.T("The serial number of the actuator will change. Are you sure?") + "\n" +
            SerialNumberText(actuator) + " -> " + SerialNumberText(file));
    }
    // Requires result.failure to hold a value, as it is dereferenced unchecked. The values on
    // screen are marked as not confirmed before the box opens, since a write that broke off may
    // have changed part of the actuator.
    void writeFailed(const configfile::RestoreResult& result) override {
        note().failed("write", result.failure->text());
        screen_.valuesNotConfirmed();
        files_.tellProblem(
            *result.failure,
            configfile::RestoreOutcomeText(
                result, [this](const ComparedRow& row) { return screen_.T(row.label); },
                [this](const std::string& key) { return screen_.T(key); }, "\n") +
                "\n" + screen_.T(kPartialChange));
    }
    // What was written is shown with the read back.
    void written(const configfile::RestoreResult&) override {}
    // Success is judged by what the actuator holds afterwards, not by the writes having gone
    // through: one setting that still differs records the event as failed at the read back. Other
    // values that differ do not count here.
    void readBack(const configfile::RestoreResult& result,
                  const configfile::Comparison& comparison) override {
        if (comparison.differences() == 0) {
            note().done(path_ + ": " + std::to_string(result.written.size()) + " values written");
        } else {
            note().failed("read back", std::to_string(comparison.differences()) +
                                           " settings still differ from the file");
        }
        // Names the rows that differ but were left alone; when there are none the text is empty
        // and its line is dropped from the title.
        const std::string left = leftDiffering(comparison.rows);
        files_.show(Shown::Comparison,
                    screen_.T("Written:") + " " + files_.keysOf(result.written) + "\n" +
                        screen_.T("Read back, settings that differ:") + " " +
                        std::to_string(comparison.differences()) +
                        (left.empty() ? "" : "\n" + left) + "\n" + screen_.T("File") + ": " + path_,
                    comparison.rows);
    }

  private:
    // The two functions hand the window's translations to the configfile code, which builds the
    // text without knowing the screen.
    std::string leftDiffering(const std::vector<ComparedRow>& rows) {
        return configfile::LeftDifferingText(
            rows, [this](const ComparedRow& row) { return screen_.T(row.label); },
            [this](const std::string& key) { return screen_.T(key); });
    }
    // The event of the restore, made by RestoreConfiguration_Click.
    OperationEvent& note() { return *screen_.event; }

    ConfigurationFiles& files_;
    Screen& screen_;
    // A reference to the caller's string, which therefore has to outlive this object;
    // RestoreConfiguration_Click declares its path first for that reason.
    const std::string& path_;
};

// Restores one file into the selected actuator. It is refused while a calibration is under way;
// the calibration pointer is tested first because it may be null.
void ConfigurationFiles::RestoreConfiguration_Click() {
    Screen& s = screen_;
    if (s.calibration && s.calibration->ModeEtalonnage) {
        s.services.dialogs.showMessage(s.T(kCalibrating), "", BoxButtons::Ok, BoxIcon::Warning);
        return;
    }
    // Made before RunRestore is called, because the callbacks of RestoreInWindow write their
    // outcome into the screen's current event.
    OperationEvent event(s, history::Operation::Restore);
    std::string path;
    const std::optional<Configuration> file = openFile(path);
    if (!file) {
        return;
    }
    RestoreInWindow questions(*this, path);
    // The reader ignores which read is being asked for and does a full one each time. The
    // Maintenance option is passed on because it governs whether the serial number may be written
    // too.
    configfile::RunRestore(
        {*file, [this](configfile::RestoreRead) { return readActuator(); }, s.memory, s.services,
         [&s](const std::string& key) { return s.T(key); }, s.store.LitOptionMaintenance()},
        questions);
}

// Restores one file into the attached actuators in turn after a single confirmation. UsbId is
// moved from one to the next during the run and put back at the end.
void ConfigurationFiles::ApplyToAll_Click() {
    Screen& s = screen_;
    if (s.calibration && s.calibration->ModeEtalonnage) {
        s.services.dialogs.showMessage(s.T(kCalibrating), "", BoxButtons::Ok, BoxIcon::Warning);
        return;
    }
    std::string path;
    const std::optional<Configuration> file = openFile(path);
    if (!file) {
        return;
    }
    // Checked once for the whole batch, before the confirmation, so that a file for another
    // product reaches none of the actuators.
    if (const auto problem = configfile::OtherProduct(*file)) {
        tellProblem(*problem, s.T(kNothingWritten));
        return;
    }
    // The list is taken once and used both for the question and for the run, so the actuators
    // worked on are the ones the user saw and agreed to.
    const std::vector<configfile::BatchActuator> actuators = configfile::CurrentActuators(s.memory);
    if (actuators.empty()) {
        s.services.dialogs.showMessage(s.T("No e-Torq actuator is attached."), "", BoxButtons::Ok,
                                       BoxIcon::Warning);
        return;
    }
    std::string list;
    for (const configfile::BatchActuator& actuator : actuators) {
        list += "\n" + std::to_string(actuator.id) + ": " + s.T("Serial No.") + " " +
                configfile::SerialText(actuator) + ", " + s.T("Firmware version") + " " +
                actuator.firmware;
    }
    if (!s.confirm(s.T("Write the settings of the file into each of these actuators, one after "
                       "the other?") +
                   "\n" + path + list)) {
        return;
    }
    // Kept because the batch overwrites UsbId for each actuator.
    const int32_t selected = s.state.UsbId;
    // One event per actuator: the first callback creates it and the second fills and closes it.
    // The second dereferences it unchecked, so it relies on the first having run for the same
    // actuator.
    std::optional<OperationEvent> event;
    const std::vector<configfile::BatchLine> lines = configfile::RestoreEach(
        actuators,
        [&](const configfile::BatchActuator& actuator, configfile::RestoreQuestions& questions) {
            // The selection moves and the link flags are cleared before the event and the restore
            // begin, so neither starts with the state left by the previous actuator.
            s.state.UsbId = actuator.id;
            s.state.link = LinkFlags{};
            event.emplace(s, history::Operation::Restore);
            // Never the serial number: the Maintenance setting is not asked for.
            return configfile::RunRestore(
                {*file, [this](configfile::RestoreRead) { return readActuator(); }, s.memory,
                 s.services, [&s](const std::string& key) { return s.T(key); }, false},
                questions);
        },
        [&](const configfile::BatchLine& line) {
            using configfile::BatchOutcome;
            // An actuator that already held the settings counts as done, since the wanted state is
            // reached although nothing was written.
            if (line.outcome == BatchOutcome::Done || line.outcome == BatchOutcome::AlreadyEqual) {
                event->done(path + ": " + configfile::OutcomeText(line));
            } else if (line.outcome == BatchOutcome::Failed) {
                event->failed(line.step, line.reason);
            } else {
                // Refused and differing outcomes are recorded under the same step names that
                // RestoreInWindow uses, so a batch and a single restore read alike in the events.
                event->failed(
                    line.outcome == BatchOutcome::Refused ? "check the file" : "read back",
                    configfile::OutcomeText(line));
            }
            // Ends the event with its own actuator; otherwise it would stay open until the next
            // emplace or, for the last one, until the function returns.
            event.reset();
        });
    // The window goes back to the actuator it was on.
    s.state.UsbId = selected;
    // The flags still describe the last actuator of the batch, so they are cleared before the read
    // that follows.
    s.state.link = LinkFlags{};
    // The image still holds the last actuator read, so the selected one is read again; without
    // this, save() would refuse because the device ids do not match.
    s.fullRead->Lire_Click();
    showBatch(s.T("File") + ": " + path, lines);
}

// Fills the shared window with one row per actuator. It sets the table up itself because show()
// lays out compared values, not outcomes.
void ConfigurationFiles::showBatch(const std::string& title,
                                   const std::vector<configfile::BatchLine>& lines) {
    Screen& s = screen_;
    form::Form& view = *view_;
    int done = 0;
    for (const configfile::BatchLine& line : lines) {
        // Done and already equal both count, so three actuators of which one was written, one was
        // equal and one failed give "2 / 3".
        done += line.outcome == configfile::BatchOutcome::Done ||
                        line.outcome == configfile::BatchOutcome::AlreadyEqual
                    ? 1
                    : 0;
    }
    view(control::LabelConfiguration)
        .setText(s.T("Actuators that hold the settings of the file:") + " " + std::to_string(done) +
                 " / " + std::to_string(lines.size()) + "\n" + title);
    form::Control& table = view(control::TableConfiguration);
    table.setText(s.T("Actuator") + "\t" + s.T("Serial No.") + "\t" + s.T("Outcome"));
    table.clearItems();
    for (const configfile::BatchLine& line : lines) {
        const bool held = line.outcome == configfile::BatchOutcome::Done ||
                          line.outcome == configfile::BatchOutcome::AlreadyEqual;
        // An actuator that does not hold the file's settings is marked.
        table.addItem(std::to_string(line.actuator.id) + "\t" +
                          configfile::SerialText(line.actuator) + "\t" + outcomeText(line),
                      held ? 0 : 1);
    }
    // The writes are over when this window opens, so there is nothing left to confirm.
    view(control::CommandWriteConfiguration).setVisible(false);
    view(control::CommandCloseConfiguration).setText(s.T("Close"));
    if (showModal) {
        showModal(view);
    }
}

// The outcome in the window's language; what it is about as the restore said it.
std::string ConfigurationFiles::outcomeText(const configfile::BatchLine& line) {
    switch (line.outcome) {
        case configfile::BatchOutcome::Done:
            return screen_.T("done");
        case configfile::BatchOutcome::AlreadyEqual:
            return screen_.T("already equal");
        case configfile::BatchOutcome::Differs:
            return screen_.T("still differs:") + " " + line.reason;
        case configfile::BatchOutcome::Refused:
            return screen_.T("refused:") + " " + line.reason;
        // Leaves the switch for the closing return, which names the step as well as the reason and
        // gives the function a value on every path.
        case configfile::BatchOutcome::Failed:
            break;
    }
    return screen_.T("failed at") + " " + line.step + ": " + line.reason;
}

// Returns nothing both when the dialog is cancelled and when the file cannot be loaded. The second
// case has already been told here, so callers simply return. `path` is overwritten in either case
// and is empty after a cancel.
std::optional<Configuration> ConfigurationFiles::openFile(std::string& path) {
    path = screen_.services.dialogs.chooseOpenFile(
        screen_.T("Open configuration"), kFilter,
        screen_.folders.startFolder(FileChoice::Configuration));
    if (path.empty()) {
        return std::nullopt;
    }
    screen_.folders.remember(FileChoice::Configuration, path);
    const configfile::Loaded loaded = configfile::LoadConfiguration(path);
    if (!loaded.configuration) {
        tellProblem(loaded.problem);
    }
    return loaded.configuration;
}

// Does a full read and converts the image. The flag is tested straight after the click handler
// returns, so the read has to be finished by then.
std::optional<Configuration> ConfigurationFiles::readActuator() {
    screen_.fullRead->Lire_Click();
    // A read that did not complete has told why in its own box.
    if (!screen_.image.fullReadDone) {
        return std::nullopt;
    }
    return configfile::FromImage(screen_.image, screen_.services);
}

// Fills the window, shows it modally and returns true only for a plan whose Write button was
// clicked. The flags are read after showModal, which must therefore block until the window is
// closed.
bool ConfigurationFiles::show(Shown shown, const std::string& title,
                              const std::vector<ComparedRow>& rows, const std::string& first,
                              const std::string& second) {
    Screen& s = screen_;
    form::Form& view = *view_;
    const char separator = s.services.locale.decimalSeparator();
    view(control::LabelConfiguration).setText(title);
    form::Control& table = view(control::TableConfiguration);
    // Names given by the caller win over the defaults. A plan shown without names gets the
    // headings "File" and "Actuator now"; a comparison gets "File" and "Actuator".
    const std::string firstTitle = first.empty() ? s.T("File") : first;
    const std::string secondTitle = !second.empty()        ? second
                                    : shown == Shown::Plan ? s.T("Actuator now")
                                                           : s.T("Actuator");
    // Tabs separate the columns: three for a file, four otherwise. The rows below must build their
    // cells in the same order and number, or values would land under the wrong heading.
    table.setText(shown == Shown::File
                      ? s.T("Value") + "\t" + firstTitle + "\t" + s.T("Unit")
                      : s.T("Value") + "\t" + firstTitle + "\t" + secondTitle + "\t" + s.T("Unit"));
    table.clearItems();
    for (const ComparedRow& row : rows) {
        std::string cells = s.T(row.label) + "\t" + Localized(row, row.first, separator) + "\t";
        if (shown != Shown::File) {
            cells += Localized(row, row.second, separator) + "\t";
        }
        // A setting that differs is marked strongly; other values that differ, which a restore
        // leaves alone, faintly.
        const int mark = !row.differs ? 0 : row.kind == RowKind::Setting ? 1 : 2;
        // A file shown alone has nothing to differ from, so its rows are left unmarked whatever
        // the row says.
        table.addItem(cells + row.unit, shown == Shown::File ? 0 : mark);
    }
    form::Control& write = view(control::CommandWriteConfiguration);
    write.setText(s.T("Write into the actuator"));
    // Set on every call, because the window is reused and would otherwise keep the button from an
    // earlier plan.
    write.setVisible(shown == Shown::Plan);
    form::Control& edit = view(control::CommandEditConfiguration);
    edit.setText(s.T(control::CommandEditConfiguration, "Edit settings…"));
    edit.setVisible(shown == Shown::File && editOffered_);
    // Cleared before the window opens, so that a click made in an earlier one is not taken for an
    // answer to this one.
    editAsked_ = false;
    view(control::CommandCloseConfiguration)
        .setText(shown == Shown::Plan ? s.T("Do not write") : s.T("Close"));
    writeAsked_ = false;
    // With no showModal set, nothing is displayed and the flags stay false, so a plan is then
    // treated as not confirmed.
    if (showModal) {
        showModal(view);
    }
    return shown == Shown::Plan && writeAsked_;
}

// One line that tells which actuator a configuration belongs to, such as the product name followed
// by "Firmware version 2.4, Serial No. 1204, Bootloader version 1.1". A missing product code or
// serial number appears as "--".
std::string ConfigurationFiles::identity(const Configuration& configuration) {
    const auto code = configfile::ProductCode(configuration);
    const auto serial = configfile::SerialNumber(configuration);
    return (code ? NomProduit(*code) : std::string("--")) + ", " + screen_.T("Firmware version") +
           " " + configfile::FirmwareVersionText(configuration) + ", " + screen_.T("Serial No.") +
           " " + (serial ? std::to_string(*serial) : "--") + ", " +
           screen_.T("Bootloader version") + " " + configfile::BootloaderVersion(configuration);
}

// Gives the translated labels of the rows, in row order and separated by commas, not their keys.
// An empty list gives "--", so the "Written:" line is not left blank.
std::string ConfigurationFiles::keysOf(const std::vector<ComparedRow>& rows) {
    std::string labels;
    for (const ComparedRow& row : rows) {
        labels += (labels.empty() ? "" : ", ") + screen_.T(row.label);
    }
    return labels.empty() ? "--" : labels;
}

// Only the message is translated here; the detail is shown as it comes and the consequence must
// arrive already translated. The parts read "message: detail" with the consequence on a line of
// its own, and empty parts are dropped with their punctuation.
void ConfigurationFiles::tellProblem(const Problem& problem, const std::string& consequence) {
    std::string text = screen_.T(problem.message);
    if (!problem.detail.empty()) {
        text += ": " + problem.detail;
    }
    if (!consequence.empty()) {
        text += "\n" + consequence;
    }
    screen_.services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace mx
