#include "protocol/LoaderResult.h"

#include <utility>

namespace mx {

namespace {

// The fields by name, in the order of the line.
constexpr std::pair<std::string_view, std::string LoaderResult::*> kFields[] = {
    {"outcome", &LoaderResult::outcome},
    {"step", &LoaderResult::step},
    {"verification", &LoaderResult::verification},
    {"message", &LoaderResult::message},
    {"file", &LoaderResult::file},
};

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string LoaderResultName(int32_t usbId) {
    return "fwloader-" + std::to_string(usbId) + ".result";
}

std::string LoaderResultLine(const LoaderResult& result) {
    std::string line;
    for (const auto& [name, field] : kFields) {
        line += (line.empty() ? "" : "\t") + std::string(name) + "=" + OneLine(result.*field);
    }
    return line + "\n";
}

std::optional<LoaderResult> ParseLoaderResult(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    LoaderResult result;
    while (!line.empty()) {
        const size_t end = line.find('\t');
        const std::string_view field = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        for (const auto& [name, member] : kFields) {
            if (field.substr(0, equals) == name) {
                result.*member = std::string(field.substr(equals + 1));
            }
        }
    }
    if (result.outcome.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace mx
