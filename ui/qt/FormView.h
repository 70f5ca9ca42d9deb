#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "form/Form.h"

class QAction;
class QMenuBar;
class QTableWidget;
class QTimer;
class QEvent;
class QVBoxLayout;

namespace mx::ui {

// A window made of real widgets that mirrors a form::Form: it builds one widget per control,
// follows every change of the model and hands the user's actions back to it.
class FormView : public QDialog {
    Q_OBJECT

  public:
    // `imageFolder` is where the pictures named by Picture controls lie.
    FormView(form::Form& form, QString imageFolder, QWidget* parent = nullptr);
    ~FormView() override;

    form::Form& form() { return form_; }

    // What shows a control: a widget, a menu action or a timer; nullptr when there is none.
    QObject* objectFor(const form::Control& control) const;
    QWidget* widget(const std::string& name, int index = -1) const;
    QAction* action(const std::string& name, int index = -1) const;
    QTimer* timer(const std::string& name, int index = -1) const;

    // The size at which the window shows all it holds without scrolling.
    QSize contentSize() const;

    // Escape closes a dialog; the main window ignores it.
    void setEscapeCloses(bool closes) { escapeCloses_ = closes; }

    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The control that holds the model's focus gets the keyboard when the window appears.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    class Observer;

    void build();
    void createObject(form::Control& control);
    QWidget* containerFor(const std::string& parentName) const;
    QMenuBar* menuBar();
    void connectUserActions(form::Control& control, QObject* object);
    void applyAll(form::Control& control);
    void apply(form::Control& control, form::Property property);
    void applyText(form::Control& control, QObject* object);
    void applyItems(form::Control& control, QObject* object);
    void applyRows(form::Control& control, QTableWidget& table);
    void applySelected(form::Control& control, QObject* object);
    void applyColors(form::Control& control, QWidget* widget);
    void applyValue(form::Control& control, QObject* object);
    void applyGeometry(form::Control& control, QWidget* widget);
    void applyImage(form::Control& control, QObject* object);
    void applyVisible(form::Control& control, QObject* object);
    void assignMnemonics(const std::string& parent);
    void pickListItem(form::Control& control, int row);
    void sizeClientArea();
    void placeInScrollArea(QVBoxLayout& layout);
    void followResize();
    // How much larger than drawn the container of `control` is now.
    QSize grownContainer(const form::Control& control) const;
    void focusRequested(form::Control& control);
    void busyChanged(bool busy);
    void applyEnabled(form::Control& control, QObject* object);
    void operationChanged();

    form::Form& form_;
    QString imageFolder_;
    std::unique_ptr<Observer> observer_;
    QWidget* client_ = nullptr;
    QSize designSize_;  // the client area the layout was drawn for
    QMenuBar* menuBar_ = nullptr;
    std::map<const form::Control*, QObject*> objects_;
    std::map<const QObject*, form::Control*> controls_;
    bool escapeCloses_ = true;
    bool busyShown_ = false;
    bool operationShown_ = false;
    // The widget that had the keyboard when an operation began.
    QPointer<QWidget> keyboard_;
};

// Twips to pixels (15 twips per pixel).
int Pixels(int twips);

}  // namespace mx::ui
