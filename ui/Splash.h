#pragma once

#include "form/Form.h"
#include "ui/Windows.h"

namespace mx::ui {

// The splash window `frmSplash`: a picture without title bar that goes away after 2000 ms, on
// any key or on a click.
class Splash {
  public:
    static constexpr int kShowMs = 2000;

    explicit Splash(Windows& windows);

    form::Form& form() { return form_; }
    // Shows the window, not modal, with its timer started.
    void Show();

  private:
    void close();

    Windows& windows_;
    form::Form form_;
};

}  // namespace mx::ui
