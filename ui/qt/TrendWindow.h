#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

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
// what the recorder holds and sends nothing to the actuator. File > Open data log shows a saved
// log the same way in a window of its own, read-only (the whole log by default). The windows
// follow the language of the main window and open on the screen.
class TrendWindow : public QWidget {
    Q_OBJECT

  public:
    // Spans the chart follows, in minutes; the second is the default. A saved log has one more,
    // the whole log, its default.
    static constexpr std::array<int, 3> kSpanMinutes{1, 10, 60};

    TrendWindow(Screen& screen, TrendRecorder& recorder, QWidget* parent);
    ~TrendWindow() override;

    // Shows the window in the current language, with every sample the recorder holds. Called
    // where the recorder lives (the link thread in the program).
    void open();
    // Asks for a saved data log and shows it in a window of its own; a file that cannot be read
    // is said in a box. Called where the handlers run.
    void openDataLog();
    // The windows take the language the main window has now. Called where the handlers run.
    void languageChanged();

    QChart* chart() const { return chart_; }
    QLineSeries* series(trend::Series series) const { return series_[static_cast<size_t>(series)]; }
    bool paused() const { return paused_; }
    // The windows of saved logs open now.
    std::vector<TrendWindow*> logWindows() const;

  private:
    // The window's texts in the current language.
    struct Texts {
        QString title, logTitle;
        std::array<QString, trend::kSeriesCount> series;
        QString time, opening, current, voltage;
        std::array<QString, kSpanMinutes.size() + 1> spans;  // the last: the whole log
        QString pause, resetZoom;
        QString startLog, stopLog, loggingTo, noLog;
        QString rowsOf, linesLeftOut;  // of a saved log
    };
    // The data log as the recorder has it.
    struct LogState {
        bool active = false;
        QString path;
        long rows = 0;
        QString written;  // "N rows written to FILE" once a log was stopped
    };
    // A saved log shown in a window of its own.
    struct SavedLog {
        QString path;
        int rows = 0;
        int linesLeftOut = 0;
    };

    // The window of a saved log: its samples, no recorder.
    TrendWindow(Screen& screen, QWidget* parent, SavedLog log, const Texts& texts,
                const std::vector<trend::Sample>& samples);
    void build();
    // Puts a window that is not yet shown where it is wholly on the screen, near the main window.
    void placeOnScreen();
    void keepOnScreen();
    template <class Work>
    void onWindowThread(Work work);
    Texts translated();
    void applyTexts(const Texts& texts);
    LogState logState() const;
    void recorderChanged();
    void load(const std::vector<trend::Sample>& samples);
    void append(const std::vector<trend::Sample>& samples);
    void flush();
    // The sample's values join the points of their series.
    void add(const trend::Sample& sample);
    void draw();
    void follow();
    void setPaused(bool paused);
    void logClicked();
    void showLogState(const LogState& log);
    void showSavedLog();
    void noteLargest(const trend::Sample& sample);
    void fitValueAxes();

    Screen& screen_;
    TrendRecorder* recorder_;  // none for a saved log
    std::optional<SavedLog> savedLog_;
    std::vector<QPointer<TrendWindow>> logWindows_;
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
    bool placed_ = false;        // put on the screen before it was first shown
    uint64_t sent_ = 0;          // samples of the recorder sent to the chart so far
    // Of each sample the chart holds, oldest first, the series it has a value for (bit k).
    std::deque<uint8_t> shown_;
    std::optional<qreal> oldest_, newest_;  // the times of the oldest and newest samples
    std::vector<trend::Sample> pending_;    // samples come since the chart was last drawn
    std::array<QList<QPointF>, trend::kSeriesCount> points_;  // what each series shows
    QTimer* flush_ = nullptr;
    Texts texts_;
    double currentTop_ = 0;
    double voltageTop_ = 0;
};

}  // namespace mx::ui
