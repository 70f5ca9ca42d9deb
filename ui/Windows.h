#pragma once

#include "form/Form.h"
#include "link/LinkThread.h"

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

// The windows of a job of the link thread, put on screen by the window's thread; a modal one's
// own handlers run on the link thread while the job that showed it waits.
class WindowsOnWindowThread final : public Windows {
  public:
    WindowsOnWindowThread(Windows& windows, LinkThread& link) : windows_(windows), link_(link) {}

    void showModal(form::Form& form) override {
        link_.awaitWindow([&] { windows_.showModal(form); });
    }
    void show(form::Form& form) override {
        link_.awaitWindow([&] { windows_.show(form); });
    }

  private:
    Windows& windows_;
    LinkThread& link_;
};

}  // namespace mx::ui
