// The loader's texts: the language they are in and their look-up in config.xml.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loader/LoaderTexts.h"
#include "loader/Text.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using namespace mx::test;

TEST(LoaderTexts, SpeakTheOptionsLanguageElseTheLastChosenElseEnglish) {
    struct Case {
        std::string name;
        std::string commandLine;
        std::string lastChosen;  // the setting Langue of config.xml
        std::string language;
        std::string erased;  // the text of "Erreur effacement"
    };
    const std::vector<Case> cases = {
        {"the launcher's option", "LANGUE=Fran\u00e7ais ;device=e-TorqMX33;try_both;USBID=1",
         "English", "Fran\u00e7ais", "Erreur effacement"},
        {"in any case, blanks around", "  langue = FRAN\u00c7AIS ;usbid=1", "English",
         "FRAN\u00c7AIS", "Erreur effacement"},
        {"the last one given", "LANGUE=Fran\u00e7ais;usbid=1;LANGUE=English", "Fran\u00e7ais",
         "English", "Erase error"},
        {"no option: the language last chosen", "device=e-TorqMX33;usbid=1", "Fran\u00e7ais",
         "Fran\u00e7ais", "Erreur effacement"},
        {"a language the file lacks", "LANGUE=Deutsch;usbid=1", "Fran\u00e7ais", "Fran\u00e7ais",
         "Erreur effacement"},
        {"neither in the file", "LANGUE=Deutsch", "Klingon", "English", "Erase error"},
        {"no options at all", "", "English", "English", "Erase error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string file = ReadBytes(ETORQ_SHIPPED_CONFIG);
        const std::string shipped = "<Langue>English</Langue>";
        ASSERT_NE(file.find(shipped), std::string::npos);
        file.replace(file.find(shipped), shipped.size(), "<Langue>" + c.lastChosen + "</Langue>");
        WriteBytes(folder.file("config.xml"), file);
        LoaderTexts texts(folder.path().string(), c.commandLine);
        EXPECT_EQ(texts.language(), c.language);
        EXPECT_EQ(texts("Erreur effacement"), c.erased);
        EXPECT_EQ(texts.translate()("Programmation"),
                  c.erased == "Erase error" ? "Programming" : "Programmation");
        // Found, so the file is left as it was.
        EXPECT_EQ(ReadBytes(folder.file("config.xml")), file);
    }
}

TEST(LoaderTexts, WithoutConfigXmlTheKeysAreTheTexts) {
    TempFolder folder;
    LoaderTexts texts(folder.path().string(), "LANGUE=Fran\u00e7ais");
    EXPECT_EQ(texts.language(), "English");
    EXPECT_EQ(texts("Erreur effacement"), "Erreur effacement");
    EXPECT_EQ(texts("Write error!"), "Write error!");
    EXPECT_FALSE(std::filesystem::exists(folder.file("config.xml")));
}

TEST(LoaderTexts, FillPutsTheValuesInTheirPlaces) {
    struct Case {
        std::string text;
        std::vector<std::string> values;
        std::string filled;
    };
    const std::vector<Case> cases = {
        {"%1 to %2", {"0x000200", "0x0002FF"}, "0x000200 to 0x0002FF"},
        {"%2 \u00e0 %1 l\u00e0 o\u00f9", {"a", "b"}, "b \u00e0 a l\u00e0 o\u00f9"},
        {"a value is not read again: %1 %2", {"%2", "x"}, "a value is not read again: %2 x"},
        {"no value for %3, 100% and a last %", {"a", "b"}, "no value for %3, 100% and a last %"},
        {"%1%1", {"ab"}, "abab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string filled;
        switch (c.values.size()) {
            case 1:
                filled = Fill(c.text, {c.values[0]});
                break;
            default:
                filled = Fill(c.text, {c.values[0], c.values[1]});
                break;
        }
        EXPECT_EQ(filled, c.filled);
    }
}
