#include "screen/HistoryWindow.h"
#include "screen/Controls.h"

#include <cerrno>
#include <cstdlib>

#include "configfile/ConfigurationJson.h"
#include "history/History.h"
#include "screen/ConfigurationFiles.h"

namespace mx {

namespace {

// The mark of the row of the event marked for a comparison (a pale one).
constexpr int32_t kMarkedRow = 2;
// The newest events a list shows at most.
constexpr int kMostListed = 1000;

constexpr char kAllOperations[] = "All operations";
constexpr char kNothingPicked[] = "Pick an event in the list first.";
constexpr char kNoConfiguration[] = "This event holds no configuration.";
constexpr char kNothingMarked[] = "Mark an event for the comparison first.";

// A serial number as typed: digits only; nothing for an empty box, and `valid` false for
// anything else.
std::optional<int64_t> TypedSerial(const std::string& text, bool& valid) {
    valid = true;
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long long serial = std::strtoll(text.c_str(), &end, 10);
    valid = text.find_first_not_of("0123456789") == std::string::npos && *end == '\0' && errno == 0;
    return valid ? std::optional<int64_t>(serial) : std::nullopt;
}

}  // namespace

HistoryWindow::HistoryWindow(Screen& screen)
    : screen_(screen),
      form_(std::make_unique<form::Form>("frmHistory", "History", form::Rect{0, 0, 12600, 8520})) {
    using form::Kind;
    form::Form& f = *form_;
    f.setResizable(true);
    f.add(Kind::Label, control::LabelHistorySerial, {120, 180, 1440, 285}, "Serial No.");
    form::Control& serial =
        f.add(Kind::TextBox, control::TextHistorySerial, {1620, 150, 1620, 315});
    serial.setHandling(form::Handling::WindowThread);
    serial.onKeyPress = [this](int key) {
        if (key == 13) {
            List_Click();
        }
    };
    f.add(Kind::Label, control::LabelHistoryOperation, {3420, 180, 1140, 285}, "Operation");
    f.add(Kind::ComboBox, control::ListHistoryOperation, {4620, 150, 2760, 315}).onClick = [this] {
        List_Click();
    };
    f.add(Kind::Button, control::CommandHistoryList, {7560, 135, 1500, 345}, "List").onClick =
        [this] { List_Click(); };
    f.add(Kind::Label, control::LabelHistorySource, {9240, 180, 3240, 285});
    form::Control& table = f.add(Kind::Table, control::TableHistory, {120, 660, 12360, 7020});
    table.setHandling(form::Handling::WindowThread);  // a row picked is read by the buttons
    table.setAnchors({true, true, false, false});
    const struct {
        const char* name;
        const char* caption;
        void (HistoryWindow::*click)();
        int left;
    } buttons[] = {
        {control::CommandHistoryOpen, "Open configuration", &HistoryWindow::Open_Click, 120},
        {control::CommandHistoryMark, "Mark for comparison", &HistoryWindow::Mark_Click, 2640},
        {control::CommandHistoryCompare, "Compare with marked", &HistoryWindow::Compare_Click,
         5160},
        {control::CommandHistoryActuator, "Compare with actuator",
         &HistoryWindow::CompareActuator_Click, 7680},
    };
    for (const auto& button : buttons) {
        form::Control& added =
            f.add(Kind::Button, button.name, {button.left, 7860, 2400, 420}, button.caption);
        added.setAnchors({false, false, false, true});
        added.onClick = [this, click = button.click] { (this->*click)(); };
    }
    form::Control& close =
        f.add(Kind::Button, control::CommandHistoryClose, {10680, 7860, 1800, 420}, "Close");
    close.setAnchors({false, false, true, true});
    close.onClick = [this] { form_->hide(); };

    screen_(control::mnuHistory).onClick = [this] { mnuHistory_Click(); };
}

void HistoryWindow::translate() {
    for (const auto& control : form_->controls()) {
        // The line that says where the list came from is filled by the listing.
        if (control->hasCaption() && !control->text().empty()) {
            control->setText(screen_.T(control->name(), control->text()));
        }
    }
    form::Control& operations = (*form_)(control::ListHistoryOperation);
    operations.clearItems();
    operations.addItem(screen_.T(kAllOperations));
    for (const history::Operation operation : history::kOperations) {
        operations.addItem(operationText(operation), static_cast<int32_t>(operation));
    }
    operations.setSelected(0);
}

void HistoryWindow::mnuHistory_Click() {
    if (!translated_) {
        translate();
        translated_ = true;
    }
    // The selected actuator, as the window last read it; else what was typed last time.
    const ActuatorImage& image = screen_.image;
    const auto serial = image.stored(param::Id::SerialNumber).value;
    if (serial && image.deviceId() == screen_.state.UsbId) {
        (*form_)(control::TextHistorySerial).setText(std::to_string(*serial));
    }
    marked_.reset();
    List_Click();
    if (screen_.files && screen_.files->showModal) {
        screen_.files->showModal(*form_);
    }
}

void HistoryWindow::List_Click() {
    form::Form& f = *form_;
    bool valid = true;
    history::Filter filter;
    filter.serialNumber = TypedSerial(f(control::TextHistorySerial).text(), valid);
    if (!valid) {
        f(control::TextHistorySerial).setBackColor(form::colors::kError);
        tell("Le n° de série n'est pas valide");
        return;
    }
    f(control::TextHistorySerial).setBackColor(form::colors::kWhite);
    const form::Control& operations = f(control::ListHistoryOperation);
    if (operations.selected() > 0) {
        filter.operation =
            static_cast<history::Operation>(operations.itemData(operations.selected()));
    }
    filter.limit = kMostListed;
    const history::Listing listing = screen_.history->list(filter);
    events_ = listing.events;
    std::string source = screen_.T("Events:") + " " + std::to_string(events_.size());
    if (events_.size() == kMostListed) {
        source += " (" + screen_.T("the newest") + ")";
    }
    if (listing.source == history::Source::None) {
        source = screen_.T("no event can be listed");
    } else if (listing.source == history::Source::ThisComputer &&
               !screen_.history->settings().shared.empty()) {
        source += " (" + screen_.T("the events listed are this computer's") + ")";
    }
    f(control::LabelHistorySource).setText(source);
    showRows();
}

void HistoryWindow::showRows() {
    Screen& s = screen_;
    form::Control& table = (*form_)(control::TableHistory);
    table.setText(s.T("Time") + "\t" + s.T("Operation") + "\t" + s.T("Outcome") + "\t" +
                  s.T("Serial No.") + "\t" + s.T("Firmware version") + "\t" + s.T("Computer") +
                  "\t" + s.T("User") + "\t" + s.T("Configuration") + "\t" + s.T("Detail"));
    table.clearItems();
    for (const history::Event& event : events_) {
        const std::string cells =
            history::TimeText(event.time) + "\t" + operationText(event.operation) + "\t" +
            outcomeText(event) + "\t" +
            (event.serialNumber ? std::to_string(*event.serialNumber) : "--") + "\t" +
            (event.firmware.empty() ? "--" : event.firmware) + "\t" + event.computer + "\t" +
            event.user + "\t" + (event.hasConfiguration ? s.T("Yes") : "") + "\t" + event.detail;
        table.addItem(cells, marked_ && marked_->id == event.id ? kMarkedRow : 0);
    }
}

std::string HistoryWindow::operationText(history::Operation operation) {
    return screen_.T(std::string(history::TextOf(operation)));
}

std::string HistoryWindow::outcomeText(const history::Event& event) {
    const std::string outcome = screen_.T(std::string(history::TextOf(event.outcome)));
    return event.step.empty() ? outcome : outcome + ": " + event.step;
}

std::string HistoryWindow::description(const history::Event& event) {
    return history::TimeText(event.time) + ", " + operationText(event.operation) + ", " +
           outcomeText(event) + ", " + event.computer + " / " + event.user;
}

std::optional<history::Event> HistoryWindow::pickedWithConfiguration() {
    const int picked = (*form_)(control::TableHistory).selected();
    if (picked < 0 || picked >= static_cast<int>(events_.size())) {
        tell(kNothingPicked);
        return std::nullopt;
    }
    if (!events_[picked].hasConfiguration) {
        tell(kNoConfiguration);
        return std::nullopt;
    }
    // The list leaves the configurations out: the event is read again with its own.
    std::optional<history::Event> event = screen_.history->get(events_[picked].id);
    if (event && event->configuration.empty()) {
        tell(kNoConfiguration);
        return std::nullopt;
    }
    return event;
}

std::optional<configfile::Configuration> HistoryWindow::configurationOf(
    const history::Event& event) {
    configfile::Loaded loaded = configfile::FromJson(event.configuration);
    if (!loaded.configuration) {
        screen_.services.dialogs.showMessage(
            screen_.T(loaded.problem.message) +
                (loaded.problem.detail.empty() ? "" : ": " + loaded.problem.detail),
            "", BoxButtons::Ok, BoxIcon::Error);
    }
    return std::move(loaded.configuration);
}

void HistoryWindow::Open_Click() {
    const std::optional<history::Event> event = pickedWithConfiguration();
    const auto configuration = event ? configurationOf(*event) : std::nullopt;
    if (configuration) {
        screen_.files->showConfiguration(
            description(*event) + "\n" + screen_.files->identity(*configuration),
            history::TimeText(event->time), *configuration);
    }
}

void HistoryWindow::Mark_Click() {
    const int picked = (*form_)(control::TableHistory).selected();
    if (picked < 0 || picked >= static_cast<int>(events_.size())) {
        tell(kNothingPicked);
        return;
    }
    marked_ = events_[picked];
    showRows();
    (*form_)(control::TableHistory).setSelected(picked);
}

void HistoryWindow::Compare_Click() {
    if (!marked_) {
        tell(kNothingMarked);
        return;
    }
    const std::optional<history::Event> event = pickedWithConfiguration();
    const auto configuration = event ? configurationOf(*event) : std::nullopt;
    if (!configuration) {
        return;
    }
    const std::optional<history::Event> marked = screen_.history->get(marked_->id);
    const auto first =
        marked && !marked->configuration.empty() ? configurationOf(*marked) : std::nullopt;
    if (!first) {
        tell(kNoConfiguration);
        return;
    }
    screen_.files->showComparison(description(*marked) + "\n" + description(*event),
                                  history::TimeText(marked->time), history::TimeText(event->time),
                                  *first, *configuration);
}

void HistoryWindow::CompareActuator_Click() {
    const std::optional<history::Event> event = pickedWithConfiguration();
    const auto configuration = event ? configurationOf(*event) : std::nullopt;
    if (!configuration) {
        return;
    }
    screen_.files->compareWithActuator(*configuration, history::TimeText(event->time),
                                       description(*event));
    // The read is an event of its own.
    List_Click();
}

void HistoryWindow::tell(const std::string& key) {
    screen_.services.dialogs.showMessage(screen_.T(key), form_->caption(), BoxButtons::Ok,
                                         BoxIcon::Warning);
}

}  // namespace mx
