#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>

#include "store/TextCodec.h"

// How config.xml is walked: its elements, message entries, languages and settings. Whitespace
// and comments between elements are kept as the file has them.
namespace mx {

bool IsText(pugi::xml_node node);

// The first element child, the element after `node`, the last element child: nothing when there
// is none.
pugi::xml_node FirstElement(pugi::xml_node parent);
pugi::xml_node ElementAfter(pugi::xml_node node);
pugi::xml_node LastElement(pugi::xml_node parent);

// The text an element holds directly (its text and CDATA parts joined).
std::string ElementText(pugi::xml_node element);
void SetElementText(pugi::xml_node element, const std::string& text);

// An entry holds its key in its first child element and its text in the second.
struct Entry {
    pugi::xml_node key;
    pugi::xml_node text;
    explicit operator bool() const { return key && text; }
};

Entry PartsOf(pugi::xml_node entry);

// The first entry, or its text, whose stored key, without its outer blanks and upper-cased, is
// `wantedKey`.
Entry FindEntry(pugi::xml_node language, const std::string& wantedKey);
std::optional<std::string> FindText(pugi::xml_node language, const std::string& wantedKey);

// Appends a copy of the language's first entry holding `key` and `text`; the copy goes on a line
// of its own, indented as the first entry is. Without a sound first entry a new one is made.
void AppendEntry(pugi::xml_node language, const std::string& key, const std::string& text);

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
pugi::xml_node FindSetting(const pugi::xml_document& document, const std::string& name);

}  // namespace mx
