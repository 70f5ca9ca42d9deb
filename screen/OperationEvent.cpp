/*
 * Gathers what happens during one operation and turns it into a single history event on
 * destruction. The constructor puts the object in screen.event and keeps the previous one as
 * outer_, so operations stack and must end in reverse order, as scopes do. Failures and
 * cancellations noted by a nested object climb to the outermost one, which alone adds an event.
 * The exchange count taken at the start later tells whether the actuator was reached.
 */
#include "screen/OperationEvent.h"

#include "configfile/Configuration.h"
#include "history/History.h"

namespace mx {

namespace {

constexpr char kRead[] = "read";
constexpr char kReadBack[] = "read back";
constexpr char kChecked[] = "check the values";

}  // namespace

OperationEvent::OperationEvent(Screen& screen, history::Operation operation, std::string about)
    : screen_(screen),
      outer_(screen.event),
      operation_(operation),
      about_(std::move(about)),
      exchangesBefore_(screen.memory.exchanges()) {
    screen_.event = this;
}

OperationEvent::~OperationEvent() {
    screen_.event = outer_;
    if (!nested()) {
        add();
    }
}

// Ignored when nested: an inner read that completes must not mark the write around it as done.
void OperationEvent::done(std::string detail) {
    if (!nested()) {
        done_ = true;
        detail_ = std::move(detail);
    }
}

void OperationEvent::failed(std::string step, std::string detail) {
    if (nested()) {
        outer_->failed(std::move(step), std::move(detail));
    } else if (!failure_) {
        // Kept only if no failure was noted before, so the event names the step where things first
        // went wrong.
        failure_ = Stop{history::Outcome::Failed, std::move(step), std::move(detail)};
    }
}

void OperationEvent::cancelled(std::string step) {
    if (nested()) {
        outer_->cancelled(std::move(step));
    } else if (!cancel_) {
        cancel_ = Stop{history::Outcome::Cancelled, std::move(step), ""};
    }
}

void OperationEvent::readEnded(bool complete) {
    if (complete) {
        done();
        return;
    }
    // Within another operation that has already reached the actuator, the read is its read back.
    const bool back = nested() && exchangesBefore_ > outer_->exchangesBefore_;
    // For example, a write begun at 40 exchanges whose read begins at 46 gives "read back"; with
    // both begun at 40 it is "read".
    const std::string step = back ? kReadBack : kRead;
    if (screen_.state.link.Cancelled) {
        cancelled(step);
        return;
    }
    // The image is turned into a configuration just to list the values that did not come; the key
    // of the first is put in brackets after the step.
    const std::vector<param::Id> missing =
        configfile::FailedValues(configfile::FromImage(screen_.image, {}, "", ""));
    failed(missing.empty() ? step : step + " (" + std::string(param::Of(missing[0]).key) + ")");
}

void OperationEvent::add() {
    history::History* history = screen_.history;
    const bool reached = screen_.memory.exchanges() > exchangesBefore_;
    if (!history || (!reached && !failure_ && !done_ && !cancel_)) {
        return;
    }
    history::Event event = history::NewEvent(operation_, screen_.state.UsbId, screen_.services);
    event.detail = about_;
    const LinkFlags& link = screen_.state.link;
    // A cancellation counts only without done_, so a question answered with Cancel on the way does
    // not spoil an operation that finished.
    std::optional<Stop> stop = failure_;
    if (!stop && !done_) {
        stop = cancel_;
    }
    if (!stop && !done_) {
        // With both link flags set, the time out is the one told.
        const std::string failure = link.TimeOut    ? "exchange (Time Out)"
                                    : link.CrcError ? "exchange (CRC error)"
                                                    : kChecked;
        stop = Stop{history::Outcome::Failed, failure, ""};
    }
    if (stop) {
        event.outcome = stop->outcome;
        event.step = stop->step;
        // The stop's detail is appended to about_: "CPU counters" and "x" give "CPU counters: x".
        // For a done event, detail_ replaces about_ instead.
        if (!stop->detail.empty()) {
            event.detail = event.detail.empty() ? stop->detail : event.detail + ": " + stop->detail;
        }
    } else if (!detail_.empty()) {
        event.detail = detail_;
    }
    const ActuatorImage& image = screen_.image;
    // The image may still hold another actuator's values; without this test they would be filed
    // under the selected one.
    if (image.deviceId() == screen_.state.UsbId) {
        const configfile::Configuration configuration =
            configfile::FromImage(image, screen_.services);
        history::TakeIdentity(event, configuration);
        // What a read found, however it ended; what a write left, once it was read back whole.
        if (operation_ == history::Operation::FullRead ||
            (event.outcome == history::Outcome::Done && image.fullReadDone)) {
            history::TakeDocument(event, configuration);
        }
    }
    history->add(std::move(event));
}

}  // namespace mx
