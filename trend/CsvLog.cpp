#include "trend/CsvLog.h"

#include <charconv>
#include <cstdio>

#include "platform/Files.h"
#include "platform/Timestamp.h"

namespace mx::trend {

namespace {

constexpr const char* kLineEnd = "\r\n";

// A data log is read back whole; a day at one row a second is some 6 MB.
constexpr size_t kLargestLog = 256u << 20;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The fields of a line, split at its commas (the log quotes nothing).
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

template <class Number>
bool Parse(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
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
    std::string row = IsoTimestamp(sample.time) + "," + std::to_string(sample.deviceId) + ",";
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

std::optional<Sample> CsvLog::ParseRow(std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != 3 + kSeries.size()) {
        return std::nullopt;
    }
    Sample sample;
    const std::optional<Timestamp> time = ParseIsoTimestamp(fields[0]);
    if (!time || !Parse(fields[1], sample.deviceId)) {
        return std::nullopt;
    }
    sample.time = *time;
    if (int64_t serial = 0; !fields[2].empty()) {
        if (!Parse(fields[2], serial)) {
            return std::nullopt;
        }
        sample.serialNumber = serial;
    }
    for (size_t k = 0; k < kSeries.size(); ++k) {
        if (double value = 0; !fields[3 + k].empty()) {
            if (!Parse(fields[3 + k], value)) {
                return std::nullopt;
            }
            sample.values[k] = value;
        }
    }
    return sample;
}

std::optional<CsvLog::Contents> CsvLog::Read(const std::string& path, std::string& problem) {
    std::string bytes;
    const FileReading reading = ReadRegularFile(path, bytes, kLargestLog);
    if (!reading.ok()) {
        problem = reading.problem;
        return std::nullopt;
    }
    std::string_view rest = bytes;
    const auto nextLine = [&rest] {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return line;
    };
    std::string header = Header();
    header.resize(header.size() - 2);
    if (nextLine() != header) {
        problem = path + " is not a data log: its first line is not \"" + header + "\"";
        return std::nullopt;
    }
    Contents contents;
    while (!rest.empty()) {
        const std::string_view line = nextLine();
        if (const std::optional<Sample> sample = ParseRow(line)) {
            contents.samples.push_back(*sample);
        } else if (!line.empty()) {
            ++contents.linesLeftOut;
        }
    }
    return contents;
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
