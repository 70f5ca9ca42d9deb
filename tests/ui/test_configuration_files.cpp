// The File menu of the main window on the simulated bench: saving after a full read, a file
// opened, compared with the actuator and restored into it, with the boxes the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "configfile/ConfigurationFile.h"
#include "platform/CodePage.h"
#include "platform/PdfLibrary.h"
#include "protocol/Commands.h"
#include "protocol/MemoryMap.h"
#include "screen/ConfigurationFiles.h"
#include "screen/Report.h"
#include "screen/Summary.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Fixture that drives the File menu through simulated controls. Activation in the constructor
// leaves the actuator fully read, so a test can save at once. File choices, answers and window
// actions are queued before a click, and the results are read from the boxes, the recorded views,
// the frames sent and the device's memory.
struct FileMenu : ::testing::Test {
    explicit FileMenu(bool maintenance = false) : f(Options(maintenance)) { f.activate(); }

    // Static because it runs while `f` is being initialised, before the fixture's members can be
    // used.
    static ScreenFixture::Options Options(bool maintenance) {
        ScreenFixture::Options options;
        options.maintenance = maintenance;
        return options;
    }
    void click(const char* item) {
        // Boxes of earlier steps are dropped, so boxTexts() after a click holds what that click
        // showed.
        f.forgetBoxes();
        f(item).userClick();
    }
    std::string file(const std::string& name) { return f.folder.file(name); }
    // Saves through the menu into `name`.
    std::string save(const std::string& name = "pump4.mx33") {
        // Returns the path as it was chosen. For a name without an extension the file written is
        // another one: "pump5" ends up as pump5.mx33.
        f.fakes.dialogs.chosenFiles.push_back(file(name));
        click(control::mnuSaveConfiguration);
        return file(name);
    }
    // Writes straight into the simulated memory, so the tool's image keeps the old values until
    // its next read. Stored 159 stands for 300 mA, and the threshold is held at 910 counts per
    // volt.
    void changeThreeSettings() {
        sim::Eeprom& memory = f.device().internal;
        memory.setS16(address::kMaxCurrent, 159);
        memory.setS16(address::kDeadBand, 150);
        memory.setS16(address::kHighVoltage, 28 * 910);
    }
    // The next configuration window: its title, and the rows as they are marked.
    struct Seen {
        std::string title;
        std::string columns;  // their titles, separated by tabs
        std::vector<std::string> rows;
        std::vector<std::string> marked;  // the labels of the rows marked as differing settings
        bool writeOffered = false;
    };
    // Queues an action for one configuration window; a flow that shows two windows needs two
    // calls. `seen` is held by reference and must outlive the click that opens the window.
    void watchView(std::vector<Seen>& seen, bool write = false) {
        f.windows.actions.push_back([&seen, write](form::Form& view) {
            Seen s;
            s.title = view(control::LabelConfiguration).text();
            const form::Control& table = view(control::TableConfiguration);
            s.columns = table.text();
            for (size_t row = 0; row < table.items().size(); ++row) {
                const std::string text = table.items()[row];
                s.rows.push_back(text);
                // The mark is kept in the row's item data. The label is the part of the row before
                // its first tab: "Dead band" for a row starting with that name.
                if (table.itemData(static_cast<int>(row)) == 1) {
                    s.marked.push_back(text.substr(0, text.find('\t')));
                }
            }
            s.writeOffered = view(control::CommandWriteConfiguration).visible();
            seen.push_back(s);
            // The click comes after the window has been recorded, so the entry shows the state
            // before anything was written.
            if (write) {
                view(control::CommandWriteConfiguration).userClick();
            }
        });
    }
    // Bytes written to either memory so far.
    size_t writes() const {
        // Frames to the external memory are counted only when their second byte is 1; other frames
        // of that command are left out. The total covers the whole test, so callers compare a
        // value taken before a step with one taken after.
        const auto external = f.access.framesOf(CmdEEpromEXT);
        return f.access.framesOf(CmdEcritEEprom).size() +
               std::count_if(external.begin(), external.end(),
                             [](const ByteArray& frame) { return frame[1] == 1; });
    }

    ScreenFixture f;
};

using Labels = std::vector<std::string>;
// In the order of the table's rows, since it is compared with `marked` element by element.
const Labels kThree = {"Maximum current", "Dead band", "High voltage threshold"};

}  // namespace

TEST_F(FileMenu, TheMenuComesFirstWithItsKeys) {
    const auto& controls = f.form.controls();
    const auto first = std::find_if(controls.begin(), controls.end(), [](const auto& control) {
        return control->kind() == form::Kind::Menu;
    });
    EXPECT_EQ((*first)->name(), control::mnuFile);
    EXPECT_EQ((*first)->text(), "File");
    EXPECT_EQ(f(control::mnuSaveConfiguration).text(), "Save configuration…");
    EXPECT_EQ(f(control::mnuSaveConfiguration).shortcut(), "Ctrl+S");
    EXPECT_EQ(f(control::mnuOpenConfiguration).shortcut(), "Ctrl+O");
    // Choosing the second language must relabel the menu items in place, without building the form
    // again.
    f("ListeLangues").setSelected(1);
    EXPECT_EQ(f(control::mnuFile).text(), "Fichier");
    EXPECT_EQ(f(control::mnuRestoreConfiguration).text(), "Restaurer dans l'actionneur…");
}

// The saved file is compared with a configuration built from the image still in memory, one
// parameter at a time, so that a failure names the key.
TEST_F(FileMenu, SaveWritesWhatTheFullReadFoundAndIsRefusedAfterAFailedRead) {
    const std::string path = save();
    ASSERT_EQ(f.boxTexts().size(), 1u);
    EXPECT_EQ(f.boxTexts()[0], "The configuration of the actuator was saved in " + path);
    const configfile::Loaded loaded = configfile::LoadConfiguration(path);
    ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
    const configfile::Configuration expected =
        configfile::FromImage(f.screen.image, f.fakes.services);
    for (const param::Parameter& row : param::kTable) {
        EXPECT_EQ((*loaded.configuration)[row.id], expected[row.id]) << row.key;
    }
    // A name without an extension gets the configurations' own.
    save("pump5");
    EXPECT_TRUE(configfile::LoadConfiguration(file("pump5.mx33")).configuration);

    // The actuator stops answering in the middle of a read: no file.
    f.access.deafTo = [](const ByteArray& frame) {
        return frame[0] == CmdLitEEprom && frame[1] == address::kMaxCurrent;
    };
    f("Lire").userClick();
    // The link works again before the save, so the refusal below comes from the incomplete read
    // and not from a silent actuator.
    f.access.deafTo = nullptr;
    save("after-failure.mx33");
    EXPECT_EQ(f.boxTexts(), Labels{"The last read of the actuator did not complete: read it with "
                                   "\"Read From e-Torq\" before saving its configuration."});
    EXPECT_FALSE(std::filesystem::exists(file("after-failure.mx33")));
}

// A value outside its entry limits that the actuator holds (Quick Set's dead band of 1) is marked
// in the window and in the file, and Save says so; a restore of the file does not write it.
TEST_F(FileMenu, AValueOutsideItsLimitsIsMarkedInTheWindowAndTheFileAndSaveSaysSo) {
    // Changed behind the tool's back; the click on the next line brings the value into the window.
    f.device().internal.setS16(address::kDeadBand, 1);
    f("Lire").userClick();
    EXPECT_EQ(f("BandeMorte").text(), "1");
    EXPECT_EQ(f("BandeMorte").backColor(), form::colors::kError);
    EXPECT_EQ(f("BandeMorte").toolTip(), "The entry must be between 80 and 455");
    // A box whose value is within its limits keeps its normal colour.
    EXPECT_EQ(f("ValeurCourantMax").backColor(), form::colors::kWhite);

    const std::string path = save();
    EXPECT_EQ(f.boxTexts(), Labels{"The configuration of the actuator was saved in " + path +
                                   "\n\nThese values lie outside their entry limits: the file "
                                   "marks them, and a restore of it will not write them: deadBand "
                                   "= 1 tops (80 to 455)"});
    // Looks at the raw text, as the mark is part of the written form that the loaded configuration
    // does not show here.
    const std::string text = ReadBytes(path);
    EXPECT_NE(
        text.find(R"("deadBand": {"value":1,"unit":"tops","outsideEntryLimits":"80 to 455"})"),
        std::string::npos)
        << text;
    // Only that value carries the mark, and the file is read back as it was.
    EXPECT_EQ(text.find("outsideEntryLimits"), text.rfind("outsideEntryLimits"));
    const configfile::Loaded loaded = configfile::LoadConfiguration(path);
    ASSERT_TRUE(loaded.configuration) << loaded.problem.text();
    EXPECT_EQ((*loaded.configuration)[param::Id::DeadBand].number, 1);

    // Once the actuator holds another dead band, a restore of the file refuses to write it.
    f.device().internal.setS16(address::kDeadBand, 200);
    f.fakes.dialogs.chosenFiles.push_back(path);
    const size_t before = writes();
    click(control::mnuRestoreConfiguration);
    ASSERT_EQ(f.boxTexts().size(), 1u);
    // rfind with position 0 looks at the start of the text alone, so this checks how the message
    // begins.
    EXPECT_EQ(f.boxTexts()[0].rfind("A value to be written is outside its entry limits: "
                                    "deadBand = 1 tops (80 to 455)",
                                    0),
              0u)
        << f.boxTexts()[0];
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(f.internal(address::kDeadBand), 200);
}

TEST_F(FileMenu, OpenShowsTheFileAndRefusesOneThatIsNotOurs) {
    const std::string path = save();
    std::vector<Seen> seen;
    watchView(seen);
    f.fakes.dialogs.chosenFiles.push_back(path);
    click(control::mnuOpenConfiguration);
    // Guards the uses of seen[0] below, which would read past the end if no window had opened.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].title.find("MXA-MXB, Firmware version 2.70, Serial No. 330127, Bootloader "
                                 "version 204"),
              std::string::npos)
        << seen[0].title;
    EXPECT_EQ(seen[0].rows.size(),
              configfile::RowsOf(*configfile::LoadConfiguration(path).configuration).size());
    EXPECT_EQ(seen[0].rows[0], "Maximum current\t200\tmA");
    EXPECT_FALSE(seen[0].writeOffered);
    EXPECT_TRUE(f.boxTexts().empty());

    // No JSON value begins with the letter p, so parsing fails on the very first byte, the one
    // named in the message.
    WriteBytes(file("notes.mx33"), "pump 4, 200 mA\n");
    f.fakes.dialogs.chosenFiles.push_back(file("notes.mx33"));
    click(control::mnuOpenConfiguration);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(f.boxTexts(), Labels{"The file is not an e-Torq MX33 configuration: not JSON (byte "
                                   "1 cannot be read)"});
}

TEST_F(FileMenu, CompareReadsTheActuatorAndMarksTheSettingsThatDiffer) {
    const std::string path = save();
    // There is no click on Lire after this change, so the differences can be found only if the
    // comparison reads the actuator itself.
    changeThreeSettings();
    std::vector<Seen> seen;
    watchView(seen);
    f.fakes.dialogs.chosenFiles.push_back(path);
    click(control::mnuCompareConfiguration);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title.rfind("Settings that differ: 3", 0), 0u) << seen[0].title;
    EXPECT_EQ(seen[0].columns, "Value\tFile\tActuator\tUnit");
    EXPECT_EQ(seen[0].marked, kThree);
    // The columns are file first, then actuator: 200 mA was saved, 300 mA was put into the memory
    // afterwards.
    EXPECT_EQ(seen[0].rows[0], "Maximum current\t200\t300\tmA");
    // The window shows the actuator as it was just read.
    EXPECT_EQ(f("ValeurCourantMax").text(), "300");
}

// Runs the restore twice on the same differences: once closed without writing, once accepted.
TEST_F(FileMenu, RestoreShowsWhatChangesWritesItOnlyWhenAskedAndShowsTheComparisonAgain) {
    const std::string path = save();
    changeThreeSettings();
    std::vector<Seen> seen;

    watchView(seen);  // closed without writing
    f.fakes.dialogs.chosenFiles.push_back(path);
    // Taken after the save and the changes, so that any write sent by the refused restore shows up
    // as a difference.
    const size_t before = writes();
    click(control::mnuRestoreConfiguration);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].writeOffered);
    EXPECT_EQ(seen[0].marked, kThree);
    EXPECT_EQ(seen[0].rows.size(), 3u);  // only what changes
    EXPECT_EQ(writes(), before);

    // The accepted restore shows two windows: the offer, where Write is clicked, then the
    // comparison read back. With the window from the first run they are entries 1 and 2 of `seen`.
    watchView(seen, true);
    watchView(seen);
    f.fakes.dialogs.chosenFiles.push_back(path);
    click(control::mnuRestoreConfiguration);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].title.rfind("Written: Maximum current, Dead band, High voltage threshold\n"
                                  "Read back, settings that differ: 0",
                                  0),
              0u)
        << seen[2].title;
    EXPECT_TRUE(seen[2].marked.empty());
    EXPECT_TRUE(f.boxTexts().empty());
    // 106 is the stored form of 200 mA, at 53 counts per 100 mA. It fits in one byte, so the low
    // byte is enough to check.
    EXPECT_EQ(f.device().internal.at(address::kMaxCurrent), 106);
    EXPECT_EQ(f.internal(address::kDeadBand), 120);
    EXPECT_EQ(f("ValeurCourantMax").text(), "200");               // read back into the window
    EXPECT_EQ(f.external(address::kLastConfiguration + 4), 'W');  // WS12_tech
}

TEST_F(FileMenu, ARestoreRefusedOrFailedSaysSoOnce) {
    const std::string path = save();
    std::vector<Seen> seen;
    // Another product: refused before anything is written.
    std::string other = ReadBytes(path);
    // The product code stands in the file in two forms, a plain number and an object with a value.
    // Both are changed so that the file agrees with itself.
    for (const std::string& from :
         {std::string("\"productCode\":23"), std::string("\"productCode\": {\"value\":23")}) {
        const size_t at = other.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // Drops the last two characters, the digits 23, and puts 19 in their place, which keeps
        // the rest of the match as it was.
        other.replace(at, from.size(), from.substr(0, from.size() - 2) + "19");
    }
    const size_t product = other.find("\"product\":\"MXA-MXB\"");
    // 19 is here the length of the text replaced: 9 characters for the quoted key, 1 for the colon
    // and 9 for the quoted name.
    other.replace(product, 19, "\"product\":\"e-Rec 33\"");
    WriteBytes(file("other.mx33"), other);
    f.fakes.dialogs.chosenFiles.push_back(file("other.mx33"));
    const size_t before = writes();
    click(control::mnuRestoreConfiguration);
    EXPECT_EQ(f.boxTexts(),
              Labels{"The file is of another product: file: 19 (e-Rec 33), actuator: 23 "
                     "(MXA-MXB)\nNothing was written to the actuator."});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(writes(), before);

    // The actuator goes away after the maximum current: one box says what was written.
    changeThreeSettings();
    watchView(seen, true);
    int written = 0;
    // The maximum current takes two write frames, one for each byte. The third, the first of the
    // dead band, gets no answer, nor do later ones. The counter advances on write frames alone,
    // because the comparison before it fails for the others.
    f.access.deafTo = [&written](const ByteArray& frame) {
        return frame[0] == CmdEcritEEprom && ++written > 2;
    };
    f.fakes.dialogs.chosenFiles.push_back(path);
    click(control::mnuRestoreConfiguration);
    ASSERT_EQ(f.boxTexts().size(), 1u);
    EXPECT_EQ(f.boxTexts()[0],
              "The actuator stopped answering during the restore: Time Out\nWritten: Maximum "
              "current\nNot written: Dead band, High voltage threshold\nThe actuator may now hold "
              "part of the change. Read it again with \"Read From e-Torq\" and check its values "
              "before going on.");
    EXPECT_EQ(seen.size(), 1u);  // no comparison after a failed link
    // After the broken link the image no longer counts as a full read, the state in which Save
    // refuses to make a file.
    EXPECT_FALSE(f.screen.image.fullReadDone);
}

// The same fixture with maintenance on, needed for the questions about the serial number.
struct FileMenuInMaintenance : FileMenu {
    FileMenuInMaintenance() : FileMenu(true) {}
};

TEST_F(FileMenuInMaintenance, TheSerialNumberIsWrittenOnlyAfterTwoMoreConfirmations) {
    const std::string path = save();
    // The actuator now has a serial number other than the 330127 in the file, which makes the
    // restore ask whether another actuator is meant.
    f.device().internal.setS32(address::kSerialNumber, 330200);
    f("Lire").userClick();
    std::vector<Seen> seen;
    // Each case goes one question further than the one before. The fully confirmed case must stay
    // last: it writes 330127, after which the numbers agree and the situation under test is gone.
    const struct {
        std::vector<BoxAnswer> answers;  // another actuator?, serial too?, are you sure?
        int32_t serial;
    } cases[] = {
        {{BoxAnswer::Ok, BoxAnswer::Cancel}, 330200},
        {{BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Cancel}, 330200},
        {{BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok}, 330127},
    };
    for (const auto& c : cases) {
        // Replaces the whole queue, so an answer left from the case before cannot be taken for
        // this one.
        f.fakes.dialogs.answers.assign(c.answers.begin(), c.answers.end());
        f.fakes.dialogs.chosenFiles.push_back(path);
        watchView(seen, true);
        watchView(seen);
        click(control::mnuRestoreConfiguration);
        // A cancelled restore may open fewer windows than were queued for; the leftover actions
        // must not act on the windows of the next case.
        f.windows.actions.clear();
        EXPECT_EQ(f.device().internal.s32(address::kSerialNumber), c.serial);
    }
}

namespace {

// The text of a report file, its line of the date and time left out (each run takes its own).
std::string WithoutTheTime(const std::string& report) {
    // Finds the start of the third line: the inner search ends the first line, the outer one the
    // second, and each +2 steps over the line break.
    const size_t date = report.find("\r\n", report.find("\r\n") + 2) + 2;
    // Removes the date but keeps its line break, so an empty line stays in its place. The third
    // line must end in a line break, otherwise the search finds nothing and substr throws.
    return report.substr(0, date) + report.substr(report.find("\r\n", date));
}

}  // namespace

// Runs window and console side by side on one simulated actuator. For each unit pair the summary
// on screen must equal the one built from a configuration, and the two report files must agree
// apart from their date line.
TEST_F(FileMenu, TheWindowsSummaryAndReportAreTheConsolesForTheSameActuator) {
    // The console of the same program, in this process, on the same bench.
    TempFolder consoleFolder;
    history::Settings where;
    where.localPath = consoleFolder.file("history.sqlite");
    // The lookup function returns the key itself, so the history needs no texts of its own here.
    history::History history(where, f.fakes.dialogs, [](const std::string& key) { return key; });
    std::ostringstream out, err;
    std::istringstream in;
    PdfLibrary pdf;  // no PDF report is asked for
    // Shares the link, the services and the text store with the window, but writes into its own
    // folder, so that reports of the same name do not overwrite each other.
    app::Console console{
        f.access, f.fakes.services, f.store, consoleFolder.path().string(), history, pdf, out, err,
        in};
    // The delivered state has to come first, because the values of each later entry stay in the
    // memory. Limits are stored as whole numbers at the scale of their unit: 125 in the last entry
    // is 12.5 %.
    const struct {
        const char* name;
        int unit;  // the pair written into the actuator; -1 leaves the range as delivered
        int16_t lowRight, highRight, lowLeft, highLeft;  // stored, at the pair's scale
    } actuators[] = {
        {"as delivered, PSI-bar", -1, 0, 0, 0, 0},
        {"GPM-L/s", 0, 5, 126, 8, 200},
        {"Feet-Meter", 3, 2, 30, 7, 98},
        {"%-%", 4, 0, 1000, 125, 875},
    };
    int order = 0;
    for (const auto& a : actuators) {
        SCOPED_TRACE(a.name);
        sim::Eeprom& memory = f.device().internal;
        if (a.unit >= 0) {
            memory.set(address::kUnitIndex, static_cast<uint8_t>(a.unit));
            memory.set(address::kRangeLayoutMark, address::kRangeLayoutWritten);
            memory.setS16(address::kLowValueRight, a.lowRight);
            memory.setS16(address::kHighValueRight, a.highRight);
            memory.setS16(address::kLowValueLeft, a.lowLeft);
            memory.setS16(address::kHighValueLeft, a.highLeft);
        }
        // The window must read the actuator again, as the memory was changed directly.
        f("Lire").userClick();
        ASSERT_TRUE(f.screen.image.fullReadDone);
        const std::string shown = f("LeResume").text();
        // Takes the configuration from the same image the window's summary was made from, so a
        // difference in the texts lies in how they are built.
        const configfile::Configuration read =
            configfile::FromImage(f.screen.image, f.fakes.services);
        EXPECT_EQ(SummaryText(SummarySettingsOf(read, "English", '.'), f.store), shown);

        // The report entries, each with the summary.
        const std::string number = std::to_string(++order);
        Report& report = *f.screen.report;
        report.form()(control::Commande).setText(number);
        report.PrintReport_Click();
        ASSERT_EQ(app::RunConsole({"report", number}, console), app::kDone) << err.str();
        const std::string windows = ReadBytes(file(number + ".log"));
        // The report is stored in Windows-1252, so the summary is converted before it is searched
        // for.
        EXPECT_NE(windows.find(ToWindows1252(shown)), std::string::npos) << windows;
        EXPECT_EQ(WithoutTheTime(ReadBytes(consoleFolder.file(number + ".log"))),
                  WithoutTheTime(windows));
    }

    // In another language, with another decimal separator.
    f.fakes.locale.separator = ',';
    f("ListeLangues").setSelected(1);
    f("Lire").userClick();
    const std::string french = f("LeResume").text();
    EXPECT_NE(french.find("Unités sélectionnées-->%-%\r\n"), std::string::npos) << french;
    EXPECT_NE(french.find("-->012,5\r\n"), std::string::npos) << french;
    // Language and separator are passed in explicitly here, while the window takes them from its
    // list and the locale; both ways must give the same text.
    EXPECT_EQ(SummaryText(SummarySettingsOf(configfile::FromImage(f.screen.image, f.fakes.services),
                                            "Français", ','),
                          f.store),
              french);
}
