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
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "device/Encodings.h"
#include "screen/Controls.h"

namespace mx::ui {

using trend::Series;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The sample's local time on the time axis, which shows local times: the wall clock read as UTC,
// less the local offset from UTC (taken once per drawing; a change of daylight saving time shifts
// the samples before it by the difference until they leave the chart).
qreal TimeOf(const trend::Sample& sample, qint64 offsetSeconds) {
    return static_cast<qreal>((qint64(DateVersSecondes(sample.time)) - offsetSeconds) * 1000);
}

// The top of a value axis: the largest value seen with some room, in whole steps.
double AxisTop(double largest, double step, double least) {
    return std::max(least, std::ceil(largest * 1.1 / step) * step);
}

constexpr const char* kSpanKeys[] = {"Last minute", "Last 10 minutes", "Last hour"};
constexpr int kDefaultSpan = 1;
constexpr int kRedrawMs = 250;

}  // namespace

TrendWindow::TrendWindow(Screen& screen, TrendRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), screen_(screen), recorder_(recorder) {
    setObjectName(QStringLiteral("TrendWindow"));
    build();
    resize(900, 540);
    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    redraw_->setInterval(kRedrawMs);
    connect(redraw_, &QTimer::timeout, this, [this] { reload(); });
    recorder_.onChange = [this] { recorderChanged(); };
    screen_(control::MnuTrend).onClick = [this] { open(); };
}

TrendWindow::~TrendWindow() {
    recorder_.onChange = nullptr;
    if (form::Control* item = screen_.form.find(control::MnuTrend)) {
        item->onClick = nullptr;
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

void TrendWindow::open() {
    translate();
    show();
    raise();
    activateWindow();
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void TrendWindow::translate() {
    setWindowTitle(Q(screen_.T("Trend chart")));
    for (size_t k = 0; k < series_.size(); ++k) {
        const QString caption = Q(screen_.T(trend::kSeries[k].caption));
        series_[k]->setName(caption);
        seriesBoxes_[k]->setText(caption);
    }
    timeAxis_->setTitleText(Q(screen_.T("Time")));
    percentAxis_->setTitleText(Q(screen_.T("Opening (%)")));
    currentAxis_->setTitleText(Q(screen_.T("Current (mA)")));
    voltageAxis_->setTitleText(Q(screen_.T("Voltage (V)")));
    for (int k = 0; k < span_->count(); ++k) {
        span_->setItemText(k, Q(screen_.T(kSpanKeys[k])));
    }
    pause_->setText(Q(screen_.T("Pause")));
    resetZoom_->setText(Q(screen_.T("Reset zoom")));
    // Looked up here, once, since the log line changes at every tick.
    texts_.startLog = Q(screen_.T("Log to a CSV file..."));
    texts_.stopLog = Q(screen_.T("Stop the data log"));
    texts_.loggingTo = Q(screen_.T("Logging to") + " %1 (%2 " + screen_.T("rows") + ")");
    texts_.noLog = Q(screen_.T("No data log"));
    showLogState();
}

// The chart is drawn again a moment after a tick (once for ticks that come together), so that a
// tick never waits for the chart.
void TrendWindow::recorderChanged() {
    if (recorder_.samples().pushed() != drawn_ && isVisible() && !redraw_->isActive()) {
        redraw_->start();
    }
    showLogState();
}

// Every series afresh from the ring: the series hold no more points than the ring holds samples.
void TrendWindow::reload() {
    const trend::SampleRing& samples = recorder_.samples();
    offsetSeconds_ = QDateTime::currentDateTime().offsetFromUtc();
    std::array<QList<QPointF>, trend::kSeriesCount> points;
    for (size_t i = 0; i < samples.size(); ++i) {
        const trend::Sample& sample = samples.at(i);
        const qreal time = TimeOf(sample, offsetSeconds_);
        for (size_t k = 0; k < points.size(); ++k) {
            if (sample.values[k]) {
                points[k].append(QPointF(time, *sample.values[k]));
            }
        }
        noteLargest(sample);
    }
    fitValueAxes();
    settingRange_ = true;
    for (size_t k = 0; k < series_.size(); ++k) {
        series_[k]->replace(points[k]);
    }
    settingRange_ = false;
    drawn_ = samples.pushed();
    follow();
}

// The time axis shows the chosen span up to the newest sample, unless the user paused or zoomed.
void TrendWindow::follow() {
    const trend::SampleRing& samples = recorder_.samples();
    if (paused_) {
        return;
    }
    const qint64 spanMs = qint64(kSpanMinutes[static_cast<size_t>(span_->currentIndex())]) * 60000;
    const qint64 end = samples.empty()
                           ? QDateTime::currentMSecsSinceEpoch()
                           : static_cast<qint64>(TimeOf(samples.newest(), offsetSeconds_));
    settingRange_ = true;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(end - spanMs),
                        QDateTime::fromMSecsSinceEpoch(end));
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

void TrendWindow::logClicked() {
    if (recorder_.log().active()) {
        recorder_.StopLog();
    } else {
        recorder_.StartLog();
    }
    showLogState();
}

void TrendWindow::showLogState() {
    const trend::CsvLog& log = recorder_.log();
    log_->setText(log.active() ? texts_.stopLog : texts_.startLog);
    logState_->setText(log.active() ? texts_.loggingTo.arg(Q(log.path())).arg(log.rows())
                                    : texts_.noLog);
}

}  // namespace mx::ui
