#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Jobs.h"

namespace mx::form {

// A window described without a toolkit: named controls with the properties and events the
// program's logic works with. A Qt view mirrors it on screen and feeds the user's actions back.
//
// Threads: the window's thread takes the user's actions and shows the model; the handlers run as
// jobs of the form's job queue (the link thread), each after the ones before it, so that the
// window never waits for an exchange and no action is lost. A form without a job queue runs its
// handlers at once on the caller's thread. Every property is read and changed under the form's
// lock, from either thread.
enum class Kind {
    Label,
    TextBox,
    TextArea,  // multi-line text
    Button,
    CheckBox,
    ComboBox,  // drop-down list, not editable
    ListBox,
    Frame,
    Shape,  // opaque coloured rectangle
    ProgressBar,
    Picture,
    Tabs,
    TabPage,
    Menu,
    MenuItem,
    Timer,
    Line,
    Table,  // read-only rows of cells: the text holds the column titles and each item a row,
            // cells separated by tabs; a row whose number is not 0 is marked (1 strongly)
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

namespace colors {
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kError{250, 100, 100};
constexpr Rgb kOrange{255, 128, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 192, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kLiveText{0, 255, 0};  // a live value just read
constexpr Rgb kGrey{128, 128, 128};  // a value that is no longer current
}  // namespace colors

// Position and size in twips (15 per pixel), relative to the parent.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class Property {
    Text,
    Visible,
    Enabled,
    Checked,
    Items,
    Selected,
    BackColor,
    ForeColor,
    ToolTip,
    Value,
    Geometry,
    Running,
    ReadOnly,
    Image,
};

class Form;

// How a control's click (or choice) is handled.
enum class Handling {
    Operation,     // starts an operation: the window's other controls are disabled until it ends
    Live,          // stays enabled during an operation; its click runs after it
    Urgent,        // stays enabled; its click runs at the next exchange of what runs (Stop Motor)
    WindowThread,  // runs at once on the window's thread and touches nothing but the model
};

class Control {
  public:
    Control(Form& form, Kind kind, std::string name, int index, Rect rect, std::string text,
            std::string parent);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    int index() const { return index_; }  // -1 when the control is not part of an array
    const std::string& parent() const { return parent_; }
    Form& form() { return form_; }

    // Labels, buttons, check boxes, frames and menus have a caption; this is the same property.
    bool hasCaption() const;
    std::string text() const;
    // Text boxes run their change handling when the text changes, whoever changes it.
    void setText(const std::string& text);

    bool visible() const;
    void setVisible(bool visible);
    // As the program set it; an operation that runs disables it on screen all the same (see
    // Form::enabledNow).
    bool enabled() const;
    void setEnabled(bool enabled);
    bool readOnly() const;
    void setReadOnly(bool readOnly);

    Handling handling() const { return handling_; }
    // Set while the window is made, before it is shown.
    void setHandling(Handling handling) { handling_ = handling; }

    // Check boxes and menu check marks; changing the value runs the click handling.
    bool checked() const;
    void setChecked(bool checked);

    // Lists: items with a number each; selecting another item (or tab) runs the click handling.
    std::vector<std::string> items() const;
    int itemCount() const;
    int32_t itemData(int item) const;
    void clearItems();
    void addItem(const std::string& text, int32_t data = 0);
    void insertItem(int position, const std::string& text, int32_t data = 0);
    int selected() const;
    void setSelected(int item);
    // For tabs: the page that was selected before the last change.
    int previousSelected() const;
    std::string selectedText() const;

    Rgb backColor() const;
    void setBackColor(Rgb color);
    Rgb foreColor() const;
    void setForeColor(Rgb color);
    std::string toolTip() const;
    void setToolTip(const std::string& text);

    // Progress bars.
    double value() const;
    void setValue(double value);
    double minimum() const;
    double maximum() const;
    void setRange(double minimum, double maximum);

    Rect rect() const;
    void setRect(const Rect& rect);

    // How the control follows a window the user resizes: it grows with the window's width or
    // height, or it moves with its right or bottom edge.
    struct Anchors {
        bool growWidth = false;
        bool growHeight = false;
        bool moveRight = false;
        bool moveDown = false;
    };
    const Anchors& anchors() const { return anchors_; }
    void setAnchors(Anchors anchors) { anchors_ = anchors; }

    // Buttons and menu items: the keys that click them, as "F5" or "Ctrl+Q".
    const std::string& shortcut() const { return shortcut_; }
    void setShortcut(std::string keys) { shortcut_ = std::move(keys); }

    // Pictures: the name of an image file beside the program.
    std::string image() const;
    void setImage(const std::string& file);

    // Timers: period in milliseconds; running or stopped.
    int interval() const { return interval_; }
    void setInterval(int milliseconds) { interval_ = milliseconds; }
    bool running() const;
    void setRunning(bool running);

    // Gives this control the focus (lost-focus handling of the previous one, got-focus of this).
    void setFocus();

    // Event handlers; empty when the control has none.
    std::function<void()> onChange;
    std::function<void()> onClick;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    std::function<void(int key)> onKeyPress;
    std::function<void()> onTimer;

    // What the view calls, on the window's thread, for the user's actions: the model takes the
    // new state at once, the handling runs as a job, then the form is told the action is over.
    void userSetText(const std::string& text);
    void userClick();
    void userKeyPress(int key);
    void userSelect(int item);
    // The user moved the focus here (lost-focus handling of the previous control, got-focus of
    // this one).
    void userFocus();
    void timerTick();

    // What the status line names while the operation this control starts runs.
    std::string caption() const;

  private:
    void changed(Property property);
    // True when the item may be selected and differs from the selection; takes it.
    bool select(int item);

    Form& form_;
    Kind kind_;
    std::string name_;
    int index_;
    std::string parent_;
    Rect rect_;
    Anchors anchors_;
    std::string shortcut_;
    std::string text_;
    bool visible_ = true;
    bool enabled_ = true;
    bool readOnly_ = false;
    bool checked_ = false;
    std::vector<std::string> items_;
    std::vector<int32_t> itemData_;
    int selected_ = -1;
    int previous_ = -1;
    Rgb back_ = colors::kWhite;
    Rgb fore_ = colors::kBlack;
    std::string toolTip_;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 100;
    std::string image_;
    int interval_ = 0;
    bool running_ = false;
    Handling handling_ = Handling::Operation;
};

// Told of every change of the model, so that the screen follows it.
class FormObserver {
  public:
    virtual ~FormObserver() = default;
    virtual void controlChanged(Control& control, Property property) = 0;
    virtual void focusRequested(Control& control) = 0;
    virtual void busyChanged(bool busy) = 0;
    // An operation started or ended: the controls it disables are disabled or enabled again.
    virtual void operationChanged() = 0;
    // The window is to be hidden (a dialog that has done its job).
    virtual void hideRequested() = 0;
};

class Form {
  public:
    Form(std::string name, std::string caption, Rect size);

    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    const Rect& size() const { return size_; }

    Control& add(Kind kind, const std::string& name, Rect rect, const std::string& text = "",
                 int index = -1, const std::string& parent = "");

    // The control of that name (and index, for arrays); throws std::out_of_range when absent.
    Control& operator()(const std::string& name, int index = -1);
    Control* find(const std::string& name, int index = -1);
    // Every control in the order they were added.
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

    void setObserver(FormObserver* observer);
    FormObserver* observer();

    // Where the handlers run; without a queue they run at once on the caller's thread.
    void setJobs(JobQueue* jobs) { jobs_ = jobs; }
    JobQueue* jobs() const { return jobs_; }

    Control* focused();
    void focus(Control& control);

    bool busy() const;
    void setBusy(bool busy);
    void hide();

    // A handling of a click, a choice or a tick of the form runs (or waits for a box it shows).
    bool handlingRunning() const;
    // An operation runs (the user started it, or the program, see Operation): every control
    // whose handling is Operation is disabled on screen until it ends.
    bool operationRunning() const;
    void beginOperation(const std::string& what);
    void endOperation();
    // Whether the control takes the user's input now.
    bool enabledNow(const Control& control) const;
    // The status line that says what runs: `prefix`, a blank and what the operation is called
    // are written into it when an operation begins.
    void setOperationStatus(Control* line, std::string prefix);
    // Runs once no operation runs any more (the status line can say again what it says).
    std::function<void()> onOperationsEnded;

    // The form's lock, held for every property read or changed.
    std::recursive_mutex& mutex() const { return mutex_; }

    // The user may resize the window; it scrolls when it is smaller than its controls need.
    bool resizable() const { return resizable_; }
    void setResizable(bool resizable) { resizable_ = resizable; }

    // A window without title bar and borders, centred on the screen (a splash window).
    bool borderless() const { return borderless_; }
    void setBorderless(bool borderless) { borderless_ = borderless; }

    // Runs when the user closes the window himself (title-bar button, Escape); the window is
    // hidden afterwards.
    std::function<void()> onUserClose;
    // Asked first when the user closes the window himself; false keeps it open.
    std::function<bool()> canClose;
    // Runs on the window's thread the moment the user asks to close the window, before the
    // close is handled (after whatever runs): a read in progress can be stopped.
    std::function<void()> onCloseAsked;
    // Runs after each action of the user (and each timer tick) has been handled.
    std::function<void()> onUserActionDone;
    void userActionDone();
    // Runs when the window becomes the active window (true) or stops being it (false).
    std::function<void(bool active)> onActivationChange;

    // What the view calls, on the window's thread: the user closes the window, the window
    // becomes active or stops being it. Handled as jobs.
    void userClose();
    void userActivation(bool active);
    // The user moved the focus to `control`.
    void userFocus(Control& control);

    // Runs a handling of what the user did to `from` (none: to the window): at once without a job
    // queue or for a control handled on the window's thread, else as a job of `kind`. One that
    // starts an operation begins it now, on the window's thread, and ends it after.
    void dispatch(const Control* from, JobKind kind, std::function<void()> handling,
                  bool startsOperation = false);

    void notify(Control& control, Property property);

  private:
    std::string name_;
    std::string caption_;
    Rect size_;
    std::vector<std::unique_ptr<Control>> controls_;
    mutable std::recursive_mutex mutex_;
    FormObserver* observer_ = nullptr;
    JobQueue* jobs_ = nullptr;
    Control* focused_ = nullptr;
    bool busy_ = false;
    int operations_ = 0;
    int handlings_ = 0;
    Control* statusLine_ = nullptr;
    std::string statusPrefix_;
    bool borderless_ = false;
    bool resizable_ = false;
};

// What the handling that runs on the calling thread is about, for the titles of the boxes it
// shows: the caption of the control the user acted on or the name of the operation the program
// runs, the innermost, without a trailing ellipsis; empty when none is known.
std::string CurrentSubject();

// Names what the handlings on this thread are about for as long as it lives (see CurrentSubject);
// an empty text names nothing.
class Subject {
  public:
    explicit Subject(const std::string& what);
    ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
};

// An operation the program runs (a read after a write, say): for as long as it lives the controls
// an operation disables are disabled.
class Operation {
  public:
    Operation(Form& form, const std::string& what) : form_(form), subject_(what) {
        form_.beginOperation(what);
    }
    ~Operation() { form_.endOperation(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    Form& form_;
    Subject subject_;
};

// Shows the busy pointer for as long as it lives and puts the previous pointer back.
class BusyPointer {
  public:
    explicit BusyPointer(Form& form) : form_(form), previous_(form.busy()) { form_.setBusy(true); }
    ~BusyPointer() { form_.setBusy(previous_); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

  private:
    Form& form_;
    bool previous_;
};

}  // namespace mx::form
