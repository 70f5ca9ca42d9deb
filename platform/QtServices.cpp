#include "platform/QtServices.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace mx::app {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QWidget* OwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case BoxButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case BoxButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case BoxButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

BoxAnswer FromQtButton(int button, BoxButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return BoxAnswer::Ok;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        default:
            // Closing the box without a button is the negative answer.
            return buttons == BoxButtons::YesNo ? BoxAnswer::No
                   : buttons == BoxButtons::Ok  ? BoxAnswer::Ok
                                                : BoxAnswer::Cancel;
    }
}

// A box is as wide as its text: one with a short text is made wide enough for its title too,
// which the title bar would cut short otherwise.
void KeepTitleInSight(QMessageBox& box) {
    // What the title bar takes besides the title: the icon and the window buttons.
    constexpr int kTitleBarExtra = 160;
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const int title = box.fontMetrics().horizontalAdvance(box.windowTitle());
        label->setMinimumWidth(
            std::max(label->minimumWidth(), title + kTitleBarExtra - box.iconPixmap().width()));
    }
}

}  // namespace

BoxAnswer QtDialogs::showMessage(const std::string& text, const std::string& title,
                                 BoxButtons buttons, BoxIcon icon) {
    QMessageBox box(ToQtIcon(icon), Q(title), Q(text), ToQtButtons(buttons), OwnerWindow());
    KeepTitleInSight(box);
    return FromQtButton(box.exec(), buttons);
}

std::string QtDialogs::chooseOpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) {
    return QFileDialog::getOpenFileName(OwnerWindow(), Q(title), Q(folder), QtFilter(filter))
        .toStdString();
}

std::string QtDialogs::chooseSaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) {
    return QFileDialog::getSaveFileName(OwnerWindow(), Q(title), Q(folder), QtFilter(filter))
        .toStdString();
}

std::string QtDialogs::chooseFolder(const std::string& title, const std::string& start) {
    return QFileDialog::getExistingDirectory(OwnerWindow(), Q(title), Q(start)).toStdString();
}

LocalDateTime QtClock::now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

bool QtWindowThread::isCurrent() const {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtWindowThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

Timestamp QtClock::stamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()},
            time.msec(),
            now.offsetFromUtc() / 60};
}

void QtClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
}

std::string QtLocaleFormats::shortDatePattern() {
    return NumericDatePattern(QLocale::system().dateFormat(QLocale::ShortFormat).toStdString());
}

std::string QtLocaleFormats::longTimePattern() {
    return RenderableTimePattern(QLocale::system().timeFormat(QLocale::LongFormat).toStdString());
}

char QtLocaleFormats::decimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 128) {
        return point.at(0).toLatin1();
    }
    return '.';
}

QString QtFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            patterns << pattern.trimmed();
            if (pattern.trimmed().toLower() != pattern.trimmed()) {
                patterns << pattern.trimmed().toLower();
            }
        }
        // The label keeps its own "(*.EXT)"; the patterns go in the last parentheses.
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace mx::app
