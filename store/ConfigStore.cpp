#include "store/ConfigStore.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include "store/TextCodec.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

// Names of an entry made from nothing, when a language has no entry that could be copied.
constexpr const char* kEntryName = "Message";
constexpr const char* kKeyName = "Cle";
constexpr const char* kTextName = "Texte";

// Keeps the outcome of the last call; a problem that differs from the previous one is also
// written out, so that a missing file is reported once and not at every lookup.
void Note(std::string& problem, std::string outcome) {
    if (!outcome.empty() && outcome != problem) {
        std::cerr << "eTorqMX33: " << outcome << '\n';
    }
    problem = std::move(outcome);
}

bool IsText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

pugi::xml_node NextElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) {
        node = node.next_sibling();
    }
    return node;
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
    return NextElement(parent.first_child());
}
pugi::xml_node ElementAfter(pugi::xml_node node) {
    return NextElement(node.next_sibling());
}

pugi::xml_node LastElement(pugi::xml_node parent) {
    pugi::xml_node node = parent.last_child();
    while (node && node.type() != pugi::node_element) {
        node = node.previous_sibling();
    }
    return node;
}

// The text an element holds directly (its text and CDATA parts joined).
std::string ElementText(pugi::xml_node element) {
    std::string text;
    for (const pugi::xml_node child : element.children()) {
        if (IsText(child)) {
            text += child.value();
        }
    }
    return text;
}

void SetElementText(pugi::xml_node element, const std::string& text) {
    for (pugi::xml_node child = element.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsText(child)) {
            element.remove_child(child);
        }
        child = next;
    }
    element.prepend_child(pugi::node_pcdata).set_value(text.c_str());
}

// An entry holds its key in its first child element and its text in the second.
struct Entry {
    pugi::xml_node key;
    pugi::xml_node text;
    explicit operator bool() const { return key && text; }
};

Entry PartsOf(pugi::xml_node entry) {
    const pugi::xml_node key = FirstElement(entry);
    return {key, key ? ElementAfter(key) : pugi::xml_node()};
}

// The text of the first entry whose stored key, without its outer blanks and upper-cased, is
// `wantedKey`.
std::optional<std::string> FindText(pugi::xml_node language, const std::string& wantedKey) {
    for (pugi::xml_node node = FirstElement(language); node; node = ElementAfter(node)) {
        const Entry entry = PartsOf(node);
        if (entry && UpperCase(TrimBlanks(ElementText(entry.key))) == wantedKey) {
            return ElementText(entry.text);
        }
    }
    return std::nullopt;
}

// Appends a copy of the language's first entry holding `key` and `text`; the copy goes on a line
// of its own, indented as the first entry is. Without a sound first entry a new one is made.
void AppendEntry(pugi::xml_node language, const std::string& key, const std::string& text) {
    const pugi::xml_node first = FirstElement(language);
    const pugi::xml_node last = LastElement(language);
    pugi::xml_node added;
    if (PartsOf(first)) {
        pugi::xml_node anchor = last;
        const pugi::xml_node indent = first.previous_sibling();
        if (indent.type() == pugi::node_pcdata && TrimBlanks(indent.value()).empty()) {
            anchor = language.insert_copy_after(indent, last);
        }
        added = language.insert_copy_after(first, anchor);
    } else {
        added = last ? language.insert_child_after(kEntryName, last)
                     : language.append_child(kEntryName);
        added.append_child(kKeyName);
        added.append_child(kTextName);
    }
    const Entry entry = PartsOf(added);
    SetElementText(entry.key, key);
    SetElementText(entry.text, text);
}

// Calls `visit(language, attribute)` for every attribute named NOM (any case) of every language
// element of every MESSAGES section (any case) under the root, in document order, until `visit`
// returns false.
template <typename Visit>
void VisitLanguageNames(pugi::xml_node root, Visit visit) {
    for (pugi::xml_node section = FirstElement(root); section; section = ElementAfter(section)) {
        if (UpperCase(section.name()) != "MESSAGES") {
            continue;
        }
        for (pugi::xml_node language = FirstElement(section); language;
             language = ElementAfter(language)) {
            for (const pugi::xml_attribute attribute : language.attributes()) {
                if (UpperCase(attribute.name()) == "NOM" && !visit(language, attribute)) {
                    return;
                }
            }
        }
    }
}

// What the path //Configuration/name selects first: the first element, in document order,
// named `name` whose parent is named Configuration.
pugi::xml_node FindSetting(const pugi::xml_document& document, const std::string& name) {
    return document.find_node([&](pugi::xml_node node) {
        return node.type() == pugi::node_element && name == node.name() &&
               std::string_view(node.parent().name()) == "Configuration";
    });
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
    XmlFile file;
};

ConfigStore::ConfigStore(std::string folder)
    : folder_(std::move(folder)), path_((std::filesystem::path(folder_) / "config.xml").string()) {}

ConfigStore::~ConfigStore() = default;

XmlFile* ConfigStore::Load(const std::string& path) {
    std::string bytes;
    Note(problem_, ReadFileBytes(path, bytes));
    if (!problem_.empty()) {
        return nullptr;
    }
    if (parsed_ && parsed_->path == path && parsed_->bytes == bytes) {
        return &parsed_->file;
    }
    auto parsed = std::make_unique<Parsed>();
    parsed->path = path;
    parsed->bytes = bytes;
    Note(problem_, ParseXmlFile(std::move(bytes), path, parsed->file));
    parsed_ = problem_.empty() ? std::move(parsed) : nullptr;
    return parsed_ ? &parsed_->file : nullptr;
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
                           found = FindText(element, wantedKey);
                           if (found) {
                               return false;
                           }
                           AppendEntry(element, key, stored);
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
