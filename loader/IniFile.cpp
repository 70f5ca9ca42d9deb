#include "loader/IniFile.h"

#include <sstream>
#include <utility>
#include <vector>

#include "loader/Text.h"
#include "platform/Files.h"

namespace mx {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return ToUpper(a) == ToUpper(b);
}

std::string WithoutQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::vector<IniFile::Entry> IniFile::ReadSection(const std::string& section) const {
    std::vector<Entry> entries;
    std::string text;
    ReadRegularFile(path_, text, kLargestFile);  // one that cannot be read holds no value
    std::istringstream file(text);
    std::string line;
    bool inSection = false;
    bool sectionSeen = false;
    bool first = true;
    while (std::getline(file, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        first = false;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        line = Trim(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (inSection) {
                break;  // only the first section of that name is searched
            }
            const size_t close = line.find(']');
            const std::string name =
                Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = !sectionSeen && SameName(name, Trim(section));
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        entries.push_back({Trim(line.substr(0, equals)),
                           WithoutQuotes(Trim(line.substr(equals + 1))).substr(0, kValueLimit)});
    }
    return entries;
}

std::string IniFile::ReadIni(const std::string& section, const std::string& key) const {
    for (const Entry& entry : ReadSection(section)) {
        if (SameName(entry.key, Trim(key))) {
            return entry.value;
        }
    }
    return {};
}

std::string IniPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".INI";
}

bool IniMissing(const std::string& folder, const std::string& name) {
    std::string text;
    return !ReadRegularFile(IniPath(folder, name), text, IniFile::kLargestFile).ok();
}

}  // namespace mx
