#include "ui/qt/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "platform/Timestamp.h"
#include "screen/Controls.h"
#include "store/FileFolders.h"
#include "trend/CsvLog.h"
#include "ui/qt/WindowPlacement.h"

namespace mx::ui {

using trend::Series;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The sample's moment on the time axis, which shows it in this computer's local time.
qreal TimeOf(const trend::Sample& sample) {
    return static_cast<qreal>(EpochMilliseconds(sample.time));
}

// The top of a value axis: the largest value seen with some room, in whole steps.
double AxisTop(double largest, double step, double least) {
    return std::max(least, std::ceil(largest * 1.1 / step) * step);
}

constexpr const char* kSpanKeys[] = {"Last minute", "Last 10 minutes", "Last hour", "Whole log"};
constexpr int kDefaultSpan = 1;
constexpr int kWholeLog = 3;
constexpr int kDrawMs = 250;
constexpr QSize kOpeningSize(900, 540);

}  // namespace

TrendWindow::TrendWindow(Screen& screen, TrendRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), screen_(screen), recorder_(&recorder) {
    setObjectName(QStringLiteral("TrendWindow"));
    build();
    resize(kOpeningSize);
    flush_ = new QTimer(this);
    flush_->setSingleShot(true);
    flush_->setInterval(kDrawMs);
    connect(flush_, &QTimer::timeout, this, [this] { flush(); });
    recorder_->onChange = [this] { recorderChanged(); };
    screen_(control::MnuTrend).onClick = [this] { open(); };
    screen_(control::mnuOpenDataLog).onClick = [this] { openDataLog(); };
    screen_.onLanguageChange = [this] { languageChanged(); };
}

TrendWindow::TrendWindow(Screen& screen, QWidget* parent, SavedLog log, const Texts& texts,
                         const std::vector<trend::Sample>& samples)
    : QWidget(parent, Qt::Window), screen_(screen), recorder_(nullptr), savedLog_(std::move(log)) {
    setObjectName(QStringLiteral("TrendLogWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    resize(kOpeningSize);
    log_->hide();
    span_->addItem(QString());
    span_->setCurrentIndex(kWholeLog);
    applyTexts(texts);
    load(samples);
}

TrendWindow::~TrendWindow() {
    if (!recorder_) {
        return;
    }
    recorder_->onChange = nullptr;
    screen_.onLanguageChange = nullptr;
    for (const char* name : {control::MnuTrend, control::mnuOpenDataLog}) {
        if (form::Control* item = screen_.form.find(name)) {
            item->onClick = nullptr;
        }
    }
}

void TrendWindow::build() {
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(7);
    percentAxis_ = new QValueAxis;
    percentAxis_->setRange(0, 100);
    currentAxis_ = new QValueAxis;
    voltageAxis_ = new QValueAxis;
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(percentAxis_, Qt::AlignLeft);
    chart_->addAxis(currentAxis_, Qt::AlignRight);
    chart_->addAxis(voltageAxis_, Qt::AlignRight);
    fitValueAxes();

    auto* boxes = new QHBoxLayout;
    for (size_t k = 0; k < series_.size(); ++k) {
        auto* line = new QLineSeries;
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        const auto series = static_cast<Series>(k);
        if (series == Series::Position || series == Series::OverrideSetPoint) {
            line->attachAxis(percentAxis_);
        } else if (series == Series::SupplyVoltage) {
            line->attachAxis(voltageAxis_);
        } else {
            line->attachAxis(currentAxis_);
        }
        series_[k] = line;
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("TrendSeries%1").arg(k));
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, line, &QLineSeries::setVisible);
        boxes->addWidget(box);
        seriesBoxes_[k] = box;
    }
    boxes->addStretch();

    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("TrendChart"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::RectangleRubberBand);
    // A range the window did not set is the user's zoom: the chart stops following.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!settingRange_) {
            setPaused(true);
        }
    });

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("TrendSpan"));
    for (size_t k = 0; k < kSpanMinutes.size(); ++k) {
        span_->addItem(QString());
    }
    span_->setCurrentIndex(kDefaultSpan);
    connect(span_, &QComboBox::activated, this, [this] { setPaused(false); });
    pause_ = new QPushButton(this);
    pause_->setObjectName(QStringLiteral("TrendPause"));
    pause_->setCheckable(true);
    connect(pause_, &QPushButton::clicked, this, [this](bool checked) { setPaused(checked); });
    resetZoom_ = new QPushButton(this);
    resetZoom_->setObjectName(QStringLiteral("TrendResetZoom"));
    connect(resetZoom_, &QPushButton::clicked, this, [this] {
        settingRange_ = true;
        chart_->zoomReset();
        settingRange_ = false;
        setPaused(false);
    });
    log_ = new QPushButton(this);
    log_->setObjectName(QStringLiteral("TrendLog"));
    connect(log_, &QPushButton::clicked, this, [this] { logClicked(); });
    // A line that can be selected, drawn as a label: unlike a selectable label, it keeps its size
    // when its text changes, so that the row count of every tick does not lay the window out
    // again.
    logState_ = new QLineEdit(this);
    logState_->setObjectName(QStringLiteral("TrendLogState"));
    logState_->setReadOnly(true);
    logState_->setFrame(false);
    logState_->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = logState_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    logState_->setPalette(palette);

    auto* controls = new QHBoxLayout;
    controls->addWidget(span_);
    controls->addWidget(pause_);
    controls->addWidget(resetZoom_);
    controls->addStretch();
    controls->addWidget(log_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(boxes);
    layout->addWidget(view_, 1);
    layout->addWidget(logState_);
}

// Runs where the recorder lives (the link thread, where the menu's handler runs): the texts and
// the samples are taken there and shown on the window's thread.
void TrendWindow::open() {
    Texts texts = translated();
    std::vector<trend::Sample> samples;
    const trend::SampleRing& ring = recorder_->samples();
    samples.reserve(ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        samples.push_back(ring.at(i));
    }
    sent_ = ring.pushed();
    onWindowThread(
        [this, texts = std::move(texts), samples = std::move(samples), log = logState()] {
            applyTexts(texts);
            load(samples);
            showLogState(log);
            placeOnScreen();
            show();
            keepOnScreen();
            raise();
            activateWindow();
        });
}

void TrendWindow::openDataLog() {
    FileFolders& folders = screen_.folders;
    const std::string path = screen_.services.dialogs.chooseOpenFile(
        screen_.T("Open data log"), trend::kCsvFilter, folders.startFolder(FileChoice::DataLog));
    if (path.empty()) {
        return;
    }
    folders.remember(FileChoice::DataLog, path);
    std::string problem;
    std::optional<trend::CsvLog::Contents> contents = trend::CsvLog::Read(path, problem);
    if (!contents) {
        screen_.services.dialogs.showMessage(
            screen_.T("The data log cannot be read:") + " " + problem, screen_.T("Data log"),
            BoxButtons::Ok, BoxIcon::Error);
        return;
    }
    SavedLog log{Q(path), static_cast<int>(contents->samples.size()), contents->linesLeftOut};
    onWindowThread(
        [this, log = std::move(log), texts = translated(), samples = std::move(contents->samples)] {
            auto* window = new TrendWindow(screen_, parentWidget(), log, texts, samples);
            logWindows_.push_back(window);
            window->placeOnScreen();
            window->show();
            window->keepOnScreen();
            window->raise();
            window->activateWindow();
        });
}

void TrendWindow::languageChanged() {
    onWindowThread([this, texts = translated(), log = logState()] {
        applyTexts(texts);
        showLogState(log);
        for (TrendWindow* window : logWindows()) {
            window->applyTexts(texts);
        }
    });
}

std::vector<TrendWindow*> TrendWindow::logWindows() const {
    std::vector<TrendWindow*> open;
    for (const QPointer<TrendWindow>& window : logWindows_) {
        if (window) {
            open.push_back(window);
        }
    }
    return open;
}

void TrendWindow::placeOnScreen() {
    if (placed_) {
        return;
    }
    placed_ = true;
    PlaceOnScreen(*this, parentWidget());
}

// The frame is known once the window is shown, or a moment later when a window manager frames it.
void TrendWindow::keepOnScreen() {
    KeepOnScreen(*this);
    QTimer::singleShot(0, this, [this] { KeepOnScreen(*this); });
}

template <class Work>
void TrendWindow::onWindowThread(Work work) {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }
}

TrendWindow::Texts TrendWindow::translated() {
    Texts texts;
    texts.title = Q(BoxTitle(screen_.T("Trend chart")));
    texts.logTitle = Q(BoxTitle(screen_.T("Data log")));
    for (size_t k = 0; k < trend::kSeries.size(); ++k) {
        texts.series[k] = Q(screen_.T(trend::kSeries[k].caption));
    }
    texts.time = Q(screen_.T("Time"));
    texts.opening = Q(screen_.T("Opening (%)"));
    texts.current = Q(screen_.T("Current (mA)"));
    texts.voltage = Q(screen_.T("Voltage (V)"));
    for (size_t k = 0; k < texts.spans.size(); ++k) {
        texts.spans[k] = Q(screen_.T(kSpanKeys[k]));
    }
    texts.pause = Q(screen_.T("Pause"));
    texts.resetZoom = Q(screen_.T("Reset zoom"));
    texts.startLog = Q(screen_.T("Log to a CSV file..."));
    texts.stopLog = Q(screen_.T("Stop the data log"));
    texts.loggingTo = Q(screen_.T("Logging to") + " %1 (%2 " + screen_.T("rows") + ")");
    texts.noLog = Q(screen_.T("No data log"));
    texts.rowsOf = Q("%1 " + screen_.T("rows of") + " %2");
    texts.linesLeftOut = Q(screen_.T("lines that are no rows left out:") + " %1");
    return texts;
}

void TrendWindow::applyTexts(const Texts& texts) {
    texts_ = texts;
    setWindowTitle(savedLog_ ? texts.logTitle + ": " + savedLog_->path : texts.title);
    for (size_t k = 0; k < series_.size(); ++k) {
        series_[k]->setName(texts.series[k]);
        seriesBoxes_[k]->setText(texts.series[k]);
    }
    timeAxis_->setTitleText(texts.time);
    percentAxis_->setTitleText(texts.opening);
    currentAxis_->setTitleText(texts.current);
    voltageAxis_->setTitleText(texts.voltage);
    for (int k = 0; k < span_->count(); ++k) {
        span_->setItemText(k, texts.spans[static_cast<size_t>(k)]);
    }
    pause_->setText(texts.pause);
    resetZoom_->setText(texts.resetZoom);
    if (savedLog_) {
        showSavedLog();
    }
}

TrendWindow::LogState TrendWindow::logState() const {
    const trend::CsvLog& log = recorder_->log();
    return {log.active(), Q(log.path()), log.rows(),
            log.path().empty() ? QString() : Q(recorder_->WrittenText())};
}

// Runs where the recorder takes its samples: what it took since the last time goes to the
// window's thread, which adds it to the chart.
void TrendWindow::recorderChanged() {
    const trend::SampleRing& ring = recorder_->samples();
    std::vector<trend::Sample> fresh;
    const uint64_t missed = ring.pushed() - sent_;
    for (uint64_t k = std::min<uint64_t>(missed, ring.size()); k > 0; --k) {
        fresh.push_back(ring.at(ring.size() - k));
    }
    sent_ = ring.pushed();
    onWindowThread([this, fresh = std::move(fresh), log = logState()] {
        append(fresh);
        showLogState(log);
    });
}

// The chart afresh from the samples of the ring.
void TrendWindow::load(const std::vector<trend::Sample>& samples) {
    shown_.clear();
    pending_.clear();
    oldest_.reset();
    newest_.reset();
    for (QList<QPointF>& points : points_) {
        points.clear();
    }
    for (const trend::Sample& sample : samples) {
        add(sample);
    }
    draw();
}

// New samples wait a moment, so that the chart is drawn at most four times a second, then join
// the series in one go; a hidden window keeps none, it is loaded afresh when it opens.
void TrendWindow::append(const std::vector<trend::Sample>& samples) {
    if (!isVisible()) {
        return;
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    // More than the ring holds would only leave again at once.
    if (pending_.size() > TrendRecorder::kCapacity) {
        pending_.erase(pending_.begin(),
                       pending_.end() - static_cast<long>(TrendRecorder::kCapacity));
    }
    if (!pending_.empty() && !flush_->isActive()) {
        flush_->start();
    }
}

// The samples that came are added to the points of each series, and the ones the ring no longer
// holds leave them; each series then takes its points in one go, which the chart draws once (it
// would draw the whole line again for each point added one by one).
void TrendWindow::flush() {
    if (pending_.empty()) {
        return;
    }
    for (const trend::Sample& sample : pending_) {
        add(sample);
    }
    pending_.clear();
    // Each sample that leaves takes its point of each series it had a value for (the clock may
    // have been put back: the times need not grow).
    std::array<qsizetype, trend::kSeriesCount> gone{};
    while (shown_.size() > TrendRecorder::kCapacity) {
        for (size_t k = 0; k < gone.size(); ++k) {
            gone[k] += (shown_.front() >> k) & 1;
        }
        shown_.pop_front();
    }
    for (size_t k = 0; k < points_.size(); ++k) {
        points_[k].remove(0, gone[k]);
    }
    draw();
}

void TrendWindow::add(const trend::Sample& sample) {
    const qreal time = TimeOf(sample);
    if (!oldest_) {
        oldest_ = time;
    }
    newest_ = time;
    uint8_t values = 0;
    constexpr auto kSetPoint = static_cast<size_t>(Series::OverrideSetPoint);
    for (size_t k = 0; k < points_.size(); ++k) {
        // The set point has a point at every sample, one that is not a number where the override
        // was off: the chart draws no line through it.
        if (sample.values[k] || k == kSetPoint) {
            points_[k].append(QPointF(time, sample.values[k].value_or(qQNaN())));
            values |= static_cast<uint8_t>(1u << k);
        }
    }
    shown_.push_back(values);
    noteLargest(sample);
}

void TrendWindow::draw() {
    fitValueAxes();
    settingRange_ = true;
    for (size_t k = 0; k < series_.size(); ++k) {
        series_[k]->replace(points_[k]);
    }
    settingRange_ = false;
    follow();
}

// The time axis shows the chosen span up to the newest sample, unless the user paused or zoomed.
void TrendWindow::follow() {
    if (paused_) {
        return;
    }
    const qint64 end =
        newest_ ? static_cast<qint64>(*newest_) : QDateTime::currentMSecsSinceEpoch();
    const int span = span_->currentIndex();
    // The whole log: from its first sample, a minute at least.
    const qint64 start = span == kWholeLog
                             ? std::min(end - 60000, oldest_ ? static_cast<qint64>(*oldest_) : end)
                             : end - qint64(kSpanMinutes[static_cast<size_t>(span)]) * 60000;
    settingRange_ = true;
    // Times of more than a day show their day too.
    timeAxis_->setFormat(end - start > 86400000 ? QStringLiteral("dd/MM HH:mm")
                                                : QStringLiteral("HH:mm:ss"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
    settingRange_ = false;
}

// The value axes only grow, so that a value once shown stays in view.
void TrendWindow::noteLargest(const trend::Sample& sample) {
    for (const Series series : {Series::MotorCurrent, Series::CurrentLimit}) {
        currentTop_ = std::max(currentTop_, sample[series].value_or(0));
    }
    voltageTop_ = std::max(voltageTop_, sample[Series::SupplyVoltage].value_or(0));
}

void TrendWindow::fitValueAxes() {
    currentAxis_->setRange(0, AxisTop(currentTop_, 100, 100));
    voltageAxis_->setRange(0, AxisTop(voltageTop_, 10, 10));
}

void TrendWindow::setPaused(bool paused) {
    paused_ = paused;
    pause_->setChecked(paused);
    follow();
}

// The log is the recorder's, which the link thread writes: it is started or stopped there.
void TrendWindow::logClicked() {
    screen_.form.dispatch(nullptr, JobKind::Operation, [this] {
        if (recorder_->log().active()) {
            recorder_->StopLog();
        } else {
            recorder_->StartLog();
        }
    });
}

void TrendWindow::showLogState(const LogState& log) {
    log_->setText(log.active ? texts_.stopLog : texts_.startLog);
    logState_->setText(log.active              ? texts_.loggingTo.arg(log.path).arg(log.rows)
                       : log.written.isEmpty() ? texts_.noLog
                                               : log.written);
}

void TrendWindow::showSavedLog() {
    QString text = texts_.rowsOf.arg(savedLog_->rows).arg(savedLog_->path);
    if (savedLog_->linesLeftOut > 0) {
        text += "; " + texts_.linesLeftOut.arg(savedLog_->linesLeftOut);
    }
    logState_->setText(text);
}

}  // namespace mx::ui
