#pragma once

#include "form/Form.h"

namespace mx::ui {

// Puts the program's other windows on screen: the device selection, the about box, the report
// dialog and the splash window.
class Windows {
  public:
    virtual ~Windows() = default;
    // Shows the window and returns once it has been hidden; the other windows wait meanwhile.
    virtual void showModal(form::Form& form) = 0;
    // Shows the window and returns at once; it goes away when it hides itself.
    virtual void show(form::Form& form) = 0;
};

}  // namespace mx::ui
