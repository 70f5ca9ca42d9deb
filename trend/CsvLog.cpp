#include "trend/CsvLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/DateFormat.h"

namespace mx::trend {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Writes `text` at the end of `path` (or into a new file, with `mode` "wb"), then closes it.
std::string WriteAndClose(const std::string& path, const char* mode, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) {
        return std::strerror(errno);
    }
    std::string problem;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        problem = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && problem.empty()) {
        problem = std::strerror(errno);
    }
    return problem;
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
    const std::string problem = WriteAndClose(path, "wb", Header());
    if (problem.empty()) {
        path_ = path;
        active_ = true;
        rows_ = 0;
    }
    return problem;
}

std::string CsvLog::append(const Sample& sample) {
    if (!active_) {
        return "the log is not started";
    }
    const std::string problem = WriteAndClose(path_, "ab", Row(sample));
    if (problem.empty()) {
        ++rows_;
    }
    return problem;
}

void CsvLog::stop() {
    active_ = false;
}

}  // namespace mx::trend
