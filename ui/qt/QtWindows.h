#pragma once

#include <QPointer>
#include <QString>

#include "ui/Windows.h"

class QWidget;

namespace mx::ui {

// Shows each window model with a FormView of its own, made for the time the window is open.
class QtWindows : public Windows {
  public:
    // `jobs` is where the handlers of the windows shown run (none: at once).
    explicit QtWindows(QString imageFolder, JobQueue* jobs = nullptr)
        : imageFolder_(std::move(imageFolder)), jobs_(jobs) {}

    // The window that owns the others (the main window), once it exists.
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showModal(form::Form& form) override;
    void show(form::Form& form) override;

  private:
    QString imageFolder_;
    JobQueue* jobs_;
    QPointer<QWidget> owner_;
};

}  // namespace mx::ui
