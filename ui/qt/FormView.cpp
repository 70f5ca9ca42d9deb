#include "ui/qt/FormView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/AcceleratedClock.h"

namespace mx::ui {

using form::Control;
using form::Kind;
using form::Property;

namespace {

// Progress bars work on whole numbers; the model's range is mapped onto this many steps.
constexpr int kProgressSteps = 10000;
constexpr int kClientMargin = 8;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QColor ToQColor(form::Rgb color) {
    return QColor(color.red, color.green, color.blue);
}

// Multi-line texts of the model end their lines with CR LF; the widget works with LF alone.
QString ToWidgetText(const std::string& text) {
    return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string FromWidgetText(const QString& text) {
    QString copy = text;
    return copy.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

// A timer's interval on the real clock: tests of the whole program run its timers faster, as
// they run its clock.
int TimerIntervalMs(int interval) {
    static const int speed = ClockSpeedFromEnvironment(kProgramClockSpeed).value_or(1);
    return std::max(1, interval / speed);
}

bool IsContainer(Kind kind) {
    return kind == Kind::Frame || kind == Kind::TabPage || kind == Kind::Tabs || kind == Kind::Menu;
}

// Controls the user acts on: an operation that runs may disable them.
bool TakesInput(const Control& control) {
    switch (control.kind()) {
        case Kind::Button:
        case Kind::CheckBox:
        case Kind::ComboBox:
        case Kind::ListBox:
        case Kind::Tabs:
        case Kind::MenuItem:
            return true;
        case Kind::TextBox:
        case Kind::TextArea:
            return !control.readOnly();
        case Kind::Label:
        case Kind::Picture:
            return static_cast<bool>(control.onClick);
        default:
            return false;
    }
}

// The key code the model's key handling expects: 13 for Enter, 27 for Escape, else the
// character typed; 0 for keys that type nothing.
int KeyCode(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        default:
            return event.text().isEmpty() ? 0 : event.text().at(0).unicode();
    }
}

}  // namespace

int Pixels(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

// Changes made on another thread (the link thread's jobs) are shown once the window's thread
// comes to them, in the order they were made; the view then reads the model as it is.
class FormView::Observer : public form::FormObserver {
  public:
    explicit Observer(FormView& view) : view_(view) {}
    void controlChanged(Control& control, Property property) override {
        onWindowThread([this, c = &control, property] { view_.apply(*c, property); });
    }
    void focusRequested(Control& control) override {
        onWindowThread([this, c = &control] { view_.focusRequested(*c); });
    }
    void busyChanged(bool busy) override {
        onWindowThread([this, busy] { view_.busyChanged(busy); });
    }
    void operationChanged() override {
        onWindowThread([this] { view_.operationChanged(); });
    }
    // done() ends a modal run and tells whoever waits for the window that it is gone.
    void hideRequested() override {
        onWindowThread([this] { view_.done(QDialog::Accepted); });
    }

  private:
    template <class Work>
    void onWindowThread(Work work) {
        if (QThread::currentThread() == view_.thread()) {
            work();
        } else {
            QMetaObject::invokeMethod(&view_, std::move(work), Qt::QueuedConnection);
        }
    }

    FormView& view_;
};

FormView::FormView(form::Form& form, QString imageFolder, QWidget* parent)
    : QDialog(parent),
      form_(form),
      imageFolder_(std::move(imageFolder)),
      observer_(std::make_unique<Observer>(*this)) {
    setObjectName(Q(form.name()));
    setWindowTitle(Q(form.caption()));
    if (form.borderless()) {
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    } else if (form.resizable()) {
        setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) &
                       ~Qt::WindowContextHelpButtonHint);
    } else {
        setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                       ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint));
    }
    // The twips layout was drawn for a small dialog font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    build();
    form_.setObserver(observer_.get());
    if (form_.busy()) {
        busyChanged(true);
    }
}

FormView::~FormView() {
    if (form_.observer() == observer_.get()) {
        form_.setObserver(nullptr);
    }
    if (busyShown_) {
        QApplication::restoreOverrideCursor();
    }
}

void FormView::build() {
    for (const auto& control : form_.controls()) {
        createObject(*control);
    }
    for (const auto& control : form_.controls()) {
        applyAll(*control);
    }
    // Shapes are drawn behind the controls they frame.
    for (const auto& [control, object] : objects_) {
        if (control->kind() == Kind::Shape) {
            static_cast<QWidget*>(object)->lower();
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (menuBar_) {
        layout->setMenuBar(menuBar_);
    }
    sizeClientArea();
    if (form_.resizable()) {
        placeInScrollArea(*layout);
    } else {
        layout->setSizeConstraint(QLayout::SetFixedSize);
        client_->setFixedSize(designSize_);
        layout->addWidget(client_);
    }
    if (form_.borderless()) {
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
}

// The client area has the form's size, enlarged when a control reaches beyond it.
void FormView::sizeClientArea() {
    int width = Pixels(form_.size().width);
    int height = Pixels(form_.size().height);
    for (QObject* child : client_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            width = std::max(width, widget->geometry().right() + kClientMargin);
            height = std::max(height, widget->geometry().bottom() + kClientMargin);
        }
    }
    designSize_ = QSize(width, height);
}

// A resizable window scrolls its client area when it is smaller than the layout, and its anchored
// controls follow it when it is larger. It opens at the layout's size, within the screen.
void FormView::placeInScrollArea(QVBoxLayout& layout) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    client_->setMinimumSize(designSize_);
    scroll->setWidget(client_);
    layout.addWidget(scroll);
    client_->installEventFilter(this);
    QSize size = designSize_ + QSize(0, menuBar_ ? menuBar_->sizeHint().height() : 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    resize(size);
}

QSize FormView::contentSize() const {
    return designSize_ + QSize(0, menuBar_ ? menuBar_->sizeHint().height() : 0);
}

void FormView::followResize() {
    for (const auto& control : form_.controls()) {
        const form::Control::Anchors& a = control->anchors();
        if (a.growWidth || a.growHeight || a.moveRight || a.moveDown) {
            if (auto* widget = qobject_cast<QWidget*>(objectFor(*control))) {
                applyGeometry(*control, widget);
            }
        }
    }
}

QMenuBar* FormView::menuBar() {
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
    }
    return menuBar_;
}

QWidget* FormView::containerFor(const std::string& parentName) const {
    if (parentName.empty()) {
        return client_;
    }
    for (const auto& control : form_.controls()) {
        if (control->name() == parentName && IsContainer(control->kind())) {
            auto found = objects_.find(control.get());
            if (found != objects_.end()) {
                return qobject_cast<QWidget*>(found->second);
            }
        }
    }
    return client_;
}

void FormView::createObject(Control& control) {
    QWidget* parent = containerFor(control.parent());
    QObject* object = nullptr;
    switch (control.kind()) {
        case Kind::Label: {
            auto* label = new QLabel(parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            object = label;
            break;
        }
        case Kind::TextBox:
            object = new QLineEdit(parent);
            break;
        case Kind::TextArea:
            object = new QPlainTextEdit(parent);
            break;
        case Kind::Button: {
            auto* button = new QPushButton(parent);
            // Enter in a text field belongs to that field, not to a button of the window.
            button->setAutoDefault(false);
            object = button;
            break;
        }
        case Kind::CheckBox:
            object = new QCheckBox(parent);
            break;
        case Kind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            object = combo;
            break;
        }
        case Kind::ListBox:
            object = new QListWidget(parent);
            break;
        case Kind::Frame:
            object = new QGroupBox(parent);
            break;
        case Kind::Shape: {
            auto* shape = new QFrame(parent);
            shape->setAutoFillBackground(true);
            object = shape;
            break;
        }
        case Kind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, kProgressSteps);
            const bool vertical = control.rect().height > control.rect().width;
            bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
            object = bar;
            break;
        }
        case Kind::Picture: {
            auto* picture = new QLabel(parent);
            picture->setScaledContents(true);
            picture->setFocusPolicy(Qt::StrongFocus);
            object = picture;
            break;
        }
        case Kind::Tabs:
            object = new QTabWidget(parent);
            break;
        case Kind::TabPage: {
            auto* page = new QWidget;
            if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
                // Adding the first page makes it current; that is not the user's choice.
                QSignalBlocker blocker(tabs);
                tabs->addTab(page, QString());
            }
            object = page;
            break;
        }
        case Kind::Menu: {
            auto* menu = new QMenu(this);
            if (auto* parentMenu = qobject_cast<QMenu*>(parent)) {
                parentMenu->addMenu(menu);
            } else {
                menuBar()->addMenu(menu);
            }
            object = menu;
            break;
        }
        case Kind::MenuItem: {
            auto* action = new QAction(this);
            if (auto* menu = qobject_cast<QMenu*>(parent)) {
                menu->addAction(action);
            } else {
                menuBar()->addAction(action);
            }
            object = action;
            break;
        }
        case Kind::Timer:
            object = new QTimer(this);
            break;
        case Kind::Table: {
            auto* table = new QTableWidget(parent);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // A click or the arrow keys pick one row, the table's selection.
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->verticalHeader()->setVisible(false);
            table->horizontalHeader()->setStretchLastSection(true);
            object = table;
            break;
        }
        case Kind::Line: {
            auto* line = new QFrame(parent);
            const bool vertical = control.rect().height > control.rect().width;
            line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            object = line;
            break;
        }
    }
    object->setObjectName(Q(control.name()));
    if (control.index() >= 0) {
        object->setProperty("index", control.index());
    }
    if (!control.shortcut().empty()) {
        const QKeySequence keys(Q(control.shortcut()));
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setShortcut(keys);
        } else if (auto* button = qobject_cast<QPushButton*>(object)) {
            // A window shortcut, since a button's own one goes with each new caption.
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setObjectName(Q(control.name()) + QStringLiteral("Shortcut"));
            connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        }
    }
    if (auto* area = qobject_cast<QPlainTextEdit*>(object)) {
        area->setTabChangesFocus(true);  // Tab moves on, as in every other field
    }
    objects_[&control] = object;
    controls_[object] = &control;
    connectUserActions(control, object);
}

void FormView::connectUserActions(Control& control, QObject* object) {
    Control* c = &control;
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        connect(edit, &QLineEdit::textEdited, this,
                [c](const QString& text) { c->userSetText(text.toStdString()); });
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(object)) {
        connect(area, &QPlainTextEdit::textChanged, this,
                [c, area] { c->userSetText(FromWidgetText(area->toPlainText())); });
    } else if (auto* check = qobject_cast<QCheckBox*>(object)) {
        connect(check, &QCheckBox::clicked, this, [c, check] {
            c->userClick();
            QSignalBlocker blocker(check);
            check->setChecked(c->checked());
        });
    } else if (auto* button = qobject_cast<QPushButton*>(object)) {
        connect(button, &QPushButton::clicked, this, [c] { c->userClick(); });
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        connect(combo, &QComboBox::activated, this, [c, combo](int index) {
            c->userSelect(index);
            QSignalBlocker blocker(combo);
            combo->setCurrentIndex(c->selected());
        });
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
        connect(list, &QListWidget::itemClicked, this,
                [this, c, list](QListWidgetItem* item) { pickListItem(*c, list->row(item)); });
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        connect(table, &QTableWidget::currentCellChanged, this, [this, c](int row) {
            c->userSelect(row);
            apply(*c, Property::Selected);
        });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        connect(tabs, &QTabWidget::currentChanged, this, [c, tabs](int index) {
            c->userSelect(index);
            QSignalBlocker blocker(tabs);
            tabs->setCurrentIndex(c->selected());
        });
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        connect(action, &QAction::triggered, this, [c, action] {
            c->userClick();
            QSignalBlocker blocker(action);
            action->setChecked(c->checked());
        });
    } else if (auto* timer = qobject_cast<QTimer*>(object)) {
        connect(timer, &QTimer::timeout, this, [c] { c->timerTick(); });
    }
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->installEventFilter(this);
    }
}

// A click on a line picks it; clicking the line already selected picks it again.
void FormView::pickListItem(Control& control, int row) {
    if (row < 0) {
        return;
    }
    if (row == control.selected()) {
        control.userClick();
    } else {
        control.userSelect(row);
    }
}

bool FormView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        followResize();
        return QDialog::eventFilter(watched, event);
    }
    auto found = controls_.find(watched);
    if (found == controls_.end()) {
        return QDialog::eventFilter(watched, event);
    }
    Control& control = *found->second;
    switch (event->type()) {
        case QEvent::FocusIn:
            control.userFocus();
            break;
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (control.kind() == Kind::ListBox && KeyCode(key) == 13) {
                pickListItem(control, static_cast<QListWidget*>(watched)->currentRow());
                return true;
            }
            if (control.onKeyPress && KeyCode(key) != 0) {
                control.userKeyPress(KeyCode(key));
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (control.kind() == Kind::Label || control.kind() == Kind::Picture) {
                control.userClick();
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void FormView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !escapeCloses_) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Control* focused = form_.focused()) {
        focusRequested(*focused);
    }
}

void FormView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        form_.userActivation(isActiveWindow());
    }
}

// The window closes once the model, asked (after whatever runs), has hidden it.
void FormView::reject() {
    form_.userClose();
}

QObject* FormView::objectFor(const Control& control) const {
    auto found = objects_.find(&control);
    return found == objects_.end() ? nullptr : found->second;
}

QWidget* FormView::widget(const std::string& name, int index) const {
    const Control* control = form_.find(name, index);
    return control ? qobject_cast<QWidget*>(objectFor(*control)) : nullptr;
}

QAction* FormView::action(const std::string& name, int index) const {
    const Control* control = form_.find(name, index);
    return control ? qobject_cast<QAction*>(objectFor(*control)) : nullptr;
}

QTimer* FormView::timer(const std::string& name, int index) const {
    const Control* control = form_.find(name, index);
    return control ? qobject_cast<QTimer*>(objectFor(*control)) : nullptr;
}

void FormView::applyAll(Control& control) {
    for (Property property :
         {Property::Geometry, Property::Text, Property::Items, Property::Selected,
          Property::Checked, Property::Enabled, Property::ReadOnly, Property::BackColor,
          Property::ForeColor, Property::ToolTip, Property::Value, Property::Image,
          Property::Running, Property::Visible}) {
        apply(control, property);
    }
}

void FormView::apply(Control& control, Property property) {
    QObject* object = objectFor(control);
    if (!object) {
        return;
    }
    QSignalBlocker blocker(object);
    auto* widget = qobject_cast<QWidget*>(object);
    auto* action = qobject_cast<QAction*>(object);
    switch (property) {
        case Property::Text:
            applyText(control, object);
            break;
        case Property::Visible:
            applyVisible(control, object);
            break;
        case Property::Enabled:
            applyEnabled(control, object);
            break;
        case Property::Checked:
            if (auto* check = qobject_cast<QCheckBox*>(object)) {
                check->setChecked(control.checked());
            } else if (action) {
                action->setCheckable(action->isCheckable() || control.checked());
                action->setChecked(control.checked());
            }
            break;
        case Property::Items:
            applyItems(control, object);
            break;
        case Property::Selected:
            applySelected(control, object);
            break;
        case Property::BackColor:
        case Property::ForeColor:
            if (widget) {
                applyColors(control, widget);
            }
            break;
        case Property::ToolTip:
            if (widget) {
                widget->setToolTip(Q(control.toolTip()));
            } else if (action) {
                action->setToolTip(Q(control.toolTip()));
            }
            break;
        case Property::Value:
            applyValue(control, object);
            break;
        case Property::Geometry:
            if (widget && control.kind() != Kind::TabPage) {
                applyGeometry(control, widget);
            }
            break;
        case Property::Running:
            if (auto* timer = qobject_cast<QTimer*>(object)) {
                if (control.running()) {
                    timer->start(TimerIntervalMs(control.interval()));
                } else {
                    timer->stop();
                }
            }
            break;
        case Property::ReadOnly:
            if (auto* edit = qobject_cast<QLineEdit*>(object)) {
                edit->setReadOnly(control.readOnly());
            } else if (auto* area = qobject_cast<QPlainTextEdit*>(object)) {
                area->setReadOnly(control.readOnly());
            }
            break;
        case Property::Image:
            applyImage(control, object);
            break;
    }
}

void FormView::applyText(Control& control, QObject* object) {
    const QString text = Q(control.text());
    switch (control.kind()) {
        case Kind::Label:
        case Kind::Button:
        case Kind::CheckBox:
            object->setProperty("text", text);
            break;
        case Kind::TextBox: {
            auto* edit = static_cast<QLineEdit*>(object);
            if (edit->text() != text) {
                edit->setText(text);
            }
            break;
        }
        case Kind::TextArea: {
            auto* area = static_cast<QPlainTextEdit*>(object);
            if (area->toPlainText() != ToWidgetText(control.text())) {
                area->setPlainText(ToWidgetText(control.text()));
            }
            break;
        }
        case Kind::Frame:
            static_cast<QGroupBox*>(object)->setTitle(text);
            break;
        case Kind::Menu:
        case Kind::MenuItem:
            // Each caption of a menu gets its own underlined letter (Alt and the letter).
            assignMnemonics(control.parent());
            break;
        case Kind::Table: {
            auto* table = static_cast<QTableWidget*>(object);
            const QStringList titles = text.split('\t');
            table->setColumnCount(static_cast<int>(titles.size()));
            table->setHorizontalHeaderLabels(titles);
            applyRows(control, *table);
            break;
        }
        case Kind::TabPage: {
            // A page's text is its tab's title.
            auto* page = static_cast<QWidget*>(object);
            if (auto* tabs = qobject_cast<QTabWidget*>(containerFor(control.parent()))) {
                tabs->setTabText(tabs->indexOf(page), text);
            }
            break;
        }
        default:
            break;
    }
}

// The captions of the menus (or items) under `parent`, each with the first of its letters that no
// caption before it has taken marked as its mnemonic; the model's texts stay as they are.
void FormView::assignMnemonics(const std::string& parent) {
    QString taken;
    for (const auto& control : form_.controls()) {
        const Kind kind = control->kind();
        if ((kind != Kind::Menu && kind != Kind::MenuItem) || control->parent() != parent) {
            continue;
        }
        QString text = Q(control->text()).replace(QLatin1Char('&'), QStringLiteral("&&"));
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar letter = text[k].toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter)) {
                taken += letter;
                text.insert(k, QLatin1Char('&'));
                break;
            }
        }
        if (auto* menu = qobject_cast<QMenu*>(objectFor(*control))) {
            menu->setTitle(text);
        } else if (auto* action = qobject_cast<QAction*>(objectFor(*control))) {
            action->setText(text);
        }
    }
}

void FormView::applyVisible(Control& control, QObject* object) {
    if (control.kind() == Kind::TabPage) {
        auto* tabs = qobject_cast<QTabWidget*>(containerFor(control.parent()));
        if (tabs) {
            QSignalBlocker blocker(tabs);
            tabs->setTabVisible(tabs->indexOf(static_cast<QWidget*>(object)), control.visible());
        }
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->menuAction()->setVisible(control.visible());
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setVisible(control.visible());
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setVisible(control.visible());
    }
}

void FormView::applyItems(Control& control, QObject* object) {
    QStringList items;
    for (const std::string& item : control.items()) {
        items << Q(item);
    }
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        combo->clear();
        combo->addItems(items);
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
        list->clear();
        list->addItems(items);
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        applyRows(control, *table);
    } else {
        return;
    }
    applySelected(control, object);
}

// The rows of a table, a marked row in the error colour (1) or in a paler one (any other mark).
void FormView::applyRows(Control& control, QTableWidget& table) {
    const auto& rows = control.items();
    table.setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const QStringList cells = Q(rows[row]).split('\t');
        const int mark = control.itemData(row);
        for (int column = 0; column < table.columnCount(); ++column) {
            auto* cell = new QTableWidgetItem(column < cells.size() ? cells[column] : QString());
            if (mark != 0) {
                const form::Rgb error = form::colors::kError;
                cell->setBackground(mark == 1 ? ToQColor(error) : QColor(255, 225, 200));
                QFont bold = cell->font();
                bold.setBold(mark == 1);
                cell->setFont(bold);
            }
            table.setItem(row, column, cell);
        }
    }
    table.resizeColumnsToContents();
}

void FormView::applySelected(Control& control, QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        combo->setCurrentIndex(control.selected());
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
        if (control.selected() < 0) {
            list->clearSelection();
            list->setCurrentRow(-1);
        } else {
            list->setCurrentRow(control.selected());
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        if (control.selected() >= 0) {
            tabs->setCurrentIndex(control.selected());
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        if (control.selected() < 0) {
            table->clearSelection();
            table->setCurrentCell(-1, -1);
        } else {
            table->selectRow(control.selected());
        }
    }
}

// Text fields, lists and shapes fill their background with the model's colour; labels are
// transparent unless they were given a colour of their own.
void FormView::applyColors(Control& control, QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor back = ToQColor(control.backColor());
    const QColor fore = ToQColor(control.foreColor());
    // The colours of an enabled control: a disabled one keeps the style's, which show it greyed.
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    };
    set(QPalette::WindowText, fore);
    set(QPalette::Text, fore);
    set(QPalette::ButtonText, fore);
    switch (control.kind()) {
        case Kind::TextBox:
        case Kind::TextArea:
        case Kind::ListBox:
            set(QPalette::Base, back);
            break;
        case Kind::Shape:
            palette.setColor(QPalette::Window, back);
            break;
        case Kind::Label: {
            const bool coloured = !(control.backColor() == form::colors::kWhite);
            widget->setAutoFillBackground(coloured);
            if (coloured) {
                palette.setColor(QPalette::Window, back);
            }
            break;
        }
        default:
            break;
    }
    widget->setPalette(palette);
}

void FormView::applyValue(Control& control, QObject* object) {
    auto* bar = qobject_cast<QProgressBar*>(object);
    if (!bar) {
        return;
    }
    const double span = control.maximum() - control.minimum();
    double share = span > 0 ? (control.value() - control.minimum()) / span : 0;
    share = std::clamp(share, 0.0, 1.0);
    bar->setValue(static_cast<int>(std::lround(share * kProgressSteps)));
}

// A control anchored to the edges of its container follows it: the window's inside, or a frame
// or a tab control that has grown with the window.
QSize FormView::grownContainer(const Control& control) const {
    if (control.parent().empty()) {
        return (client_->size() - designSize_).expandedTo(QSize(0, 0));
    }
    const Control* container = form_.find(control.parent());
    if (!container) {
        return {};
    }
    // A page grows with its tab control.
    if (container->kind() == Kind::TabPage) {
        container = form_.find(container->parent());
        if (!container) {
            return {};
        }
    }
    const auto* widget = qobject_cast<const QWidget*>(objectFor(*container));
    if (!widget || container->kind() == Kind::Menu) {
        return {};
    }
    const QSize drawn(Pixels(container->rect().width), Pixels(container->rect().height));
    return (widget->size() - drawn).expandedTo(QSize(0, 0));
}

void FormView::applyGeometry(Control& control, QWidget* widget) {
    const form::Rect& rect = control.rect();
    const int height = rect.height > 0 ? Pixels(rect.height) : widget->sizeHint().height();
    QRect geometry(Pixels(rect.left), Pixels(rect.top), Pixels(rect.width), height);
    const form::Control::Anchors& a = control.anchors();
    // (Not before the layout's own size is known: the controls are placed before it is.)
    if (form_.resizable() && designSize_.isValid() &&
        (a.growWidth || a.growHeight || a.moveRight || a.moveDown)) {
        const QSize grown = grownContainer(control);
        geometry.adjust(a.moveRight ? grown.width() : 0, a.moveDown ? grown.height() : 0,
                        a.moveRight || a.growWidth ? grown.width() : 0,
                        a.moveDown || a.growHeight ? grown.height() : 0);
    }
    widget->setGeometry(geometry);
}

void FormView::applyImage(Control& control, QObject* object) {
    auto* picture = qobject_cast<QLabel*>(object);
    if (!picture || control.kind() != Kind::Picture) {
        return;
    }
    if (control.image().empty()) {
        picture->clear();
        return;
    }
    picture->setPixmap(QPixmap(QDir(imageFolder_).filePath(Q(control.image()))));
}

void FormView::focusRequested(Control& control) {
    if (auto* widget = qobject_cast<QWidget*>(objectFor(control))) {
        if (!widget->hasFocus()) {
            widget->setFocus(Qt::OtherFocusReason);
        }
    }
}

void FormView::busyChanged(bool busy) {
    if (busy && !busyShown_) {
        // The pointer that says the window works and still takes input.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busyShown_ = true;
    } else if (!busy && busyShown_) {
        QApplication::restoreOverrideCursor();
        busyShown_ = false;
    }
}

// An operation disables, on screen, every control that takes input and must not act while it
// runs (see Form::enabledNow): of the tabs only the bar, since the pages hold live controls; not
// the fields that are only read, nor labels and frames, which take no input.
void FormView::applyEnabled(Control& control, QObject* object) {
    const bool enabled = TakesInput(control) ? form_.enabledNow(control) : control.enabled();
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        tabs->tabBar()->setEnabled(enabled);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(object);
               widget && control.kind() != Kind::TabPage && !IsContainer(control.kind())) {
        widget->setEnabled(enabled);
    }
}

void FormView::operationChanged() {
    const bool running = form_.operationRunning();
    if (running == operationShown_) {
        return;
    }
    operationShown_ = running;
    if (running) {
        // The keyboard leaves the window's controls for the time of the operation, so that
        // disabling them does not move it from one to the next (each move would be a focus
        // change of the user's).
        keyboard_ = QApplication::focusWidget();
        if (keyboard_ && keyboard_->window() == this) {
            keyboard_->clearFocus();
        }
    }
    for (const auto& control : form_.controls()) {
        if (QObject* object = objectFor(*control)) {
            applyEnabled(*control, object);
        }
    }
    if (!running && keyboard_ && keyboard_->isEnabled() && keyboard_->window() == this) {
        keyboard_->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace mx::ui
