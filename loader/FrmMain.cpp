#include "loader/FrmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace mx {

FrmMain::FrmMain(Job job, QWidget* parent)
    : QWidget(parent),
      job_(std::move(job)),
      txtOpStatus_(new QLabel(this)),
      ProgressBar1_(new QProgressBar(this)) {
    setObjectName("frmMain");
    setWindowTitle("Programmation");
    txtOpStatus_->setObjectName("txtOpStatus");
    txtOpStatus_->setMinimumWidth(360);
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
        QTimer::singleShot(0, this, &FrmMain::runJob);
    }
}

void FrmMain::closeEvent(QCloseEvent* event) {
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
