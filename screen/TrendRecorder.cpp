#include "screen/TrendRecorder.h"

#include "platform/DateFormat.h"
#include "platform/Numbers.h"

namespace mx {

using trend::Series;

TrendRecorder::TrendRecorder(Screen& screen, Monitoring& monitoring)
    : screen_(screen), monitoring_(monitoring) {
    monitoring_.onTickRead = [this] { record(); };
}

trend::Sample TrendRecorder::sampleOf() {
    trend::Sample sample;
    sample.time = screen_.services.clock.stamp();
    sample.deviceId = screen_.state.UsbId;
    sample.serialNumber = screen_.image.stored(param::Id::SerialNumber).value;
    sample[Series::Position] = screen_.state.Position;
    if (const auto& measures = screen_.image.measures.value) {
        const LiveMeasures live = DecodeMeasures(*measures);
        sample[Series::MotorCurrent] = live.motorCurrent;
        sample[Series::SupplyVoltage] = live.supplyVolts();
    }
    if (const auto limit = screen_.image.value(param::Id::MaxCurrent).value) {
        sample[Series::CurrentLimit] = static_cast<double>(RoundHalfEven(*limit));
    }
    // What the actuator was sent, not what the box holds: a set point typed goes out only when
    // the override box is ticked.
    if (const auto setPoint = monitoring_.OverrideSetPoint()) {
        sample[Series::OverrideSetPoint] = *setPoint;
    }
    return sample;
}

void TrendRecorder::record() {
    const trend::Sample sample = sampleOf();
    samples_.push(sample);
    if (log_.active()) {
        const std::string problem = log_.append(sample);
        if (!problem.empty()) {
            log_.stop();
            tellLogProblem("The data log cannot be written:", log_.path(), problem);
        }
    }
    changed();
}

bool TrendRecorder::StartLog() {
    // Named after the actuator and the moment, so that a second log of the day replaces nothing.
    const LocalDateTime now = screen_.services.clock.now();
    const std::string name =
        SuggestedFileName(screen_.image.stored(param::Id::SerialNumber).value, now, "") +
        FormatDateTime(now, "_HHmmss") + ".csv";
    const std::string path = screen_.services.dialogs.chooseSaveFile(
        screen_.T("Data log"), trend::kCsvFilter,
        screen_.folders.suggestedPath(FileChoice::DataLog, name));
    if (path.empty()) {
        return false;
    }
    screen_.folders.remember(FileChoice::DataLog, path);
    const std::string problem = log_.start(path);
    if (!problem.empty()) {
        tellLogProblem("The data log cannot be created:", path, problem);
        return false;
    }
    changed();
    return true;
}

void TrendRecorder::StopLog() {
    if (!log_.active()) {
        return;
    }
    log_.stop();
    changed();
    screen_.services.dialogs.showMessage(WrittenText(), screen_.T("Data log"), BoxButtons::Ok,
                                         BoxIcon::Information);
}

std::string TrendRecorder::WrittenText() {
    return std::to_string(log_.rows()) + " " + screen_.T("rows written to") + " " + log_.path();
}

void TrendRecorder::tellLogProblem(const std::string& key, const std::string& path,
                                   const std::string& problem) {
    screen_.services.dialogs.showMessage(screen_.T(key) + " " + path + " (" + problem + ")",
                                         screen_.T("Data log"), BoxButtons::Ok, BoxIcon::Error);
}

void TrendRecorder::changed() {
    if (onChange) {
        onChange();
    }
}

}  // namespace mx
