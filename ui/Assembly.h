#pragma once

#include <memory>
#include <vector>

#include "screen/Screen.h"

namespace mx::ui {

// The operation objects of the main window, all made here. Each one attaches the handlers of
// the controls it owns; the Screen's pointers make it reachable from the others, except where it
// is given the others it uses, or a hook links them.
class Assembly {
  public:
    explicit Assembly(Screen& screen);

  private:
    template <class Operation, class... Others>
    Operation* make(Others&... others) {
        auto operation = std::make_shared<Operation>(screen_, others...);
        owned_.push_back(operation);
        return operation.get();
    }

    Screen& screen_;
    std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace mx::ui
