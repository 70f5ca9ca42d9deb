#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configfile/Configuration.h"
#include "history/Event.h"
#include "screen/Screen.h"

namespace mx {

// File > History: the window `frmHistory` with the events of an actuator, newest first: those of
// the serial number typed (the selected actuator's when it opens, every actuator's when the box
// is empty), of one operation or all. An event's configuration is shown in the view of saved
// configurations; two events, or an event and the actuator read again, are compared there.
class HistoryWindow {
  public:
    explicit HistoryWindow(Screen& screen);

    form::Form& form() { return *form_; }

    // Opens the window for the selected actuator and lists its events.
    void mnuHistory_Click();
    // Lists the events the serial number and the operation chosen name.
    void List_Click();
    // Shows the configuration of the event picked.
    void Open_Click();
    // Marks the event picked as the first of a comparison.
    void Mark_Click();
    // Compares the marked event with the one picked.
    void Compare_Click();
    // Reads the actuator and compares the event picked with it.
    void CompareActuator_Click();

  private:
    void translate();
    std::string operationText(history::Operation operation);
    std::string outcomeText(const history::Event& event);
    // "2024-05-17 14:30:05, configuration write, done, WS12 / tech".
    std::string description(const history::Event& event);
    void showRows();
    // The event picked, with its configuration; told in a box when none is picked or it holds
    // none.
    std::optional<history::Event> pickedWithConfiguration();
    std::optional<configfile::Configuration> configurationOf(const history::Event& event);
    void tell(const std::string& key);

    Screen& screen_;
    std::unique_ptr<form::Form> form_;
    bool translated_ = false;
    std::vector<history::Event> events_;  // as listed, without their configurations
    std::optional<history::Event> marked_;
};

}  // namespace mx
