/*
 * Checks the text summary of the settings and the report dialog that writes it to a file. The
 * summary is built from the form's controls, in a blue version after a read and a black one after
 * an edit. The report adds the date, the order number, the actuator's identity and the user's
 * comments, and converts the whole to a single-byte code page. The tests compare complete texts
 * and files, so wording, line ends and order all count. Names that could lead out of the folder,
 * or that hold control characters, must leave nothing on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "device/Encodings.h"
#include "platform/CodePage.h"
#include "protocol/MemoryMap.h"
#include "screen/Fields.h"
#include "screen/Records.h"
#include "screen/Report.h"
#include "screen/Summary.h"
#include "screen/Units.h"
#include "tests/reading/ReadingFixture.h"

using namespace mx;

namespace {

// Builds the part of the screen that a summary needs, without any read: the settings are typed
// into the controls.
struct SummaryTest : test::ReadingFixture {
    Units units{screen};
    Summary summary{screen};
    Fields fields{screen};

    SummaryTest() {
        // The objects find each other through the screen, so they have to be registered before the
        // calls below make one of them use another.
        screen.units = &units;
        screen.summary = &summary;
        screen.fields = &fields;
        // A change of range refreshes the summary in its edited form, so the tests ask for the
        // version they want themselves.
        units.onRangeShown = [this] { summary.Donne_Resume(false); };
        units.Donne_ListeUnites();
        units.Donne_ListeCalibration();
        // The unit lists must be filled before an entry can be selected. Entry 1 is PSI-bar, and
        // typing 200 on the left-hand side makes the right-hand side 13.79 bar.
        form("ListeUnites").setSelected(1);
        type("ValeurEtalonnageHaut", 1, "200");
        form("ValeurAction").setText("30");
        form("ValeurRepos").setText("60");
        form("BandeMorte").setText("120");
    }
};

// Records whether the dialog asked to be hidden.
struct HideObserver : form::FormObserver {
    void controlChanged(form::Control&, form::Property) override {}
    void focusRequested(form::Control&) override {}
    void busyChanged(bool) override {}
    void operationChanged() override {}
    // Hiding is how the dialog closes after a report, so this count tells a completed report from
    // a refused one.
    void hideRequested() override { ++hides; }
    int hides = 0;
};

struct ReportTest : SummaryTest {
    Report report{screen};
    HideObserver observer;

    ReportTest() {
        report.form().setObserver(&observer);
        // The identity the report names is the one read from the actuator.
        screen.image.version = {FirmwareVersion{23, 2, 0, 70}, Outcome::Read};
        // The image keeps one outcome for each byte, so the serial number is stored as four bytes,
        // each marked as read.
        const ByteArray serial = EntierVersOctets(4711);
        for (int k = 0; k < 4; ++k) {
            screen.image.store(address::kSerialNumber + k, serial[k], Outcome::Read);
        }
        // Puts the after-read summary in the form, which the report then copies.
        summary.Donne_Resume(true);
    }
    form::Control& dialog(const std::string& name) { return report.form()(name); }
    std::string print(const std::string& order) {
        dialog("Commande").setText(order);
        // Calls the button's handler directly, so the dialog need not be shown or its form loaded.
        report.PrintReport_Click();
        return order;
    }
    std::vector<std::string> filesInFolder() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        // The order in which a directory is listed is not defined, so the names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The summary expected after a read with the fixture's settings. Labels without a translation in
// the test's store appear in their built-in French, next to the English ones.
const char* const kReadSummary =
    "Selected Language-->English\r\n"
    "\r\nDisplay\r\n"
    "Lecture en continu-->No\r\n"
    "\r\nSet Range\r\n"
    "Selected Units-->PSI-bar\r\n"
    "4 mA Output in PSI-->0.0\r\n"
    "4 mA Output in bar-->0.00\r\n"
    "20 mA Output in PSI-->200\r\n"
    "20 mA Output in bar-->13.79\r\n"
    "\r\nConfiguration\r\n"
    "Contrôle de l'action Action  (Secs)-->30\r\n"
    "Contrôle de l'action Repos  (Secs)-->60\r\n"
    "Dead Band (Tops)-->120\r\n";

}  // namespace

TEST_F(SummaryTest, AfterAReadItIsBlueWithoutTheCalibrationMode) {
    summary.Donne_Resume(true);
    EXPECT_EQ(form("LeResume").text(), kReadSummary);
    EXPECT_EQ(form("LeResume").foreColor(), form::colors::kBlue);
}

TEST_F(SummaryTest, AfterAnEditItIsBlackWithTheModeAndTheTurnsOfTheStaticMode) {
    summary.Donne_Resume(true);
    form("LectureContinu").setChecked(true);
    summary.Donne_Resume(false);
    std::string expected = kReadSummary;
    // The five characters of "-->No" occur once, on the continuous reading line, so replacing the
    // first match changes that line alone.
    expected.replace(expected.find("-->No"), 5, "-->Yes");
    // The insertion goes before the line break that precedes the Configuration heading, so the
    // empty line between the two sections is kept.
    expected.insert(expected.find("\r\nConfiguration"),
                    "Calibration Mode-->Static Calibration\r\n"
                    "Turns to Low Point-->1\r\n"
                    "Turns to High Point-->2\r\n");
    EXPECT_EQ(form("LeResume").text(), expected);
    EXPECT_EQ(form("LeResume").foreColor(), form::colors::kBlack);

    form("ModeCalibration").setSelected(1);
    summary.Donne_Resume(false);
    // The two line ends in a row show that the section ends right after the mode: the numbers of
    // turns belong to the static mode only.
    EXPECT_NE(form("LeResume").text().find("Calibration Mode-->Dynamic Calibration\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(form("LeResume").text().find("Turns to"), std::string::npos);
}

TEST_F(SummaryTest, LabelsComeFromTheCurrentLanguage) {
    // The store's file is replaced after the fixture was built, so the new label can appear only
    // if the text is looked up again.
    test::WriteBytes(store.path(),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><messages>"
                     "<Langue Nom=\"Français\"><Message><Cle>Selected Language</Cle>"
                     "<Texte>Langue choisie</Texte></Message></Langue></messages></Config>\n");
    form("ListeLangues").setSelected(1);
    summary.Donne_Resume(true);
    EXPECT_EQ(form("LeResume").text().rfind("Langue choisie-->Français\r\n", 0), 0u);
}

TEST_F(ReportTest, LoadingTranslatesTheCaptionsByControlName) {
    EXPECT_EQ(report.form().caption(), "eTorqMX33 - Production");
    EXPECT_EQ(dialog("PrintReport").toolTip(), "lecture des paramètres");
    report.Form_Load();
    EXPECT_EQ(dialog("LabelNumeroCommande").text(), "N° de Commande");  // added with its caption
    // Loading stored the dialog's own caption under the control's name, so the lookup returns that
    // text and not the default passed here.
    EXPECT_EQ(store.TraduitMessage("English", "PrintReport", "other"), "Rapport");
    EXPECT_EQ(dialog("Commande").text(), "");  // no caption, left alone
}

TEST_F(ReportTest, AnOrderNumberNamesALogFileInTheProgramFolder) {
    dialog("Commentaires").setText("Valve 3\nchecked");
    print("1234");
    EXPECT_EQ(observer.hides, 1);
    // Accented characters are written as single bytes in the expected text, and the line feed
    // inside the comments must come out as a carriage return and line feed.
    const std::string expected = std::string(" \r\n") + std::string(42, '-') +
                                 "\r\n17/05/2024 14:30:05\r\n \r\n"
                                 "N\xB0 de Commande 1234\r\n \r\n"
                                 "Version : (23) 2.70\r\n"
                                 "N\xB0 de s\xE9rie : 4711\r\n" +
                                 ToWindows1252(kReadSummary) +
                                 "\r\n"
                                 "Valve 3\r\nchecked\r\n"
                                 " \r\n";
    EXPECT_EQ(test::ReadBytes(folder.file("1234.log")), expected);

    print("1234");
    const std::string twice = test::ReadBytes(folder.file("1234.log"));
    // The second report is appended. Both entries are identical because the test's clock has not
    // moved between them.
    EXPECT_EQ(twice, expected + expected);
    EXPECT_EQ(dialog("Commande").text(), "1234");  // the dialog keeps its texts
    EXPECT_EQ(dialog("Commentaires").text(), "Valve 3\nchecked");
}

TEST_F(ReportTest, AnOrderNumberWithALogExtensionIsKeptAsItIs) {
    print("A.LOG");
    print("b.Log");
    print("c.log.old");
    // The extension is recognised in any letter case. The third name also stays as it is, although
    // .log is not at its end. config.xml is the store's own file, which shares the folder.
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"A.LOG", "b.Log", "c.log.old", "config.xml"}));
}

TEST_F(ReportTest, AnOrderNumberOutsideTheFolderIsRefusedAndNothingIsWritten) {
    const std::filesystem::path sub = folder.path() / "sub";
    std::filesystem::create_directory(sub);
    const std::string configBefore = test::ReadBytes(store.path());
    // The list covers the parent folder, both separators, a drive letter and an absolute path.
    // "a..b" would stay inside the folder but is refused as well, because the rule looks at the
    // characters and not at where the path leads.
    const char* refused[] = {"../1234", "sub/1234",  "sub\\1234", "C:1234",
                             "..",      "/tmp/1234", "a..b"};
    for (const char* order : refused) {
        SCOPED_TRACE(order);
        // Boxes are emptied for every name, so each refusal has to show its own.
        fakes.dialogs.boxes.clear();
        print(order);
        ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fakes.dialogs.boxes[0].text,
                  "The order number cannot be used as a file name (no \\, /, : or ..)");
        EXPECT_EQ(fakes.dialogs.boxes[0].icon, BoxIcon::Error);
    }
    EXPECT_EQ(observer.hides, 0);
    EXPECT_TRUE(std::filesystem::is_empty(sub));
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "1234.log"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/1234.log"));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"config.xml", "sub"}));
}

TEST_F(ReportTest, AnOrderNumberWithAControlCharacterIsRefused) {
    // The last entry is U+0085 in UTF-8, a control character of two bytes. It begins with the same
    // byte as the degree sign accepted below, so whole characters have to be examined.
    const char* refused[] = {"12\n34", "12\r", "\t1234", "12\x7F", "12\xC2\x85"};
    for (const char* order : refused) {
        SCOPED_TRACE(order);
        fakes.dialogs.boxes.clear();
        print(order);
        ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fakes.dialogs.boxes[0].text,
                  "The order number is empty or holds a control character");
    }
    EXPECT_EQ(observer.hides, 0);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"config.xml"});
    print("N\xC2\xB0 12");  // other characters of UTF-8 are names like any
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"N\xC2\xB0 12.log", "config.xml"}));
}

TEST_F(ReportTest, WithoutAnOrderNumberTheUserChoosesTheFile) {
    // No file has been queued for the fake dialog, which therefore answers as if the user had
    // cancelled. That is not an error and shows no box.
    print("");  // cancelled
    EXPECT_EQ(observer.hides, 0);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(fakes.dialogs.fileTitles, std::vector<std::string>{""});

    const std::string chosen = folder.file("chosen.txt");
    fakes.dialogs.chosenFiles.push_back(chosen);
    print("");
    EXPECT_EQ(observer.hides, 1);
    // The order line is still written, with nothing after its blank.
    EXPECT_NE(test::ReadBytes(chosen).find("N\xB0 de Commande \r\n"), std::string::npos);
}

TEST_F(ReportTest, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    // A folder that already has the report's name makes the write fail.
    std::filesystem::create_directory(folder.path() / "5678.log");
    dialog("Commentaires").setText("keep me");
    print("5678");
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text,
              "The report file cannot be written: " + folder.file("5678.log") +
                  " is a folder, not a regular file");
    // The dialog stays open with its texts, so the user can correct the number without typing the
    // comments again.
    EXPECT_EQ(observer.hides, 0);
    EXPECT_EQ(dialog("Commande").text(), "5678");
    EXPECT_EQ(dialog("Commentaires").text(), "keep me");
}

TEST_F(ReportTest, TextsAreWrittenInTheSingleByteCodePage) {
    fakes.locale.datePattern = "yyyy-MM-dd";
    form("LeResume").setText("Prix 5 €\nΩ");
    dialog("Commentaires").setText("Größe");
    print("9");
    const std::string written = test::ReadBytes(folder.file("9.log"));
    EXPECT_NE(written.find("\r\n2024-05-17 14:30:05\r\n"), std::string::npos);
    // The euro sign becomes byte 0x80 and the Greek letter a question mark. The literal is split
    // before "e" because that letter is a hexadecimal digit and would be taken into the escape.
    EXPECT_NE(written.find("Prix 5 \x80\r\n?\r\nGr\xF6\xDF"
                           "e\r\n \r\n"),
              std::string::npos);
}
