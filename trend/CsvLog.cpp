#include "trend/CsvLog.h"

#include <cstdio>

#include "platform/DateFormat.h"
#include "platform/Files.h"

namespace mx::trend {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

std::string CsvLog::Header() {
    std::string header = "Time (ISO 8601),Actuator id,Serial number";
    for (const SeriesInfo& series : kSeries) {
        header += std::string(",") + series.caption;
    }
    return header + kLineEnd;
}

std::string CsvLog::Row(const Sample& sample) {
    std::string row = FormatDateTime(sample.time, "yyyy-MM-dd'T'HH:mm:ss") + "," +
                      std::to_string(sample.deviceId) + ",";
    if (sample.serialNumber) {
        row += std::to_string(*sample.serialNumber);
    }
    for (size_t k = 0; k < kSeries.size(); ++k) {
        row += ",";
        if (sample.values[k]) {
            row += Fixed(*sample.values[k], kSeries[k].decimals);
        }
    }
    return row + kLineEnd;
}

std::string CsvLog::start(const std::string& path) {
    stop();
    std::string problem;
    const std::optional<std::string> target = LinkTarget(path, problem);
    if (!target) {
        return problem;
    }
    problem = ReplaceFile(*target, Header());
    if (problem.empty()) {
        path_ = *target;
        active_ = true;
        rows_ = 0;
    }
    return problem;
}

std::string CsvLog::append(const Sample& sample) {
    if (!active_) {
        return "the log is not started";
    }
    const std::string problem = AppendToFile(path_, Row(sample));
    if (problem.empty()) {
        ++rows_;
    }
    return problem;
}

void CsvLog::stop() {
    active_ = false;
}

}  // namespace mx::trend
