#include "loader/FrmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace mx {

namespace {

// Room for the longest status line and a progress bar that shows its steps.
constexpr int kWidth = 520;
constexpr int kHeight = 110;

}  // namespace

FrmMain::FrmMain(Job job, Dialogs& dialogs, std::string title, const std::string& caption,
                 QWidget* parent)
    : QWidget(parent),
      job_(std::move(job)),
      dialogs_(dialogs),
      title_(std::move(title)),
      txtOpStatus_(new QLabel(this)),
      ProgressBar1_(new QProgressBar(this)) {
    setObjectName("frmMain");
    setWindowTitle(QString::fromStdString(caption));
    txtOpStatus_->setObjectName("txtOpStatus");
    txtOpStatus_->setWordWrap(true);
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    ProgressBar1_->setObjectName("ProgressBar1");
    ProgressBar1_->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtOpStatus_);
    layout->addWidget(ProgressBar1_);
}

void FrmMain::setStatus(const std::string& text) {
    txtOpStatus_->setText(QString::fromStdString(text));
}

void FrmMain::showProgress() {
    ProgressBar1_->setVisible(true);
}

void FrmMain::setProgressRange(int minimum, int maximum) {
    ProgressBar1_->setRange(minimum, maximum);
}

void FrmMain::setProgressValue(int value) {
    ProgressBar1_->setValue(value);
}

void FrmMain::processEvents() {
    QCoreApplication::processEvents();
}

void FrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        if (const QScreen* shown = screen()) {
            move(shown->availableGeometry().center() - rect().center());
        }
        QTimer::singleShot(0, this, &FrmMain::runJob);
    }
}

void FrmMain::closeEvent(QCloseEvent* event) {
    if (running_ && !closeRequested_ && !closeQuestion_.empty() &&
        dialogs_.showMessage(closeQuestion_, title_, BoxButtons::YesNo, BoxIcon::Warning) !=
            BoxAnswer::Yes) {
        event->ignore();
        return;
    }
    closeRequested_ = true;
    if (running_) {
        event->ignore();  // the job notices after its request in progress, then closes
        return;
    }
    event->accept();
}

void FrmMain::runJob() {
    running_ = true;
    outcome_ = job_(*this);
    running_ = false;
    close();
}

}  // namespace mx
