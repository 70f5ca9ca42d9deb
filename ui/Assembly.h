#pragma once

#include <memory>
#include <vector>

#include "screen/Screen.h"

namespace mx::ui {

// The operation objects of the main window, all made here. Each one attaches the handlers of
// the controls it owns, and the Screen's pointers make it reachable from the others.
class Assembly {
  public:
    explicit Assembly(Screen& screen);

  private:
    template <class Operation>
    Operation* make() {
        auto operation = std::make_shared<Operation>(screen_);
        owned_.push_back(operation);
        return operation.get();
    }

    Screen& screen_;
    std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace mx::ui
