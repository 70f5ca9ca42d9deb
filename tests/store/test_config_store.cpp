/*
 * Runs ConfigStore on real XML files in temporary folders and judges it by the texts it answers,
 * the bytes left on disk and the inode of the file. The tests place a file first, make lookups or
 * setting calls, then compare the whole file with an expected string, so a changed quote, blank or
 * line end counts as a failure. StoreTest works on a copy of a fixture file, while SmallFile holds
 * a few lines of XML written for one case. Further tests cover unusable files, encodings,
 * leftovers of interrupted saves, and when the store reads its file again, inside a Pass and
 * outside one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/ConfigStore.h"
#include "tests/support/OpeningCounter.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using mx::test::ReadBytes;
using mx::test::TempFolder;
using mx::test::WriteBytes;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A save replaces the file by a new one, so an unchanged inode shows that nothing was saved even
// where a save would have written the same bytes.
ino_t Inode(const std::string& path) {
    // Zeroed first, so a failed stat gives inode 0 besides the reported failure. EXPECT does not
    // stop the caller, which goes on with that value.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// The entries of the language whose name attribute is exactly `name`, read with pugixml alone.
Entries EntriesOf(const std::string& path, const std::string& name) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(path.c_str()));
    // Searches the whole tree depth first and takes the first node with a matching value, whatever
    // the attribute is called, so Nom and NOM both serve. If none matches, the node is null, it
    // has no children and the result is empty.
    const pugi::xml_node language = document.find_node([&](pugi::xml_node node) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            // Compares byte for byte, unlike the store's own lookup, so callers must pass the
            // language as the file spells it.
            if (name == attribute.value()) {
                return true;
            }
        }
        return false;
    });
    Entries entries;
    for (const pugi::xml_node entry : language.children()) {
        if (entry.type() == pugi::node_element) {
            // pugixml's default parsing drops text that is only white space, so the indentation
            // between elements gives no nodes. The first child is therefore the key and its
            // sibling the text, whatever the two elements are named.
            const pugi::xml_node key = entry.first_child();
            entries.emplace_back(key.text().get(), key.next_sibling().text().get());
        }
    }
    return entries;
}

// Writes down the calls made on the list as strings in one sequence, so that a test can check
// their order too, for example that a selection comes straight after its own item. A clear is
// recorded like the rest and does not empty the record.
class RecordingList : public LanguageList {
  public:
    void clear() override { events.push_back("clear"); }
    void addItem(const std::string& text) override { events.push_back("add " + text); }
    void select(int index) override { events.push_back("select " + std::to_string(index)); }
    std::vector<std::string> events;
};

// Gives a test its own folder, store and copy of the fixture file. GoogleTest builds a new object
// for each test, so entries added by one are not seen by the next. The order of the members
// matters: the store is built from the path of the folder, which must exist before it.
struct StoreTest : ::testing::Test {
    TempFolder folder;
    ConfigStore store{folder.path().string()};
    // The bytes of the fixture as read from its source. Only the copy made in SetUp is handed to
    // the store, so this string stays the reference for the comparisons after a call.
    std::string original = ReadBytes(ETORQ_STORE_FIXTURE);

    void SetUp() override { WriteBytes(store.path(), original); }
    std::string onDisk() const { return ReadBytes(store.path()); }
    ino_t inode() const { return Inode(store.path()); }
};

// A store over a config.xml holding `content`.
struct SmallFile {
    TempFolder folder;
    ConfigStore store{folder.path().string()};
    // The store already exists when its file is written, so what it answers must come from reading
    // at a later call, not at construction.
    explicit SmallFile(const std::string& content) { WriteBytes(store.path(), content); }
    std::string onDisk() const { return ReadBytes(store.path()); }
    ino_t inode() const { return Inode(store.path()); }
};

// Puts the body directly between the root tags, without line breaks or indentation of its own. A
// test can therefore wrap the expected body in the same way and compare whole files byte for byte.
std::string Wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>" + body + "</Config>\n";
}

// config.xml holding one text for "a" and the Splash setting.
std::string TextAndSplash(const std::string& text, const std::string& splash = "True") {
    return Wrap("<Messages><L Nom='English'><M><K>a</K><T>" + text +
                "</T></M></L></Messages><Configuration><Splash>" + splash +
                "</Splash></Configuration>");
}

}  // namespace

// Checks the bytes after each case, so that the trace names the lookup at fault, and the inode
// once at the end, which also covers a save that would have written identical bytes.
TEST_F(StoreTest, KnownKeysAnswerInAnyCaseAndLeaveTheFileUntouched) {
    struct Case {
        std::string language, key, defaultText, expected;
    };
    // Language and key match without regard to case, accented letters included: "étalonnage fait"
    // finds its entry under "FRANÇAIS". The text comes back as the file spells it. The default
    // "--" does not replace the empty text of "Message", because an empty text is still a hit.
    const std::vector<Case> cases = {
        {"English", "Lire", "", "Read From e-Torq"},  // the file spells it "english"
        {"ENGLISH", "lIRE", "", "Read From e-Torq"},
        {"English", "Lire", "Lire", "Read From e-Torq"},  // a default does not replace a hit
        {"English", "Calibration done", "", "Calibration done"},  // stored in capitals
        {"English", "Are you sure ? ", "", "Are you sure?"},      // blanks on both sides
        {"English", "are you sure ?", "", "Are you sure?"},
        {"English", "Message", "--", ""},           // an entry may hold an empty text
        {"Français", "Lire", "", "Lire l'e-Torq"},  // attribute named NOM
        {"FRANÇAIS", "étalonnage fait", "", "Étalonnage terminé"},
    };
    const ino_t before = inode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + " / " + c.key);
        EXPECT_EQ(store.TraduitMessage(c.language, c.key, c.defaultText), c.expected);
        EXPECT_EQ(onDisk(), original);
    }
    EXPECT_EQ(inode(), before) << "a lookup that found its key saved the file";
    EXPECT_EQ(store.problem(), "");
}

// Looks each key up twice. The first call has to append an entry and save, the second has to find
// it. The cases share one file, so the expected entries are read again for each case and include
// what earlier cases added.
TEST_F(StoreTest, AMissingKeyIsAddedOnceUnchangedAndFoundTheNextTime) {
    struct Case {
        std::string language, key, defaultText, stored;
    };
    // With an empty default the key becomes its own text. With a default, that is stored instead:
    // "Sortir" gets "Quitter l'application".
    const std::vector<Case> cases = {
        {"English", "Raz CPU counters", "", "Raz CPU counters"},
        {"English", " et ", "", " et "},  // the key is stored as the caller gave it
        {"English", "Sortir", "Quitter l'application", "Quitter l'application"},
        {"Français", "Calibration done", "", "Calibration done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + " / " + c.key);
        // EntriesOf compares names exactly, so "English", which the store accepts, has to be
        // turned into the file's own "english" here.
        const std::string fileLanguage = c.language == "English" ? "english" : c.language;
        const std::string otherLanguage = c.language == "English" ? "Français" : "english";
        // Must be read before the lookup, which changes the file.
        Entries expected = EntriesOf(store.path(), fileLanguage);
        const Entries other = EntriesOf(store.path(), otherLanguage);

        EXPECT_EQ(store.TraduitMessage(c.language, c.key, c.defaultText), c.stored);
        // The entries are in file order, so this also requires the new entry to be the last of its
        // language.
        expected.emplace_back(c.key, c.stored);
        EXPECT_EQ(EntriesOf(store.path(), fileLanguage), expected);
        EXPECT_EQ(EntriesOf(store.path(), otherLanguage), other);

        const std::string afterAdding = onDisk();
        const ino_t savedFile = inode();
        // A different default shows where the answer comes from: had the first call not stored its
        // entry, "another default" would come back.
        EXPECT_EQ(store.TraduitMessage(c.language, c.key, "another default"), c.stored);
        EXPECT_EQ(onDisk(), afterAdding);
        EXPECT_EQ(inode(), savedFile);
    }
    // Counts the names in the folder, the default iterator being the end of the listing. One name
    // means that just config.xml remains after the saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "a temporary file was left behind";
}

// Builds the expected file by inserting one entry into the original bytes, so that a save that
// reformats anything elsewhere fails the comparison as well.
TEST_F(StoreTest, AnAddedEntryIsLaidOutLikeTheFirstAndTheRestOfTheFileIsKept) {
    store.TraduitMessage("Français", "Sortir", "Quitter");
    std::string expected = original;
    const std::string lastEntryOfFrench = "Étalonnage terminé</Texte>\n      </Message>";
    // find gives the start of the last French entry, and adding its length gives the place just
    // after its closing tag. The fixture must keep this entry last and indented by six and eight
    // blanks, or the inserted text will not match.
    expected.insert(expected.find(lastEntryOfFrench) + lastEntryOfFrench.size(),
                    "\n      <Message>\n        <Cle>Sortir</Cle>\n"
                    "        <Texte>Quitter</Texte>\n      </Message>");
    EXPECT_EQ(onDisk(), expected);
}

TEST_F(StoreTest, ALanguageNotInTheFileAnswersTheKeyAndAddsNothing) {
    // A language that is not there answers the key even though a default was passed: "Lire", not
    // "Lesen". The default is used where an entry is added or the file cannot be used.
    EXPECT_EQ(store.TraduitMessage("Deutsch", "Lire", "Lesen"), "Lire");
    EXPECT_EQ(store.TraduitMessage("", "Lire", ""), "Lire");
    EXPECT_EQ(onDisk(), original);  // saved, and saved exactly as it was
}

// Feeds small files of different shapes to the same lookup in "English". The inputs use single
// quotes and a save writes double ones, so the quotes in `after` tell a saved file from one left
// alone, even where no entry was added.
TEST(StoreLayouts, EveryMatchingLanguageIsVisitedAndTheFirstHitEndsTheLookup) {
    const std::string twoSections =
        "<Messages><L Nom='English'><M><K>a</K><T>first a</T></M></L></Messages>"
        "<Messages><L Nom='English'><M><K>b</K><T>second b</T></M></L></Messages>";
    struct Case {
        std::string name, body, key, expected, after;  // empty `after`: file unchanged
    };
    // A new entry takes the element names of the language's first entry, here M, K and T, if that
    // entry has both a key and a text. Otherwise it is built from Message, Cle and Texte. A key
    // missing in two sections of the same language is added to both.
    const std::vector<Case> cases = {
        {"hit in the second section, nothing saved", twoSections, "b", "second b", ""},
        {"missing everywhere, added to both", twoSections, "c", "c",
         "<Messages><L Nom=\"English\"><M><K>a</K><T>first a</T></M><M><K>c</K><T>c</T></M></L>"
         "</Messages><Messages><L Nom=\"English\"><M><K>b</K><T>second b</T></M>"
         "<M><K>c</K><T>c</T></M></L></Messages>"},
        {"a language without entries gets a sound one", "<Messages><L Nom='English'/></Messages>",
         "c", "c",
         "<Messages><L Nom=\"English\"><Message><Cle>c</Cle><Texte>c</Texte></Message></L>"
         "</Messages>"},
        {"a first entry without its text is not copied",
         "<Messages><L Nom='English'><M><K>a</K></M></L></Messages>", "c", "c",
         "<Messages><L Nom=\"English\"><M><K>a</K></M><Message><Cle>c</Cle><Texte>c</Texte>"
         "</Message></L></Messages>"},
        {"sections and attributes in other cases", "<MESSAGES><L nom='English'/></MESSAGES>", "c",
         "c",
         "<MESSAGES><L nom=\"English\"><Message><Cle>c</Cle><Texte>c</Texte></Message></L>"
         "</MESSAGES>"},
        {"other sections are not messages", "<Textes><L Nom='English'/></Textes>", "c", "c",
         "<Textes><L Nom=\"English\"/></Textes>"},
        {"of two entries of a key the first answers",
         "<Messages><L Nom='English'><M><K> A </K><T>first</T></M><M><K>a</K><T>second</T></M>"
         "</L></Messages>",
         "a", "first", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallFile file(Wrap(c.body));
        const ino_t before = file.inode();
        EXPECT_EQ(file.store.TraduitMessage("English", c.key, ""), c.expected);
        EXPECT_EQ(file.onDisk(), Wrap(c.after.empty() ? c.body : c.after));
        // Ties the two facts together: the inode stays the same exactly when the case expects no
        // change. "Other sections are not messages" does expect a new inode, since the file is
        // saved with nothing added.
        EXPECT_EQ(file.inode() == before, c.after.empty());
        // The second call passes another default and must still give the first answer, either
        // because the entry is now found or, where the language is in no message section, because
        // the key itself is answered.
        EXPECT_EQ(file.store.TraduitMessage("English", c.key, "other"), c.expected);
    }
}

TEST(StoreLayouts, AnEntryAddedForOneNameOfALanguageAnswersItsOtherName) {
    // Two attributes that both read NOM: the first visit adds the entry, the second finds it;
    // nothing is saved, as when a hit ends a lookup.
    const std::string body =
        "<Messages><L Nom='English' NOM='English'><M><K>a</K><T>x</T></M></L></Messages>";
    SmallFile file(Wrap(body));
    EXPECT_EQ(file.store.TraduitMessage("English", "c", ""), "c");
    EXPECT_EQ(file.onDisk(), Wrap(body));
    // Answering "other" here shows that the entry made by the first call was not kept: with "c"
    // remembered, in the file or in the store, the answer would be "c" again.
    EXPECT_EQ(file.store.TraduitMessage("English", "c", "other"), "other");
    EXPECT_EQ(file.onDisk(), Wrap(body));
}

// Selection is stricter than lookup: "English" finds texts under "english" but selects nothing in
// the list. The index counts from 0, and select follows the matching item before the next one is
// added.
TEST_F(StoreTest, TheLanguageListShowsTheFileAndSelectsOnlyAnExactName) {
    struct Case {
        std::string selected;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"English", {"clear", "add english", "add Français"}},
        {"english", {"clear", "add english", "select 0", "add Français"}},
        {"Français", {"clear", "add english", "add Français", "select 1"}},
        {"", {"clear", "add english", "add Français"}},
    };
    const ino_t before = inode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        RecordingList list;
        store.RemplitListeLangues(list, c.selected);
        EXPECT_EQ(list.events, c.events);
    }
    EXPECT_EQ(inode(), before);
}

TEST(StoreSettings, SettingsAreReadUnderConfigurationOrGiveTheirDefaults) {
    struct Case {
        std::string name, body;
        bool splash, maintenance, testRandom;
        // Nothing means that the setting is absent, which differs from a setting that is there
        // with an empty text.
        std::optional<std::string> language;
    };
    // A setting comes from the first place that holds it, not from the first section alone: with
    // two sections, Langue is "A" from the first, while Splash, absent there, is read as 0 from
    // the second. The section may lie at another depth, but its name and those of the settings
    // must match in case.
    const std::vector<Case> cases = {
        {"no settings at all", "", true, false, false, std::nullopt},
        {"empty section", "<Configuration/>", true, false, false, std::nullopt},
        {"set",
         "<Configuration><Splash>False</Splash><Maintenance>true</Maintenance>"
         "<TestRandom>1</TestRandom><Langue>Français</Langue></Configuration>",
         false, true, true, "Français"},
        {"section deeper in the file",
         "<Options><Configuration><Splash>0</Splash></Configuration></Options>", false, false,
         false, std::nullopt},
        {"the first of two sections counts",
         "<Configuration><Langue>A</Langue></Configuration>"
         "<Configuration><Langue>B</Langue><Splash>0</Splash></Configuration>",
         false, false, false, "A"},
        {"names are exact",
         "<configuration><Splash>0</Splash></configuration>"
         "<Configuration><splash>0</splash></Configuration>",
         true, false, false, std::nullopt},
        {"outside any section", "<Splash>0</Splash><Maintenance>1</Maintenance>", true, false,
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallFile file(Wrap(c.body));
        const ino_t before = file.inode();
        EXPECT_EQ(file.store.LitOptionSplash(), c.splash);
        EXPECT_EQ(file.store.LitOptionMaintenance(), c.maintenance);
        EXPECT_EQ(file.store.LitOptionBooleenne("TestRandom", false), c.testRandom);
        EXPECT_EQ(file.store.LitParametre("Langue"), c.language);
        EXPECT_EQ(file.inode(), before);
    }
}

// Puts the same text into two settings with opposite defaults, true for Splash and false for
// Maintenance. A text that is no boolean must therefore give two different answers, which tells a
// default from a value that was read.
TEST(StoreSettings, BooleansAreTrueFalseOrANumberElseTheDefault) {
    struct Case {
        std::string text;
        std::optional<bool> value;  // nothing: the setting's default
    };
    // Blanks around the text and its case do not matter, and a number is true unless it is zero,
    // so "-1" and "2.5" are true and "0.0" is false. The whole text must be a number: "1x" falls
    // back to the default, and so does "nan".
    const std::vector<Case> cases = {
        {"True", true},        {"FALSE", false},       {" true ", true},      {"1", true},
        {"-1", true},          {"0", false},           {"0.0", false},        {"2.5", true},
        {"+3", true},          {"", std::nullopt},     {"yes", std::nullopt}, {"1x", std::nullopt},
        {"nan", std::nullopt}, {"Vrai", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        SmallFile file(Wrap("<Configuration><Splash>" + c.text + "</Splash><Maintenance>" + c.text +
                            "</Maintenance></Configuration>"));
        EXPECT_EQ(file.store.LitOptionSplash(), c.value.value_or(true));
        EXPECT_EQ(file.store.LitOptionMaintenance(), c.value.value_or(false));
    }
}

TEST_F(StoreTest, WritingASettingChangesOnlyItsTextAndAMissingOneNothing) {
    const ino_t before = inode();
    // The fixture has no Rapport setting. Writing it must neither create it nor save the file,
    // unlike a lookup, which adds a missing message.
    store.EcritParametre("Rapport", "455");
    EXPECT_EQ(onDisk(), original);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(store.LitParametre("Rapport"), std::nullopt);

    store.EcritParametre("Langue", "Français");
    std::string expected = original;
    // Replaces 15 characters: 8 for "<Langue>" and 7 for "English".
    expected.replace(expected.find("<Langue>English"), 15, "<Langue>Français");
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(store.LitParametre("Langue"), "Français");
}

TEST(StoreSettings, AnotherFileCanBeNamedForSettings) {
    TempFolder folder;
    ConfigStore store(folder.path().string());
    const std::string other = folder.file("other.xml");
    WriteBytes(other, Wrap("<Configuration><Rapport>0</Rapport></Configuration>"));
    // The third argument names the file to use in place of config.xml, for writing and for reading
    // alike.
    store.EcritParametre("Rapport", "455", other);
    EXPECT_EQ(store.LitParametre("Rapport", other), "455");
    EXPECT_EQ(store.LitParametre("Rapport"), std::nullopt);  // config.xml does not exist
    EXPECT_FALSE(std::filesystem::exists(store.path()));
}

// Makes the same calls on files that cannot be read or parsed. Each must give a usable answer,
// report a problem and leave the folder as it was, with no file created where there was none.
TEST(StoreFailures, AFileThatCannotBeUsedIsLeftAsItWasAndLookupsStillAnswer) {
    struct Case {
        std::string name;
        std::optional<std::string> content;  // nothing: no file at all
    };
    // The cut at 70 characters falls inside the language name: declaration and line end take 39,
    // the two opening tags 18, which leaves "<L Nom='Engli". The string with \xE7 is split because
    // the "a" after it would otherwise be read as a further hexadecimal digit.
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"cut short", Wrap("<Messages><L Nom='English'><M><K>Lire</K>").substr(0, 70)},
        {"no root", "<?xml version=\"1.0\"?>\n<!-- nothing else -->\n"},
        {"two roots", "<Config/><Config/>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<Config/>\n"},
        {"bytes that are not UTF-8",
         "<Config><Messages><L Nom='Fran\xE7"
         "ais'/></Messages>"
         "<Configuration><Splash>0</Splash></Configuration></Config>"},
        {"ASCII with a high byte", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><C>\xE9</C>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ConfigStore store(folder.path().string());
        if (c.content) {
            WriteBytes(store.path(), *c.content);
        }
        EXPECT_EQ(store.TraduitMessage("English", "Lire", ""), "Lire");
        // In a file that cannot be used, a given default is the answer, whereas a usable file that
        // lacks the language answers the key.
        EXPECT_EQ(store.TraduitMessage("English", "Lire", "Read From e-Torq"), "Read From e-Torq");
        RecordingList list;
        store.RemplitListeLangues(list, "English");
        EXPECT_EQ(list.events, std::vector<std::string>{"clear"});
        // One case holds Splash 0 next to bytes that are not UTF-8. Getting true here, and no
        // value from LitParametre below, shows that such a file is refused as a whole rather than
        // read in part.
        EXPECT_TRUE(store.LitOptionSplash());
        EXPECT_FALSE(store.LitOptionMaintenance());
        EXPECT_EQ(store.LitParametre("Splash"), std::nullopt);
        store.EcritParametre("Splash", "True");
        // Speaks of the write just above, since problem() tells about the last call only.
        EXPECT_NE(store.problem(), "");

        EXPECT_EQ(std::filesystem::exists(store.path()), c.content.has_value());
        if (c.content) {
            EXPECT_EQ(ReadBytes(store.path()), *c.content);
        }
        // A temporary file left by a failed attempt would raise the count above that of the file
        // placed by the case.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
                  c.content ? 1 : 0);
    }
}

TEST(StoreFailures, AFolderInPlaceOfTheFileIsReportedAndLeftAlone) {
    TempFolder folder;
    ConfigStore store(folder.path().string());
    std::filesystem::create_directory(store.path());
    EXPECT_EQ(store.TraduitMessage("English", "Lire", ""), "Lire");
    EXPECT_NE(store.problem(), "");
    EXPECT_TRUE(std::filesystem::is_directory(store.path()));
}

TEST(StoreFailures, ASaveThatCannotBeMadeKeepsTheOldFileAndSaysWhy) {
    TempFolder folder;
    ConfigStore store(folder.path().string());
    // A name so long that no temporary name can be made beside it.
    const std::string path = folder.file(std::string(250, 'c') + ".xml");
    const std::string content = Wrap("<Configuration><Langue>English</Langue></Configuration>");
    WriteBytes(path, content);
    store.EcritParametre("Langue", "Français", path);
    EXPECT_NE(store.problem(), "");
    EXPECT_EQ(ReadBytes(path), content);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    EXPECT_EQ(store.LitParametre("Langue", path), "English");
    EXPECT_EQ(store.problem(), "");  // the problem is that of the last call only
}

// Old and recent times lie at 11 and 9 minutes, on either side of the age at which a leftover
// counts as stale. Both are taken once, before the files are made.
TEST(StoreFiles, StaleTemporaryFilesOfKilledSavesAreRemovedAndOnlyThose) {
    TempFolder folder;
    ConfigStore store(folder.path().string());
    WriteBytes(store.path(), Wrap(""));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(11);
    const auto recent = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(9);
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    // To be removed, a name must be config.xml, a dot and exactly six letters or digits, and the
    // file must be old. The cases break one condition at a time: too recent, three or seven
    // characters, a hyphen, another base name, and a letter where the dot should be.
    const std::vector<Case> cases = {
        {"config.xml.Ab3xZ9", true, true},   {"config.xml.q1w2e3", true, true},
        {"config.xml.Ab3xZ8", false, false},  // perhaps another instance saving right now
        {"config.xml.bak", true, false},     {"config.xml.Ab3xZ9x", true, false},
        {"config.xml.Ab3-Z9", true, false},  {"other.xml.Ab3xZ9", true, false},
        {"config.xmlXAb3xZ9", true, false},
    };
    for (const Case& c : cases) {
        WriteBytes(folder.file(c.name), "<Config><Tronq");
        // Has to come after the write, which sets the time to now.
        std::filesystem::last_write_time(folder.file(c.name), c.old ? old : recent);
    }
    // The name and the age fit a leftover, so being a directory is all that keeps it.
    std::filesystem::create_directory(folder.file("config.xml.Dir123"));
    std::filesystem::last_write_time(folder.file("config.xml.Dir123"), old);
    // The link points at config.xml, so the last check of the test also shows that the file behind
    // it was not touched.
    std::filesystem::create_symlink(store.path(), folder.file("config.xml.Lnk123"));

    store.RemoveStaleTemporaryFiles();
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(folder.file(c.name)), !c.removed) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("config.xml.Dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("config.xml.Lnk123")));
    EXPECT_EQ(ReadBytes(store.path()), Wrap(""));
}

TEST(StoreFiles, ASaveKeepsThePermissionsLineEndsAndByteOrderMark) {
    const std::string body =
        "<Messages>\r\n  <L Nom=\"English\">\r\n    <M><K>a</K><T>b</T></M>"
        "\r\n  </L>\r\n</Messages>";
    SmallFile file("\xEF\xBB\xBF<Config>" + body + "</Config>\r\n");
    // A save puts a new file in place of the old one, and a new file does not inherit a mode by
    // itself. The mode set here has to be carried over by the save.
    chmod(file.store.path().c_str(), 0640);
    EXPECT_EQ(file.store.TraduitMessage("English", "c", "d"), "d");
    EXPECT_EQ(file.onDisk(),
              "\xEF\xBB\xBF<Config><Messages>\r\n  <L Nom=\"English\">\r\n"
              "    <M><K>a</K><T>b</T></M>\r\n    <M><K>c</K><T>d</T></M>\r\n"
              "  </L>\r\n</Messages></Config>\r\n");
    struct stat status {};
    ASSERT_EQ(stat(file.store.path().c_str(), &status), 0);
    // The mask drops the bits for the file type and keeps the permissions with the set-ID and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(StoreFiles, AFileInADeclaredSingleByteEncodingIsReadAndSavedInIt) {
    struct Case {
        std::string encoding;
        std::string euroOnDisk;  // how the euro sign added below is written
    };
    // ISO-8859-1 has no euro sign, so it must be written as a character reference, 8364 being
    // U+20AC in decimal. In windows-1252 it is the single byte 80.
    const std::vector<Case> cases = {
        {"ISO-8859-1", "&#8364;"},
        {"windows-1252", "\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"" + c.encoding + "\"?>\n";
        // The literals are split after \xE7 because the following "a" is a hexadecimal digit and
        // would become part of the escape.
        SmallFile file(declaration +
                       "<Config><Messages><L Nom=\"Fran\xE7"
                       "ais\"><M><K>Lire</K>"
                       "<T>Lire l'\xE9tat</T></M></L></Messages></Config>\n");
        // Callers pass and receive UTF-8 whatever the encoding of the file: the byte E9 on disk
        // comes back as the two bytes of "é".
        EXPECT_EQ(file.store.TraduitMessage("Français", "Lire", ""), "Lire l'état");
        EXPECT_EQ(file.store.TraduitMessage("FRANÇAIS", "Arrêt Moteur", "Arrêt 5 €"), "Arrêt 5 €");
        EXPECT_EQ(file.onDisk(), declaration +
                                     "<Config><Messages><L Nom=\"Fran\xE7"
                                     "ais\"><M><K>Lire</K>"
                                     "<T>Lire l'\xE9tat</T></M><M><K>Arr\xEAt Moteur</K>"
                                     "<T>Arr\xEAt 5 " +
                                     c.euroOnDisk + "</T></M></L></Messages></Config>\n");
        EXPECT_EQ(file.store.TraduitMessage("Français", "arrêt moteur", ""), "Arrêt 5 €");
    }
}

TEST(StoreFiles, AUtf16FileIsReadAndSavedAsUtf16) {
    // Writes the byte order mark FF FE, then the low byte of a unit before its high byte: "€",
    // U+20AC, becomes AC 20.
    auto utf16le = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    SmallFile file(
        utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Config><Messages>"
                u"<L Nom=\"Français\"><M><K>a</K><T>é</T></M></L></Messages></Config>\n"));
    EXPECT_EQ(file.store.TraduitMessage("Français", "a", ""), "é");
    file.store.TraduitMessage("Français", "€", "");
    EXPECT_EQ(file.onDisk(),
              utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Config><Messages>"
                      u"<L Nom=\"Français\"><M><K>a</K><T>é</T></M><M><K>€</K><T>€</T></M></L>"
                      u"</Messages></Config>\n"));
}

TEST(StoreFiles, AnEditOfTheFileTakesEffectAtTheNextCall) {
    SmallFile file(TextAndSplash("one", "True"));
    EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "one");
    EXPECT_TRUE(file.store.LitOptionSplash());
    // Same size, same inode, most likely the same file times: its bytes tell.
    WriteBytes(file.store.path(), TextAndSplash("two", "0000"));
    EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "two");
    EXPECT_FALSE(file.store.LitOptionSplash());
}

// Edits, breaks and removes the file while a Pass is open. The answers must stay those of the file
// as the first call of the pass found it, and the edit made last must show once the outer pass has
// ended.
TEST(StorePasses, APassWorksOnTheFileAsItBeganAndAnEditTakesEffectAfterIt) {
    SmallFile file(TextAndSplash("one"));
    const std::string path = file.store.path();
    {
        const ConfigStore::Pass pass(file.store);
        EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "one");
        WriteBytes(path, TextAndSplash("two, longer", "False"));
        EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "one");
        {
            // The file now says False, so true shows that a nested pass goes on with the content
            // of the outer one. Its end does not end the outer pass either, as the next lookup
            // still answers "one".
            const ConfigStore::Pass inner(file.store);
            EXPECT_TRUE(file.store.LitOptionSplash());
        }
        // Not even looked at: a file gone meanwhile is no problem yet.
        std::filesystem::remove(path);
        EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "one");
        EXPECT_EQ(file.store.problem(), "");
        WriteBytes(path, TextAndSplash("three"));
    }
    EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "three");
    {
        const ConfigStore::Pass pass(file.store);
        // Removed after the pass was opened but before its first call. The lookup fails, so
        // opening a pass does not by itself take hold of the content: the first call does.
        std::filesystem::remove(path);
        EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "a");
        EXPECT_NE(file.store.problem(), "");
    }
}

TEST(StorePasses, WhatAPassSavesIsWhatItWorksOnAfterwards) {
    SmallFile file(TextAndSplash("one"));
    const ConfigStore::Pass pass(file.store);
    EXPECT_EQ(file.store.TraduitMessage("English", "b", "bee"), "bee");  // added and saved
    EXPECT_EQ(file.store.TraduitMessage("English", "b", "other"), "bee");
    file.store.EcritParametre("Splash", "False");
    EXPECT_FALSE(file.store.LitOptionSplash());
    // Two saves were made in one pass. Finding both the setting and the added entry shows that the
    // second started from the result of the first and did not undo it.
    EXPECT_NE(file.onDisk().find("<Splash>False</Splash>"), std::string::npos);
    EXPECT_NE(file.onDisk().find("<T>bee</T>"), std::string::npos);
}

// With no step for the file system's times, any stamp of a file written before it was taken has
// settled, so the stamp alone tells an unchanged file, and any other version of it is read.
TEST(StoreFiles, AnUnchangedFileIsNotReadAgainOnceItsStampHasSettled) {
    TempFolder folder;
    ConfigStore store(folder.path().string(), std::chrono::nanoseconds(0));
    const std::string path = store.path();
    WriteBytes(path, TextAndSplash("one"));
    // Created after the file is written, so that this write is not counted. The three calls that
    // follow may open the file just once between them.
    test::OpeningCounter openings(folder.path().string(), "config.xml");
    EXPECT_EQ(store.TraduitMessage("English", "a", ""), "one");
    EXPECT_TRUE(store.LitOptionSplash());
    EXPECT_EQ(store.TraduitMessage("English", "a", ""), "one");
    EXPECT_EQ(openings.count(), 1);

    // The cases build on each other: the last expects "five" because the one before it put that
    // text there.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* text;
        int openings;  // to look at the file and read it once
    } cases[] = {
        {"rewritten longer", [&] { WriteBytes(path, TextAndSplash("four")); }, "four", 2},
        {"replaced, same size",
         [&] {
             // "five" is as long as "four", so the size cannot give the change away. The rename
             // puts a different file under the old name.
             WriteBytes(path + ".new", TextAndSplash("five"));
             std::filesystem::rename(path + ".new", path);
         },
         "five", 2},
        {"touched, same bytes",
         [&] {
             // Leaves the access time alone and sets the modification time to one second after the
             // epoch. The stamp then differs although the bytes do not: the file is opened once to
             // look at it, but not read anew.
             const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         "five", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Taken after the change, so its own openings do not count. Of the two lookups that
        // follow, the first accounts for the expected number and the second must add none.
        const int before = openings.count();
        EXPECT_EQ(store.TraduitMessage("English", "a", ""), c.text);
        EXPECT_EQ(store.TraduitMessage("English", "a", ""), c.text);
        EXPECT_EQ(openings.count() - before, c.openings);
    }
}

TEST(StoreFiles, CarriageReturnsInTextsAndInstructionsSurviveASave) {
    const std::string original = Wrap(
        "<?note first line\r\nsecond line?><Messages><L Nom='English'><M><K>a</K>"
        "<T>one&#13;&#10;two</T></M></L></Messages>");
    SmallFile file(original);
    EXPECT_EQ(file.store.TraduitMessage("English", "b", ""), "b");  // adds and saves
    EXPECT_EQ(file.store.TraduitMessage("English", "a", ""), "one\r\ntwo");
    // The file has a line ended by CR LF, so it is saved with CR LF line ends.
    const std::string saved = file.onDisk();
    EXPECT_NE(saved.find("<?note first line\r\nsecond line?>"), std::string::npos) << saved;
    // An XML parser turns a literal CR LF into a single LF, so the carriage return of the text has
    // to be saved as a reference. Reading gives CR from "&#13;" and LF from the line end:
    // "one\r\ntwo" as before.
    EXPECT_NE(saved.find("<T>one&#13;\r\ntwo</T>"), std::string::npos) << saved;
    // A second save of what the first one wrote must give the same bytes. Otherwise carriage
    // returns would pile up or vanish from save to save.
    file.store.TraduitMessage("Deutsch", "a", "");  // saves again, adding nothing
    EXPECT_EQ(file.onDisk(), saved);
}

// XML allows a declaration only at the very start. The comment before it makes the file unusable,
// even though the setting to be written is there and could be found.
TEST(StoreFailures, ADeclarationAfterTheStartIsRefusedAndTheFileLeftAlone) {
    const std::string content =
        "<!-- c --><?xml version=\"1.0\" encoding=\"bogus\"?><Config><Configuration>"
        "<Langue>English</Langue></Configuration></Config>";
    SmallFile file(content);
    file.store.EcritParametre("Langue", "Français");
    EXPECT_NE(file.store.problem(), "");
    EXPECT_EQ(file.onDisk(), content);
}

TEST(StoreFiles, TheLanguageListsClickHandlingMayUseTheStore) {
    SmallFile file(
        Wrap("<Messages><L Nom='English'><M><K>a</K><T>b</T></M></L>"
             "<L Nom='Français'><M><K>a</K><T>c</T></M></L></Messages>"));
    // Calls back into the store from within RemplitListeLangues, as a window may do when a
    // selection fires its handler. The lookup adds an entry and saves while the languages are
    // still being listed, and the listing must go on to "Français" undisturbed.
    struct TranslatingList : RecordingList {
        explicit TranslatingList(ConfigStore& store) : store(store) {}
        void select(int index) override {
            RecordingList::select(index);
            events.push_back(store.TraduitMessage("English", "added on click", ""));
        }
        ConfigStore& store;
    } list(file.store);
    file.store.RemplitListeLangues(list, "English");
    EXPECT_EQ(list.events, (std::vector<std::string>{"clear", "add English", "select 0",
                                                     "added on click", "add Français"}));
    // With the default "other" refused, the entry made from inside the callback is shown to have
    // been stored.
    EXPECT_EQ(file.store.TraduitMessage("English", "added on click", "other"), "added on click");
}
