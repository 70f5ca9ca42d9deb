// The config.xml store on an arbitrary file. The input is a language and a key, one per line,
// then the whole file. Lookups, the language list and the settings run over it; whatever the
// file holds, no call may damage it: a file the store cannot read stays byte for byte as it was,
// and a readable one stays readable with every entry it had, in the same place, entries only
// being added at the end of a language. The store keeps the document of the bytes it last read;
// every call must answer and write exactly what a store made afresh does.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/ConfigStore.h"
#include "store/TextCodec.h"
#include "store/XmlFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using mx::fuzz::Folder;

// Callers pass UTF-8 text without control characters (messages and control captions): the
// fuzzed bytes are taken as UTF-8 when they are, as Latin-1 otherwise.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        unsigned code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string CallerText(const std::string& bytes) {
    std::string text;
    const bool utf8 = IsUtf8(bytes);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += '?';
        } else if (byte < 0x80 || utf8) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

class RecordingList : public mx::LanguageList {
  public:
    void clear() override { items.clear(); }
    void addItem(const std::string& text) override { items.push_back(text); }
    void select(int) override {}
    std::vector<std::string> items;
};

// The text an element holds directly.
std::string TextOf(pugi::xml_node element) {
    std::string text;
    for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// Every entry of every language, as key and text, walked without the store's code.
using Entries = std::vector<std::vector<std::string>>;

Entries EntriesOf(const mx::XmlFile& file) {
    Entries entries;
    for (const pugi::xml_node section : file.document.document_element().children()) {
        if (section.type() != pugi::node_element || mx::UpperCase(section.name()) != "MESSAGES") {
            continue;
        }
        for (const pugi::xml_node language : section.children()) {
            if (language.type() != pugi::node_element) {
                continue;
            }
            std::vector<std::string> pairs;
            for (const pugi::xml_node entry : language.children()) {
                if (entry.type() != pugi::node_element) {
                    continue;
                }
                std::string pair;
                for (const pugi::xml_node part : entry.children()) {
                    if (part.type() == pugi::node_element) {
                        pair += TextOf(part) + '\x01';
                    }
                }
                pairs.push_back(pair);
            }
            entries.push_back(pairs);
        }
    }
    return entries;
}

// Every setting as name and text; the language setting, which a write changes, without its text.
std::vector<std::string> SettingsOf(const mx::XmlFile& file) {
    std::vector<std::string> settings;
    for (const pugi::xpath_node found : file.document.select_nodes("//Configuration/*")) {
        const pugi::xml_node setting = found.node();
        const std::string name = setting.name();
        settings.push_back(name + '\x01' + (name == "Langue" ? "" : TextOf(setting)));
    }
    return settings;
}

struct Snapshot {
    std::string bytes;
    bool readable = false;
    Entries entries;
    std::vector<std::string> settings;
    std::vector<std::string> languages;
};

Snapshot Take(mx::ConfigStore& store) {
    Snapshot snapshot;
    snapshot.bytes = mx::test::ReadBytes(store.path());
    mx::XmlFile file;
    snapshot.readable = mx::LoadXmlFile(store.path(), file).empty();
    if (snapshot.readable) {
        snapshot.entries = EntriesOf(file);
        snapshot.settings = SettingsOf(file);
    }
    RecordingList list;
    store.RemplitListeLangues(list, "");
    snapshot.languages = list.items;
    FUZZ_CHECK(mx::test::ReadBytes(store.path()) == snapshot.bytes, "the language list wrote");
    return snapshot;
}

void CheckKept(const Snapshot& before, const Snapshot& after, const std::string& what) {
    for (const auto& entry : std::filesystem::directory_iterator(Folder().path())) {
        FUZZ_CHECK(entry.path().filename() == "config.xml",
                   what + " left " + entry.path().string());
    }
    if (!before.readable) {
        FUZZ_CHECK(after.bytes == before.bytes, what + " changed a file it cannot read");
        return;
    }
    FUZZ_CHECK(after.readable, what + " made the file unreadable");
    FUZZ_CHECK(after.languages == before.languages, what + " changed the languages");
    FUZZ_CHECK(after.settings == before.settings, what + " changed the settings");
    FUZZ_CHECK(after.entries.size() == before.entries.size(), what + " changed the sections");
    for (size_t i = 0; i < before.entries.size(); ++i) {
        const auto& old = before.entries[i];
        const auto& now = after.entries[i];
        FUZZ_CHECK(now.size() >= old.size() && std::equal(old.begin(), old.end(), now.begin()),
                   what + " lost or changed an entry of language " + std::to_string(i));
    }
}

// Runs `call` on a fresh store, puts the file back as it was, then runs it on `store`: both must
// give the same result and leave the same file.
template <typename Call>
auto Checked(mx::ConfigStore& store, const std::string& what, Call call) {
    const std::string before = mx::test::ReadBytes(store.path());
    mx::ConfigStore fresh(Folder().path().string());
    const auto expected = call(fresh);
    const std::string expectedBytes = mx::test::ReadBytes(store.path());
    mx::test::WriteBytes(store.path(), before);
    const auto result = call(store);
    FUZZ_CHECK(result == expected, what + " answers otherwise than a fresh store");
    FUZZ_CHECK(mx::test::ReadBytes(store.path()) == expectedBytes,
               what + " writes otherwise than a fresh store");
    return result;
}

std::string Lookup(mx::ConfigStore& store, const std::string& language, const std::string& key,
                   const std::string& defaultText = "") {
    return Checked(store, "a lookup", [&](mx::ConfigStore& which) {
        return which.TraduitMessage(language, key, defaultText);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mx::fuzz::Fields fields(data, size);
    const std::string language = CallerText(fields.line());
    const std::string key = CallerText(fields.line());
    mx::ConfigStore store(Folder().path().string());
    mx::test::WriteBytes(store.path(), fields.rest());

    const Snapshot original = Take(store);
    const std::string text = Lookup(store, language, key);
    const Snapshot looked = Take(store);
    CheckKept(original, looked, "a lookup");
    if (!original.readable) {
        FUZZ_CHECK(text == key, "an unreadable file gave a text");
    }

    // The same lookup again finds what the first one found or added and changes nothing.
    FUZZ_CHECK(Lookup(store, language, key) == text, "a second lookup differs");
    const Snapshot again = Take(store);
    FUZZ_CHECK(again.bytes == looked.bytes, "a second lookup changed the file");

    // A language the file does not have adds nothing but still saves the file; saving a file the
    // store has just saved must change nothing.
    const std::string absent = "\x7F";
    if (std::find(again.languages.begin(), again.languages.end(), absent) ==
        again.languages.end()) {
        Lookup(store, absent, key);
        const Snapshot saved = Take(store);
        CheckKept(again, saved, "a save");
        Lookup(store, absent, key);
        FUZZ_CHECK(mx::test::ReadBytes(store.path()) == saved.bytes, "a save changed a saved file");
    }

    const std::string unread = mx::test::ReadBytes(store.path());
    Checked(store, "the splash setting",
            [](mx::ConfigStore& which) { return which.LitOptionSplash(); });
    Checked(store, "the maintenance setting",
            [](mx::ConfigStore& which) { return which.LitOptionMaintenance(); });
    const auto setting = Checked(
        store, "a setting", [](mx::ConfigStore& which) { return which.LitParametre("Langue"); });
    const Snapshot read = Take(store);
    FUZZ_CHECK(read.bytes == unread, "reading settings wrote");

    Checked(store, "a setting write", [&](mx::ConfigStore& which) {
        which.EcritParametre("Langue", language);
        return 0;
    });
    const Snapshot written = Take(store);
    CheckKept(read, written, "a setting write");
    if (!setting) {
        FUZZ_CHECK(written.bytes == read.bytes, "writing a missing setting changed the file");
    } else if (written.readable) {
        FUZZ_CHECK(store.LitParametre("Langue") == language, "the setting does not read back");
    }

    // A lookup with a default of its own, then the first one again.
    Lookup(store, language, key + " 2", "Default");
    FUZZ_CHECK(Lookup(store, language, key) == text || !original.readable,
               "a later lookup differs");
    return 0;
}
