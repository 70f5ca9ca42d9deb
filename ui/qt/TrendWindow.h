#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

#include "screen/Screen.h"
#include "screen/TrendRecorder.h"
#include "trend/Sample.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace mx::ui {

// The trend chart of continuous reading, a window of its own opened from the menu: the values of
// each tick against the time, the last 10 minutes by default. The user can pause it, zoom with
// the mouse (which pauses it too), hide each series, and log the samples to a CSV file. It draws
// what the recorder holds and sends nothing to the actuator.
class TrendWindow : public QWidget {
    Q_OBJECT

  public:
    // Spans the chart follows, in minutes; the second is the default.
    static constexpr std::array<int, 3> kSpanMinutes{1, 10, 60};

    TrendWindow(Screen& screen, TrendRecorder& recorder, QWidget* parent);
    ~TrendWindow() override;

    // Shows the window in the current language, with every sample the recorder holds.
    void open();

    QChart* chart() const { return chart_; }
    QLineSeries* series(trend::Series series) const { return series_[static_cast<size_t>(series)]; }
    bool paused() const { return paused_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void translate();
    void recorderChanged();
    void reload();
    void follow();
    void setPaused(bool paused);
    void logClicked();
    void showLogState();
    void noteLargest(const trend::Sample& sample);
    void fitValueAxes();

    Screen& screen_;
    TrendRecorder& recorder_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* percentAxis_ = nullptr;
    QValueAxis* currentAxis_ = nullptr;
    QValueAxis* voltageAxis_ = nullptr;
    std::array<QLineSeries*, trend::kSeriesCount> series_{};
    std::array<QCheckBox*, trend::kSeriesCount> seriesBoxes_{};
    QComboBox* span_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* resetZoom_ = nullptr;
    QPushButton* log_ = nullptr;
    QLineEdit* logState_ = nullptr;
    bool paused_ = false;
    bool settingRange_ = false;  // the window itself moves the time axis
    QTimer* redraw_ = nullptr;
    qint64 offsetSeconds_ = 0;  // the local offset from UTC when last drawn
    uint64_t drawn_ = 0;        // samples of the recorder drawn so far
    // The texts of the log's button and line in the language of the last opening.
    struct {
        QString startLog, stopLog, loggingTo, noLog;
    } texts_;
    double currentTop_ = 0;
    double voltageTop_ = 0;
};

}  // namespace mx::ui
