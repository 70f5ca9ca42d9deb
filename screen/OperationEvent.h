#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/Event.h"
#include "screen/Screen.h"

namespace mx {

// The history's event of one operation of the window on the selected actuator, made when the
// operation starts and added when it ends (when this goes out of scope), with the actuator's
// identity as the window last read it. Its outcome, first match:
// - failed at the step of the first failure noted (a failure box of the Screen, a read that did
//   not complete, `failed`);
// - done, once `done` was called (or the Screen told that it was done);
// - cancelled at the step noted (a question answered with Cancel, a read stopped, `cancelled`);
// - failed at the exchange, when the last exchange went unanswered;
// - failed at "check the values" when it reached the actuator and stopped without a word of
//   the above (an entry or an answer refused on the way).
// An operation that neither reached the actuator nor asked anything adds no event (an entry
// refused before anything was sent). An operation run by another one (the read after a write,
// the steps of Quick Set) adds none either: what it notes goes to the outer one.
// A done event holds the configuration as the window read it last, when that read completed.
class OperationEvent {
  public:
    OperationEvent(Screen& screen, history::Operation operation, std::string about = "");
    ~OperationEvent();
    OperationEvent(const OperationEvent&) = delete;
    OperationEvent& operator=(const OperationEvent&) = delete;

    void done(std::string detail = "");
    void failed(std::string step, std::string detail = "");
    void cancelled(std::string step);
    // The end of a full read: done when it is `complete`, cancelled when the user stopped it,
    // failed at the first value that did not come otherwise. Within another operation it is a
    // step of that one: "read", or "read back" once the other has reached the actuator.
    void readEnded(bool complete);

  private:
    bool nested() const { return outer_ != nullptr; }
    void add();

    Screen& screen_;
    OperationEvent* outer_;
    history::Operation operation_;
    std::string about_;
    int64_t exchangesBefore_;
    bool done_ = false;
    std::string detail_;
    struct Stop {
        history::Outcome outcome;
        std::string step;
        std::string detail;
    };
    std::optional<Stop> failure_;
    std::optional<Stop> cancel_;
};

}  // namespace mx
