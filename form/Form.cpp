#include "form/Form.h"

#include <stdexcept>

namespace mx::form {

Control::Control(Form& form, Kind kind, std::string name, int index, Rect rect, std::string text,
                 std::string parent)
    : form_(form),
      kind_(kind),
      name_(std::move(name)),
      index_(index),
      parent_(std::move(parent)),
      rect_(rect),
      text_(std::move(text)) {}

bool Control::hasCaption() const {
    switch (kind_) {
        case Kind::Label:
        case Kind::Button:
        case Kind::CheckBox:
        case Kind::Frame:
        case Kind::Menu:
        case Kind::MenuItem:
            return true;
        default:
            return false;
    }
}

void Control::changed(Property property) {
    form_.notify(*this, property);
}

void Control::setText(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    changed(Property::Text);
    if ((kind_ == Kind::TextBox || kind_ == Kind::TextArea) && onChange) {
        onChange();
    }
}

void Control::setVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        changed(Property::Visible);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        changed(Property::Enabled);
    }
}

void Control::setReadOnly(bool readOnly) {
    if (readOnly != readOnly_) {
        readOnly_ = readOnly;
        changed(Property::ReadOnly);
    }
}

void Control::setChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    checked_ = checked;
    changed(Property::Checked);
    if (kind_ == Kind::CheckBox && onClick) {
        onClick();
    }
}

void Control::clearItems() {
    items_.clear();
    itemData_.clear();
    selected_ = -1;
    // A list's text is its selection; a table's, its column titles, which stay.
    if (kind_ != Kind::Table) {
        text_.clear();
    }
    changed(Property::Items);
}

void Control::addItem(const std::string& text, int32_t data) {
    insertItem(static_cast<int>(items_.size()), text, data);
}

void Control::insertItem(int position, const std::string& text, int32_t data) {
    items_.insert(items_.begin() + position, text);
    itemData_.insert(itemData_.begin() + position, data);
    if (selected_ >= position) {
        ++selected_;
    }
    changed(Property::Items);
}

void Control::setSelected(int item) {
    if (item < -1 || item >= static_cast<int>(items_.size()) || item == selected_) {
        return;
    }
    previous_ = selected_;
    selected_ = item;
    if (kind_ == Kind::ComboBox) {
        text_ = selectedText();
    }
    changed(Property::Selected);
    if (onClick) {
        onClick();
    }
}

std::string Control::selectedText() const {
    return selected_ >= 0 ? items_[selected_] : std::string();
}

void Control::setBackColor(Rgb color) {
    if (!(color == back_)) {
        back_ = color;
        changed(Property::BackColor);
    }
}

void Control::setForeColor(Rgb color) {
    if (!(color == fore_)) {
        fore_ = color;
        changed(Property::ForeColor);
    }
}

void Control::setToolTip(const std::string& text) {
    if (text != toolTip_) {
        toolTip_ = text;
        changed(Property::ToolTip);
    }
}

void Control::setValue(double value) {
    value_ = value;
    changed(Property::Value);
}

void Control::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    changed(Property::Value);
}

void Control::setRect(const Rect& rect) {
    rect_ = rect;
    changed(Property::Geometry);
}

void Control::setImage(const std::string& file) {
    image_ = file;
    changed(Property::Image);
}

void Control::setRunning(bool running) {
    if (running != running_) {
        running_ = running;
        changed(Property::Running);
    }
}

void Control::setFocus() {
    form_.focus(*this);
}

void Control::userSetText(const std::string& text) {
    setText(text);
    form_.userActionDone();
}

void Control::userClick() {
    if (!enabled_) {
        return;
    }
    if (kind_ == Kind::CheckBox) {
        setChecked(!checked_);
    } else if (onClick) {
        onClick();
    }
    form_.userActionDone();
}

void Control::userKeyPress(int key) {
    if (onKeyPress) {
        onKeyPress(key);
    }
    form_.userActionDone();
}

void Control::userSelect(int item) {
    setSelected(item);
    form_.userActionDone();
}

void Control::timerTick() {
    if (running_ && onTimer) {
        onTimer();
        form_.userActionDone();
    }
}

Form::Form(std::string name, std::string caption, Rect size)
    : name_(std::move(name)), caption_(std::move(caption)), size_(size) {}

void Form::userActionDone() {
    if (onUserActionDone) {
        onUserActionDone();
    }
    if (observer_) {
        observer_->userActionDone();
    }
}

Control& Form::add(Kind kind, const std::string& name, Rect rect, const std::string& text,
                   int index, const std::string& parent) {
    controls_.push_back(std::make_unique<Control>(*this, kind, name, index, rect, text, parent));
    return *controls_.back();
}

Control* Form::find(const std::string& name, int index) {
    for (auto& control : controls_) {
        if (control->name() == name && control->index() == index) {
            return control.get();
        }
    }
    return nullptr;
}

Control& Form::operator()(const std::string& name, int index) {
    if (Control* control = find(name, index)) {
        return *control;
    }
    throw std::out_of_range("no control " + name + "(" + std::to_string(index) + ") in " + name_);
}

void Form::focus(Control& control) {
    if (focused_ == &control) {
        return;
    }
    Control* previous = focused_;
    focused_ = &control;
    if (observer_) {
        observer_->focusRequested(control);
    }
    if (previous && previous->onLostFocus) {
        previous->onLostFocus();
    }
    if (focused_ == &control && control.onGotFocus) {
        control.onGotFocus();
    }
}

void Form::setBusy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        if (observer_) {
            observer_->busyChanged(busy);
        }
    }
}

void Form::repaint() {
    if (observer_) {
        observer_->repaint();
    }
}

void Form::hide() {
    if (observer_) {
        observer_->hideRequested();
    }
}

void Form::notify(Control& control, Property property) {
    if (observer_) {
        observer_->controlChanged(control, property);
    }
}

}  // namespace mx::form
