#include "store/ConfigStore.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FileStamp.h"
#include "store/ConfigNodes.h"
#include "store/TextCodec.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

// Keeps the outcome of the last call; a problem that differs from the previous one is also
// written out, so that a missing file is reported once and not at every lookup.
void Note(std::string& problem, std::string outcome) {
    if (!outcome.empty() && outcome != problem) {
        std::cerr << "eTorqMX33: " << outcome << '\n';
    }
    problem = std::move(outcome);
}

// "True" and "False" in any case, or a number (non-zero is true); nothing for any other text.
std::optional<bool> ParseBoolean(std::string_view text) {
    text = TrimBlanks(text);
    const std::string upper = UpperCase(text);
    if (upper == "TRUE") {
        return true;
    }
    if (upper == "FALSE") {
        return false;
    }
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(number)) {
        return std::nullopt;
    }
    return number != 0;
}

}  // namespace

// The bytes last read from a file and the document parsed from them.
struct ConfigStore::Parsed {
    std::string path;
    std::string bytes;
    FileStamp stamp;    // the file's when its bytes were read, or last found the same
    uint64_t pass = 0;  // the pass that looked at the file last
    XmlFile file;
    // The entries of each language element looked up so far, by key as FindEntry compares it,
    // the first entry of a key kept, as the scan finds it. Only as good as the document: every
    // change of it is followed by dropping the whole Parsed.
    std::unordered_map<size_t, std::unordered_map<std::string, Entry>> entries;

    std::optional<std::string> text(pugi::xml_node language, const std::string& wantedKey) {
        auto [index, created] = entries.try_emplace(language.hash_value());
        if (created) {
            for (pugi::xml_node node = FirstElement(language); node; node = ElementAfter(node)) {
                const Entry entry = PartsOf(node);
                if (entry) {
                    index->second.try_emplace(UpperCase(TrimBlanks(ElementText(entry.key))), entry);
                }
            }
        }
        const auto found = index->second.find(wantedKey);
        return found == index->second.end() ? std::nullopt
                                            : std::optional(ElementText(found->second.text));
    }
};

ConfigStore::ConfigStore(std::string folder, std::chrono::nanoseconds timeStep)
    : folder_(std::move(folder)),
      path_((std::filesystem::path(folder_) / "config.xml").string()),
      timeStep_(timeStep) {}

ConfigStore::~ConfigStore() = default;

void ConfigStore::RemoveStaleTemporaryFiles() {
    // A save of the largest file takes well under a second; ten minutes leave a wide margin for
    // another instance that is saving right now.
    RemoveStaleTemporaries(path_, std::chrono::minutes(10));
}

ConfigStore::Pass::Pass(ConfigStore& store) : store_(store) {
    if (store_.openPasses_++ == 0) {
        ++store_.pass_;
    }
}

ConfigStore::Pass::~Pass() {
    --store_.openPasses_;
}

XmlFile* ConfigStore::Load(const std::string& path) {
    // When the file holds what was parsed last, the parse serves.
    const uint64_t pass = openPasses_ > 0 ? pass_ : 0;
    std::string problem;
    if (parsed_ && parsed_->path == path &&
        ((pass != 0 && parsed_->pass == pass) || StillHolds(path, problem))) {
        parsed_->pass = pass;
        Note(problem_, "");
        return &parsed_->file;
    }
    // Stamped before it is read: a write while it is read shows as another stamp.
    const std::optional<FileStamp> stamp = StampOf(path);
    std::string bytes;
    Note(problem_, problem.empty() ? ReadFileBytes(path, bytes) : problem);
    if (!problem_.empty()) {
        return nullptr;
    }
    auto parsed = std::make_unique<Parsed>();
    parsed->path = path;
    parsed->bytes = bytes;
    parsed->stamp = stamp.value_or(FileStamp{});  // not settled: the bytes are compared
    parsed->pass = pass;
    Note(problem_, ParseXmlFile(std::move(bytes), path, parsed->file));
    parsed_ = problem_.empty() ? std::move(parsed) : nullptr;
    return parsed_ ? &parsed_->file : nullptr;
}

bool ConfigStore::StillHolds(const std::string& path, std::string& problem) {
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp) {
        return false;  // read again, which tells why it cannot be
    }
    if (parsed_->stamp.settled(timeStep_) && stamp->sameVersion(parsed_->stamp)) {
        return true;
    }
    // Stamped before the comparison, as before a read.
    if (!FileHolds(path, parsed_->bytes, problem)) {
        return false;
    }
    parsed_->stamp = *stamp;
    return true;
}

void ConfigStore::Save(const std::string& path, XmlFile& file) {
    Note(problem_, SaveXmlFile(path, file));
    parsed_.reset();  // the document no longer holds the bytes it was parsed from
}

std::string ConfigStore::TraduitMessage(const std::string& language, const std::string& key,
                                        const std::string& defaultText) {
    const std::string& stored = defaultText.empty() ? key : defaultText;
    XmlFile* file = Load(path_);
    if (file == nullptr) {
        return stored;
    }
    const std::string wantedLanguage = UpperCase(language);
    const std::string wantedKey = UpperCase(TrimBlanks(key));
    std::optional<std::string> found;
    bool added = false;
    VisitLanguageNames(file->document.document_element(),
                       [&](pugi::xml_node element, pugi::xml_attribute name) {
                           if (UpperCase(name.value()) != wantedLanguage) {
                               return true;
                           }
                           found = parsed_->text(element, wantedKey);
                           if (found) {
                               return false;
                           }
                           AppendEntry(element, key, stored);
                           parsed_->entries.erase(element.hash_value());  // it has one more
                           added = true;
                           return true;
                       });
    if (found) {
        if (added) {
            parsed_.reset();  // entries added to an earlier language are not kept
        }
        return *found;
    }
    Save(path_, *file);
    return added ? stored : key;
}

void ConfigStore::RemplitListeLangues(LanguageList& list, const std::string& selected) {
    list.clear();
    const XmlFile* file = Load(path_);
    if (file == nullptr) {
        return;
    }
    // The names are taken first: selecting one runs the list's click handling, which may use
    // the store again and so replace the document.
    std::vector<std::string> names;
    VisitLanguageNames(file->document.document_element(),
                       [&](pugi::xml_node, pugi::xml_attribute name) {
                           names.emplace_back(name.value());
                           return true;
                       });
    for (size_t i = 0; i < names.size(); ++i) {
        list.addItem(names[i]);
        if (selected == names[i]) {
            list.select(static_cast<int>(i));
        }
    }
}

bool ConfigStore::LitOptionSplash() {
    return LitOptionBooleenne("Splash", true);
}

bool ConfigStore::LitOptionMaintenance() {
    return LitOptionBooleenne("Maintenance", false);
}

bool ConfigStore::LitOptionBooleenne(const std::string& name, bool fallback) {
    const auto text = LitParametre(name);
    return text ? ParseBoolean(*text).value_or(fallback) : fallback;
}

std::optional<std::string> ConfigStore::LitParametre(const std::string& name,
                                                     const std::string& file) {
    const XmlFile* xml = Load(file.empty() ? path_ : file);
    if (xml == nullptr) {
        return std::nullopt;
    }
    const pugi::xml_node setting = FindSetting(xml->document, name);
    if (!setting) {
        return std::nullopt;
    }
    return ElementText(setting);
}

void ConfigStore::EcritParametre(const std::string& name, const std::string& value,
                                 const std::string& file) {
    const std::string path = file.empty() ? path_ : file;
    XmlFile* xml = Load(path);
    if (xml == nullptr) {
        return;
    }
    const pugi::xml_node setting = FindSetting(xml->document, name);
    if (!setting) {
        return;
    }
    SetElementText(setting, value);
    Save(path, *xml);
}

}  // namespace mx
