#include "ui/qt/QtWindows.h"

#include "ui/qt/FormView.h"

namespace mx::ui {

void QtWindows::showModal(form::Form& form) {
    form.setJobs(jobs_);
    FormView view(form, imageFolder_, owner_);
    view.exec();
}

void QtWindows::show(form::Form& form) {
    form.setJobs(jobs_);
    auto* view = new FormView(form, imageFolder_, owner_);
    QObject::connect(view, &QDialog::finished, view, &QObject::deleteLater);
    view->show();
}

}  // namespace mx::ui
