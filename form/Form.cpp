#include "form/Form.h"

#include <stdexcept>
#include <string_view>

namespace mx::form {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// What the handlings running on this thread are about, innermost last.
thread_local std::vector<std::string> subjects;

// A caption as a subject: without the ellipsis of a menu item that opens a window, nor blanks.
std::string SubjectText(std::string text) {
    for (const std::string_view tail : {"\u2026", "...", ":"}) {
        if (text.ends_with(tail)) {
            text.erase(text.size() - tail.size());
        }
    }
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// What a click (or choice) of the control is about: its caption; nothing for a control without
// one (a text box's text is what was typed, not what the box is).
std::string SubjectOf(const Control& control) {
    return control.hasCaption() || control.kind() == Kind::Tabs ? SubjectText(control.caption())
                                                                : "";
}
}  // namespace

std::string CurrentSubject() {
    for (auto it = subjects.rbegin(); it != subjects.rend(); ++it) {
        if (!it->empty()) {
            return *it;
        }
    }
    return "";
}

Subject::Subject(const std::string& what) {
    subjects.push_back(SubjectText(what));
}

Subject::~Subject() {
    subjects.pop_back();
}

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

std::string Control::text() const {
    Lock lock(form_.mutex());
    return text_;
}

void Control::setText(const std::string& text) {
    {
        Lock lock(form_.mutex());
        if (text == text_) {
            return;
        }
        text_ = text;
        changed(Property::Text);
    }
    if ((kind_ == Kind::TextBox || kind_ == Kind::TextArea) && onChange) {
        onChange();
    }
}

bool Control::visible() const {
    Lock lock(form_.mutex());
    return visible_;
}

void Control::setVisible(bool visible) {
    Lock lock(form_.mutex());
    if (visible != visible_) {
        visible_ = visible;
        changed(Property::Visible);
    }
}

bool Control::enabled() const {
    Lock lock(form_.mutex());
    return enabled_;
}

void Control::setEnabled(bool enabled) {
    Lock lock(form_.mutex());
    if (enabled != enabled_) {
        enabled_ = enabled;
        changed(Property::Enabled);
    }
}

bool Control::readOnly() const {
    Lock lock(form_.mutex());
    return readOnly_;
}

void Control::setReadOnly(bool readOnly) {
    Lock lock(form_.mutex());
    if (readOnly != readOnly_) {
        readOnly_ = readOnly;
        changed(Property::ReadOnly);
    }
}

bool Control::checked() const {
    Lock lock(form_.mutex());
    return checked_;
}

void Control::setChecked(bool checked) {
    {
        Lock lock(form_.mutex());
        if (checked == checked_) {
            return;
        }
        checked_ = checked;
        changed(Property::Checked);
    }
    if (kind_ == Kind::CheckBox && onClick) {
        onClick();
    }
}

std::vector<std::string> Control::items() const {
    Lock lock(form_.mutex());
    return items_;
}

int Control::itemCount() const {
    Lock lock(form_.mutex());
    return static_cast<int>(items_.size());
}

int32_t Control::itemData(int item) const {
    Lock lock(form_.mutex());
    return itemData_.at(item);
}

void Control::clearItems() {
    Lock lock(form_.mutex());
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
    Lock lock(form_.mutex());
    insertItem(static_cast<int>(items_.size()), text, data);
}

void Control::insertItem(int position, const std::string& text, int32_t data) {
    Lock lock(form_.mutex());
    items_.insert(items_.begin() + position, text);
    itemData_.insert(itemData_.begin() + position, data);
    if (selected_ >= position) {
        ++selected_;
    }
    changed(Property::Items);
}

int Control::selected() const {
    Lock lock(form_.mutex());
    return selected_;
}

int Control::previousSelected() const {
    Lock lock(form_.mutex());
    return previous_;
}

bool Control::select(int item) {
    Lock lock(form_.mutex());
    if (item < -1 || item >= static_cast<int>(items_.size()) || item == selected_) {
        return false;
    }
    previous_ = selected_;
    selected_ = item;
    if (kind_ == Kind::ComboBox) {
        text_ = selectedText();
    }
    changed(Property::Selected);
    return true;
}

void Control::setSelected(int item) {
    if (select(item) && onClick) {
        onClick();
    }
}

std::string Control::selectedText() const {
    Lock lock(form_.mutex());
    return selected_ >= 0 ? items_[selected_] : std::string();
}

Rgb Control::backColor() const {
    Lock lock(form_.mutex());
    return back_;
}

void Control::setBackColor(Rgb color) {
    Lock lock(form_.mutex());
    if (!(color == back_)) {
        back_ = color;
        changed(Property::BackColor);
    }
}

Rgb Control::foreColor() const {
    Lock lock(form_.mutex());
    return fore_;
}

void Control::setForeColor(Rgb color) {
    Lock lock(form_.mutex());
    if (!(color == fore_)) {
        fore_ = color;
        changed(Property::ForeColor);
    }
}

std::string Control::toolTip() const {
    Lock lock(form_.mutex());
    return toolTip_;
}

void Control::setToolTip(const std::string& text) {
    Lock lock(form_.mutex());
    if (text != toolTip_) {
        toolTip_ = text;
        changed(Property::ToolTip);
    }
}

double Control::value() const {
    Lock lock(form_.mutex());
    return value_;
}

void Control::setValue(double value) {
    Lock lock(form_.mutex());
    value_ = value;
    changed(Property::Value);
}

double Control::minimum() const {
    Lock lock(form_.mutex());
    return minimum_;
}

double Control::maximum() const {
    Lock lock(form_.mutex());
    return maximum_;
}

void Control::setRange(double minimum, double maximum) {
    Lock lock(form_.mutex());
    minimum_ = minimum;
    maximum_ = maximum;
    changed(Property::Value);
}

Rect Control::rect() const {
    Lock lock(form_.mutex());
    return rect_;
}

void Control::setRect(const Rect& rect) {
    Lock lock(form_.mutex());
    rect_ = rect;
    changed(Property::Geometry);
}

std::string Control::image() const {
    Lock lock(form_.mutex());
    return image_;
}

void Control::setImage(const std::string& file) {
    Lock lock(form_.mutex());
    image_ = file;
    changed(Property::Image);
}

bool Control::running() const {
    Lock lock(form_.mutex());
    return running_;
}

void Control::setRunning(bool running) {
    Lock lock(form_.mutex());
    if (running != running_) {
        running_ = running;
        changed(Property::Running);
    }
}

void Control::setFocus() {
    form_.focus(*this);
}

std::string Control::caption() const {
    if (kind_ != Kind::Tabs) {
        return text();
    }
    // A tab control is named by the title of the page chosen.
    const std::string page = selectedText();
    const Control* shown = form_.find(page);
    return shown ? shown->text() : page;
}

void Control::userSetText(const std::string& text) {
    {
        Lock lock(form_.mutex());
        if (text == text_) {
            return;
        }
        text_ = text;
        changed(Property::Text);
    }
    form_.dispatch(this, JobKind::User, [this] {
        if ((kind_ == Kind::TextBox || kind_ == Kind::TextArea) && onChange) {
            onChange();
        }
    });
}

void Control::userClick() {
    if (!form_.enabledNow(*this)) {
        return;
    }
    if (kind_ == Kind::CheckBox) {
        Lock lock(form_.mutex());
        checked_ = !checked_;
        changed(Property::Checked);
    }
    const JobKind kind = handling_ == Handling::Urgent ? JobKind::Urgent : JobKind::Operation;
    form_.dispatch(
        this, kind,
        [this] {
            if (onClick) {
                onClick();
            }
        },
        handling_ == Handling::Operation);
}

void Control::userKeyPress(int key) {
    if (!onKeyPress) {
        return;
    }
    form_.dispatch(this, JobKind::User, [this, key] { onKeyPress(key); });
}

void Control::userSelect(int item) {
    if (!form_.enabledNow(*this) || !select(item)) {
        return;
    }
    form_.dispatch(
        this, JobKind::Operation,
        [this] {
            if (onClick) {
                onClick();
            }
        },
        handling_ == Handling::Operation);
}

void Control::userFocus() {
    form_.userFocus(*this);
}

void Control::timerTick() {
    if (running() && onTimer) {
        form_.dispatch(this, JobKind::Tick, [this] {
            // A tick that waited while the timer was stopped is not run.
            if (running()) {
                onTimer();
            }
        });
    }
}

Form::Form(std::string name, std::string caption, Rect size)
    : name_(std::move(name)), caption_(std::move(caption)), size_(size) {}

void Form::dispatch(const Control* from, JobKind kind, std::function<void()> handling,
                    bool startsOperation) {
    // A tick never comes in the middle of a click's handling or of another tick (a box either
    // shows, say); what the user types is no reason to miss one.
    if (kind == JobKind::Tick && handlingRunning()) {
        return;
    }
    const bool counted = kind != JobKind::User;
    auto job = [this, counted, handling = std::move(handling),
                about = from ? SubjectOf(*from) : ""] {
        if (counted) {
            Lock lock(mutex_);
            ++handlings_;
        }
        const Subject subject(about);
        handling();
        userActionDone();
        if (counted) {
            Lock lock(mutex_);
            --handlings_;
        }
    };
    if (!jobs_ || (from && from->handling() == Handling::WindowThread)) {
        job();
        return;
    }
    if (startsOperation && from) {
        beginOperation(from->caption());
        jobs_->post(this, kind, [this, job] {
            job();
            endOperation();
        });
        return;
    }
    jobs_->post(this, kind, job);
}

void Form::userFocus(Control& control) {
    Control* previous = nullptr;
    {
        Lock lock(mutex_);
        previous = focused_;
        if (previous == &control) {
            return;
        }
        focused_ = &control;
    }
    if ((!previous || !previous->onLostFocus) && !control.onGotFocus) {
        return;
    }
    dispatch(&control, JobKind::User, [&control, previous] {
        if (previous && previous->onLostFocus) {
            previous->onLostFocus();
        }
        if (control.onGotFocus) {
            control.onGotFocus();
        }
    });
}

void Form::userActionDone() {
    if (onUserActionDone) {
        onUserActionDone();
    }
}

void Form::userClose() {
    if (onCloseAsked) {
        onCloseAsked();
    }
    dispatch(nullptr, JobKind::Operation, [this] {
        if (canClose && !canClose()) {
            return;
        }
        if (onUserClose) {
            onUserClose();
        }
        hide();
    });
}

void Form::userActivation(bool active) {
    if (onActivationChange) {
        dispatch(nullptr, JobKind::User, [this, active] { onActivationChange(active); });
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

void Form::setObserver(FormObserver* observer) {
    Lock lock(mutex_);
    observer_ = observer;
}

FormObserver* Form::observer() {
    Lock lock(mutex_);
    return observer_;
}

Control* Form::focused() {
    Lock lock(mutex_);
    return focused_;
}

void Form::focus(Control& control) {
    Control* previous = nullptr;
    {
        Lock lock(mutex_);
        if (focused_ == &control) {
            return;
        }
        previous = focused_;
        focused_ = &control;
        if (observer_) {
            observer_->focusRequested(control);
        }
    }
    if (previous && previous->onLostFocus) {
        previous->onLostFocus();
    }
    if (focused() == &control && control.onGotFocus) {
        control.onGotFocus();
    }
}

bool Form::busy() const {
    Lock lock(mutex_);
    return busy_;
}

void Form::setBusy(bool busy) {
    Lock lock(mutex_);
    if (busy != busy_) {
        busy_ = busy;
        if (observer_) {
            observer_->busyChanged(busy);
        }
    }
}

void Form::hide() {
    Lock lock(mutex_);
    if (observer_) {
        observer_->hideRequested();
    }
}

bool Form::handlingRunning() const {
    Lock lock(mutex_);
    return handlings_ > 0;
}

bool Form::operationRunning() const {
    Lock lock(mutex_);
    return operations_ > 0;
}

void Form::beginOperation(const std::string& what) {
    Lock lock(mutex_);
    if (operations_++ == 0 && statusLine_) {
        statusLine_->setText(statusPrefix_ + " " + what);
    }
    if (observer_) {
        observer_->operationChanged();
    }
}

void Form::endOperation() {
    bool ended = false;
    {
        Lock lock(mutex_);
        ended = --operations_ == 0;
        if (observer_) {
            observer_->operationChanged();
        }
    }
    if (ended && onOperationsEnded) {
        onOperationsEnded();
    }
}

bool Form::enabledNow(const Control& control) const {
    Lock lock(mutex_);
    return control.enabled() && (operations_ == 0 || control.handling() != Handling::Operation);
}

void Form::setOperationStatus(Control* line, std::string prefix) {
    Lock lock(mutex_);
    statusLine_ = line;
    statusPrefix_ = std::move(prefix);
}

void Form::notify(Control& control, Property property) {
    Lock lock(mutex_);
    if (observer_) {
        observer_->controlChanged(control, property);
    }
}

}  // namespace mx::form
