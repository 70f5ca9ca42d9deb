#include "store/ConfigUpgrade.h"

#include <optional>
#include <set>

#include "store/ConfigNodes.h"
#include "store/TextCodec.h"
#include "store/XmlFile.h"

namespace mx {

namespace {

// The first language element named `wantedName` (upper-cased); nothing when there is none.
pugi::xml_node FindLanguage(pugi::xml_node root, const std::string& wantedName) {
    pugi::xml_node found;
    VisitLanguageNames(root, [&](pugi::xml_node language, pugi::xml_attribute name) {
        if (UpperCase(name.value()) != wantedName) {
            return true;
        }
        found = language;
        return false;
    });
    return found;
}

pugi::xml_node FirstMessagesSection(pugi::xml_node root) {
    for (pugi::xml_node section = FirstElement(root); section; section = ElementAfter(section)) {
        if (UpperCase(section.name()) == "MESSAGES") {
            return section;
        }
    }
    return {};
}

// Appends a copy of `node` as the last element of `parent`, after a copy of the blanks that
// precede `node`, so that it sits on a line of its own as it did.
void AppendCopy(pugi::xml_node parent, pugi::xml_node node) {
    pugi::xml_node anchor = LastElement(parent);
    const pugi::xml_node indent = node.previous_sibling();
    if (anchor && indent.type() == pugi::node_pcdata && TrimBlanks(indent.value()).empty()) {
        anchor = parent.insert_copy_after(indent, anchor);
    }
    if (anchor) {
        parent.insert_copy_after(node, anchor);
    } else {
        parent.append_copy(node);
    }
}

// The user's text replaces the shipped one when it differs from it and from the text the user's
// file was made from (when that is known).
bool UserChanged(const std::string& user, const std::string& shipped,
                 const std::optional<std::string>& base) {
    return user != shipped && user != base;
}

void MergeLanguage(pugi::xml_node user, pugi::xml_node merged, pugi::xml_node base) {
    std::set<std::string> seen;
    for (pugi::xml_node node = FirstElement(user); node; node = ElementAfter(node)) {
        const Entry entry = PartsOf(node);
        if (!entry) {
            continue;
        }
        const std::string key = ElementText(entry.key);
        const std::string wanted = UpperCase(TrimBlanks(key));
        if (!seen.insert(wanted).second) {
            continue;  // only the first entry of a key is ever read
        }
        const std::string text = ElementText(entry.text);
        const Entry shipped = FindEntry(merged, wanted);
        if (!shipped) {
            AppendEntry(merged, key, text);
            continue;
        }
        const std::optional<std::string> before = FindText(base, wanted);
        // An entry that the base lacks and whose text is its key was added by the program for a
        // text it did not find: the shipped text takes its place.
        const bool placeholder = !before && text == key;
        if (!placeholder && UserChanged(text, ElementText(shipped.text), before)) {
            SetElementText(shipped.text, text);
        }
    }
}

void MergeLanguages(const XmlFile& user, XmlFile& merged, const XmlFile* base) {
    pugi::xml_node mergedRoot = merged.document.document_element();
    std::set<std::string> seen;
    VisitLanguageNames(
        user.document.document_element(), [&](pugi::xml_node language, pugi::xml_attribute name) {
            const std::string wanted = UpperCase(name.value());
            if (!seen.insert(wanted).second) {
                return true;
            }
            if (const pugi::xml_node shipped = FindLanguage(mergedRoot, wanted)) {
                MergeLanguage(language, shipped,
                              base ? FindLanguage(base->document.document_element(), wanted)
                                   : pugi::xml_node());
                return true;
            }
            pugi::xml_node section = FirstMessagesSection(mergedRoot);
            if (!section) {
                section = mergedRoot.append_child(language.parent().name());
            }
            AppendCopy(section, language);
            return true;
        });
}

void MergeSettings(const XmlFile& user, XmlFile& merged, const XmlFile* base) {
    std::set<std::string> seen;
    for (const pugi::xpath_node& found : user.document.select_nodes("//Configuration/*")) {
        const pugi::xml_node setting = found.node();
        if (!seen.insert(setting.name()).second) {
            continue;
        }
        const std::string value = ElementText(setting);
        if (const pugi::xml_node shipped = FindSetting(merged.document, setting.name())) {
            const pugi::xml_node before =
                base ? FindSetting(base->document, setting.name()) : pugi::xml_node();
            if (UserChanged(value, ElementText(shipped),
                            before ? std::optional(ElementText(before)) : std::nullopt)) {
                SetElementText(shipped, value);
            }
        } else if (const pugi::xml_node settings =
                       merged.document.select_node("//Configuration").node()) {
            AppendCopy(settings, setting);
        } else {
            AppendCopy(merged.document.document_element(), setting.parent());
        }
    }
}

}  // namespace

std::string MergeShippedConfig(const std::string& shippedPath, const std::string& basePath,
                               const std::string& userPath) {
    XmlFile merged;
    XmlFile user;
    XmlFile base;
    if (std::string problem = LoadXmlFile(shippedPath, merged); !problem.empty()) {
        return problem;
    }
    if (std::string problem = LoadXmlFile(userPath, user); !problem.empty()) {
        return problem;
    }
    // A base that cannot be read is as good as none: the user's texts then win.
    const bool knownBase = !basePath.empty() && LoadXmlFile(basePath, base).empty();
    MergeLanguages(user, merged, knownBase ? &base : nullptr);
    MergeSettings(user, merged, knownBase ? &base : nullptr);
    return SaveXmlFile(userPath, merged);
}

}  // namespace mx
