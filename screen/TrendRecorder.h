#pragma once

#include <functional>
#include <string>

#include "screen/Monitoring.h"
#include "screen/Screen.h"
#include "trend/CsvLog.h"
#include "trend/SampleRing.h"

namespace mx {

// What continuous reading reads each tick, kept for the trend chart (the last hour) and, when
// the user asks for it, logged to a CSV file as it comes. It takes the values the tick has
// already read into the image and the window; it sends nothing.
class TrendRecorder {
  public:
    // One hour at one tick a second: the longest span the chart shows.
    static constexpr size_t kCapacity = 3600;

    // Takes a sample after each tick of `monitoring` that read through.
    TrendRecorder(Screen& screen, Monitoring& monitoring);

    const trend::SampleRing& samples() const { return samples_; }
    const trend::CsvLog& log() const { return log_; }

    // Takes the sample of a tick whose exchanges went through: into the ring, then into the log
    // when one is kept. A log that cannot be written is stopped, with one box.
    void record();
    // Asks for a file and starts logging into it; false when the choice was cancelled or the file
    // cannot be created (said in a box).
    bool StartLog();
    // Stops the log and says how many rows it has written, and where.
    void StopLog();
    // "N rows written to FILE" of the log last kept, in the current language.
    std::string WrittenText();

    // Runs after each sample taken, and when the log starts or stops.
    std::function<void()> onChange;

  private:
    trend::Sample sampleOf();
    void tellLogProblem(const std::string& key, const std::string& path,
                        const std::string& problem);
    void changed();

    Screen& screen_;
    Monitoring& monitoring_;
    trend::SampleRing samples_{kCapacity};
    trend::CsvLog log_;
};

}  // namespace mx
