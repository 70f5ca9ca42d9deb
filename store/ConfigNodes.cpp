#include "store/ConfigNodes.h"

#include "store/TextCodec.h"

namespace mx {

namespace {

// Names of an entry made from nothing, when a language has no entry that could be copied.
constexpr const char* kEntryName = "Message";
constexpr const char* kKeyName = "Cle";
constexpr const char* kTextName = "Texte";

pugi::xml_node NextElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) {
        node = node.next_sibling();
    }
    return node;
}

}  // namespace

bool IsText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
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

Entry PartsOf(pugi::xml_node entry) {
    const pugi::xml_node key = FirstElement(entry);
    return {key, key ? ElementAfter(key) : pugi::xml_node()};
}

Entry FindEntry(pugi::xml_node language, const std::string& wantedKey) {
    for (pugi::xml_node node = FirstElement(language); node; node = ElementAfter(node)) {
        const Entry entry = PartsOf(node);
        if (entry && UpperCase(TrimBlanks(ElementText(entry.key))) == wantedKey) {
            return entry;
        }
    }
    return {};
}

std::optional<std::string> FindText(pugi::xml_node language, const std::string& wantedKey) {
    const Entry entry = FindEntry(language, wantedKey);
    return entry ? std::optional(ElementText(entry.text)) : std::nullopt;
}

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

pugi::xml_node FindSetting(const pugi::xml_document& document, const std::string& name) {
    return document.find_node([&](pugi::xml_node node) {
        return node.type() == pugi::node_element && name == node.name() &&
               std::string_view(node.parent().name()) == "Configuration";
    });
}

}  // namespace mx
