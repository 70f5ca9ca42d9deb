// The history of the window's operations and what the window makes of it, through the real
// widgets against an mx33sim of the test's own: every operation adds its event with its outcome
// (the failed ones with the actuator unplugged by `mx33sim ctl`); File > History lists, filters,
// opens and compares them; the Production dialog writes the commissioning report in PDF, which
// holds every setting the window shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "configfile/ConfigurationJson.h"
#include "history/History.h"
#include "platform/PdfLibrary.h"
#include "protocol/LoaderResult.h"
#include "screen/Calibration.h"
#include "sim/FactoryBench.h"
#include "tests/sim/SimProcess.h"
#include "tests/ui/RealWindow.h"

using namespace mx;
using namespace mx::test;
using param::Id;

namespace {

using Texts = std::vector<std::string>;

// "configuration write: failed at write", newest first.
Texts Outcomes(const std::vector<history::Event>& events) {
    Texts texts;
    for (const history::Event& event : events) {
        std::string text = std::string(history::TextOf(event.operation)) + ": " +
                           std::string(history::TextOf(event.outcome));
        texts.push_back(event.step.empty() ? text : text + " at " + event.step);
    }
    return texts;
}

// The cells of a table widget, a row a text, cells joined by "|".
Texts Rows(QTableWidget& table) {
    Texts rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            cells << (table.item(row, column) ? table.item(row, column)->text() : QString());
        }
        rows.push_back(cells.join('|').toStdString());
    }
    return rows;
}

Texts Titles(QTableWidget& table) {
    Texts titles;
    for (int column = 0; column < table.columnCount(); ++column) {
        titles.push_back(table.horizontalHeaderItem(column)->text().toStdString());
    }
    return titles;
}

class WindowHistory : public ToolOnTheActuator {
  protected:
    WindowHistory() : ToolOnTheActuator(true) {}
    void beforeStart() override { at(0); }

    // The clock of the next events: one minute apart, so that their times tell them apart.
    void at(int minute) { tool.fakes.clock.current = {2024, 5, 17, 14, minute, 0}; }
    std::vector<history::Event> events(const history::Filter& filter = {}) {
        return tool.main.screen().history->list(filter).events;
    }
    configfile::Configuration document(const history::Event& event) {
        const std::optional<history::Event> whole = tool.main.screen().history->get(event.id);
        EXPECT_TRUE(whole && !whole->configuration.empty());
        return configfile::FromJson(whole ? whole->configuration : "")
            .configuration.value_or(configfile::Configuration{});
    }
    void click(const std::string& name) { tool.main.form()(name).userClick(); }
    void type(const std::string& name, int index, const std::string& text) {
        tool.main.form()(name, index).userSetText(text);
    }
    void showTab(int tab) { tool.widget<QTabWidget>("Tabulations")->setCurrentIndex(tab); }
    void enterCalibration() {
        tool.fakes.dialogs.answers = {BoxAnswer::Ok};
        showTab(0);
        showTab(1);
        ASSERT_TRUE(tool.main.screen().calibration->ModeEtalonnage);
    }
    // The configuration the window saves now, in a file.
    std::string saved(const std::string& name) {
        const std::string path = tool.folder.file(name);
        tool.fakes.dialogs.chosenFiles = {path};
        click("mnuSaveConfiguration");
        return path;
    }
};

}  // namespace

TEST_F(WindowHistory, EveryOperationAddsItsEventWithItsOutcomeAndWhatItWrote) {
    const std::string file = saved("pump4.mx33");
    at(1);
    type("ValeurCourantMax", -1, "300");
    click("Programmer");
    at(2);
    // The file's maximum current is written back; the plan and the read back are shown.
    tool.fakes.dialogs.chosenFiles = {file};
    WhenShown("frmConfiguration", [](FormView& plan) {
        WhenShown("frmConfiguration", [](FormView& after) {
            QTest::mouseClick(after.widget("CommandCloseConfiguration"), Qt::LeftButton);
        });
        QTest::mouseClick(plan.widget("CommandWriteConfiguration"), Qt::LeftButton);
    });
    click("mnuRestoreConfiguration");
    at(3);
    tool.fakes.dialogs.answers = {BoxAnswer::Cancel};
    click("RazCtn");
    at(4);
    click("RazCtn");
    at(5);
    click("CommandPrgVoltage");
    at(6);
    type("ValeurNumeroSerie", -1, "330128");
    click("ProgNumeroSerie");
    at(7);
    tool.main.form()("ValeurEtalonnageTopBas").setText("1");
    tool.main.form()("ValeurEtalonnageTopHaut").setText("5");
    enterCalibration();
    type("ValeurEtalonnageHaut", 1, "150");
    click("SetRange");
    at(8);
    enterCalibration();
    tool.fakes.dialogs.answers = {BoxAnswer::Ok};
    click("ExitEtalonnage");
    at(9);
    click("QSNQuickSet");

    const std::vector<history::Event> events = this->events();
    EXPECT_EQ(Outcomes(events),
              (Texts{"Quick Set: done", "calibration left: done", "range written: done",
                     "serial number: done", "power settings: done", "counters cleared: done",
                     "counters cleared: cancelled at confirm", "restore: done",
                     "configuration write: done", "full read: done"}))
        << ::testing::PrintToString(tool.boxes());
    ASSERT_EQ(events.size(), 10u);
    for (size_t k = 0; k < events.size(); ++k) {
        const history::Event& event = events[k];
        EXPECT_EQ(event.time.minute, 9 - static_cast<int>(k));  // when it ended
        EXPECT_EQ(event.actuator, kActuator);
        EXPECT_EQ(event.computer, "WS12");
        EXPECT_EQ(event.user, "tech");
        EXPECT_EQ(event.firmware, "2.70");
        EXPECT_EQ(event.product, "MXA-MXB");
        // Every event holds what the window read last, except the one that wrote nothing.
        EXPECT_EQ(event.hasConfiguration, event.outcome == history::Outcome::Done);
    }
    EXPECT_EQ(events[3].serialNumber, 330128);  // the serial number as written
    EXPECT_EQ(events[4].serialNumber, 330127);
    EXPECT_EQ(events[5].detail, "CPU counters");
    EXPECT_EQ(events[6].detail, "CPU counters");
    EXPECT_EQ(events[7].detail, file + ": 1 values written");

    // A write's event holds the configuration read back after it.
    EXPECT_EQ(configfile::ValueInUnit(document(events[8]), Id::MaxCurrent), 300);
    EXPECT_EQ(configfile::ValueInUnit(document(events[7]), Id::MaxCurrent), 200);
    EXPECT_EQ(configfile::ValueInUnit(document(events[4]), Id::CrcErrors), 0);
    EXPECT_EQ(configfile::ValueInUnit(document(events[2]), Id::HighValueLeft), 150);
    EXPECT_EQ(configfile::ValueInUnit(document(events[0]), Id::DeadBand), 1);
}

TEST_F(WindowHistory, AnOperationCutShortByAnUnpluggedActuatorFailsAtItsStep) {
    at(1);
    type("ValeurCourantMax", -1, "300");
    unplugAfter(6);  // the version is read, the first value written
    click("Programmer");
    plug();
    at(2);
    unplugAfter(60);
    click("Lire");
    plug();
    at(3);
    click("Lire");
    at(4);
    unplug();
    type("ValeurNumeroSerie", -1, "330128");
    click("ProgNumeroSerie");
    plug();
    at(5);
    // Nothing reached the actuator: the values shown were not all read.
    click("CommandPrgVoltage");

    const std::vector<history::Event> events = this->events();
    ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(Outcomes(events));
    EXPECT_EQ(Outcomes({events[0], events[1], events[4]}),
              (Texts{"serial number: failed at write", "full read: done", "full read: done"}));
    EXPECT_EQ(Outcomes({events[3]}), Texts{"configuration write: failed at write"});
    EXPECT_EQ(events[3].detail, "Programming the configuration did not finish.");
    EXPECT_EQ(events[0].detail, "Programming the serial number did not finish.");
    // The read stopped at the value whose exchange failed.
    EXPECT_EQ(events[2].operation, history::Operation::FullRead);
    EXPECT_EQ(events[2].outcome, history::Outcome::Failed);
    EXPECT_TRUE(std::regex_match(events[2].step, std::regex("read \\([a-zA-Z0-9]+\\)")))
        << events[2].step;
    // A failed write keeps no configuration: the actuator may hold part of it.
    EXPECT_FALSE(events[3].hasConfiguration);
    EXPECT_FALSE(events[0].hasConfiguration);
    EXPECT_TRUE(events[2].hasConfiguration);  // what the read found
    EXPECT_EQ(events[2].serialNumber, 330127);
}

TEST_F(WindowHistory, TheHistoryWindowListsFiltersOpensAndCompares) {
    at(1);
    type("ValeurCourantMax", -1, "300");
    click("Programmer");
    at(2);
    Texts listed, filtered, opened, openedTitles, compared, comparedTitles, withActuator, other,
        titleLines;
    std::string source;
    WhenShown("frmHistory", [&](FormView& window) {
        auto* table = qobject_cast<QTableWidget*>(window.widget("TableHistory"));
        ASSERT_NE(table, nullptr);
        listed = Rows(*table);
        source = qobject_cast<QLabel*>(window.widget("LabelHistorySource"))->text().toStdString();
        EXPECT_EQ(qobject_cast<QLineEdit*>(window.widget("TextHistorySerial"))->text(), "330127");
        // Only the full reads.
        auto* operations = qobject_cast<QComboBox*>(window.widget("ListHistoryOperation"));
        emit operations->activated(operations->findText("full read"));
        filtered = Rows(*table);
        // The read's configuration, in the view of saved configurations.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(0, 0)).center());
        WhenShown("frmConfiguration", [&](FormView& view) {
            auto* values = qobject_cast<QTableWidget*>(view.widget("TableConfiguration"));
            openedTitles = Titles(*values);
            opened = Rows(*values);
            QTest::mouseClick(view.widget("CommandCloseConfiguration"), Qt::LeftButton);
        });
        QTest::mouseClick(window.widget("CommandHistoryOpen"), Qt::LeftButton);
        // The read marked, then compared with the write.
        QTest::mouseClick(window.widget("CommandHistoryMark"), Qt::LeftButton);
        emit operations->activated(0);
        ASSERT_EQ(table->rowCount(), 2);
        table->selectRow(0);
        WhenShown("frmConfiguration", [&](FormView& view) {
            auto* values = qobject_cast<QTableWidget*>(view.widget("TableConfiguration"));
            comparedTitles = Titles(*values);
            compared = Rows(*values);
            titleLines.push_back(
                qobject_cast<QLabel*>(view.widget("LabelConfiguration"))->text().toStdString());
            QTest::mouseClick(view.widget("CommandCloseConfiguration"), Qt::LeftButton);
        });
        QTest::mouseClick(window.widget("CommandHistoryCompare"), Qt::LeftButton);
        // The read compared with the actuator, read again (an event of its own).
        table->selectRow(1);
        WhenShown("frmConfiguration", [&](FormView& view) {
            withActuator = Rows(*qobject_cast<QTableWidget*>(view.widget("TableConfiguration")));
            QTest::mouseClick(view.widget("CommandCloseConfiguration"), Qt::LeftButton);
        });
        QTest::mouseClick(window.widget("CommandHistoryActuator"), Qt::LeftButton);
        listed.push_back(std::to_string(table->rowCount()));
        // Another serial number has no event; one that is not a number is refused.
        auto* serial = qobject_cast<QLineEdit*>(window.widget("TextHistorySerial"));
        serial->selectAll();
        QTest::keyClicks(serial, "999");
        QTest::mouseClick(window.widget("CommandHistoryList"), Qt::LeftButton);
        other.push_back(std::to_string(table->rowCount()));
        serial->selectAll();
        QTest::keyClicks(serial, "12a");
        QTest::keyClick(serial, Qt::Key_Return);
        other.push_back(std::to_string(table->rowCount()));
        QTest::mouseClick(window.widget("CommandHistoryClose"), Qt::LeftButton);
    });
    tool.view.action("mnuHistory")->trigger();

    const std::vector<history::Event> events = this->events();
    ASSERT_EQ(events.size(), 3u);
    const std::string read = history::TimeText(events[2].time);
    const std::string write = history::TimeText(events[1].time);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], write + "|configuration write|done|330127|2.70|WS12|tech|Yes|");
    EXPECT_EQ(listed[1], read + "|full read|done|330127|2.70|WS12|tech|Yes|");
    EXPECT_EQ(listed[2], "3");
    EXPECT_EQ(source, "Events: 2");
    EXPECT_EQ(filtered, Texts{listed[1]});
    EXPECT_EQ(openedTitles, (Texts{"Value", read, "Unit"}));
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], "Maximum current|200|mA");
    EXPECT_EQ(comparedTitles, (Texts{"Value", read, write, "Unit"}));
    ASSERT_FALSE(compared.empty());
    EXPECT_EQ(compared[0], "Maximum current|200|300|mA");
    ASSERT_EQ(titleLines.size(), 1u);
    // The record of the configuration written differs too.
    EXPECT_EQ(titleLines[0],
              "Settings that differ: 1 (other values that differ, not compared: 1)\n" + read +
                  ", full read, done, WS12 / tech\n" + write +
                  ", configuration write, done, WS12 / tech");
    ASSERT_FALSE(withActuator.empty());
    EXPECT_EQ(withActuator[0], "Maximum current|200|300|mA");
    EXPECT_EQ(other, (Texts{"0", "0"}));
    EXPECT_EQ(tool.boxes(), (Texts{"Configuration done", "The serial number is not valid"}));
    EXPECT_EQ(Outcomes(this->events()),
              (Texts{"full read: done", "configuration write: done", "full read: done"}));
}

TEST_F(WindowHistory, TheHistoryWindowSpeaksTheWindowsLanguage) {
    emit tool.widget<QComboBox>("ListeLangues")->activated(1);
    Texts titles;
    std::string button;
    WhenShown("frmHistory", [&](FormView& window) {
        titles = Titles(*qobject_cast<QTableWidget*>(window.widget("TableHistory")));
        button = qobject_cast<QPushButton*>(window.widget("CommandHistoryActuator"))
                     ->text()
                     .toStdString();
        QTest::mouseClick(window.widget("CommandHistoryClose"), Qt::LeftButton);
    });
    tool.view.action("mnuHistory")->trigger();
    EXPECT_EQ(titles,
              (Texts{"Heure", "Opération", "Résultat", "N° de série", "Version du micrologiciel",
                     "Ordinateur", "Utilisateur", "Configuration", "Détail"}));
    EXPECT_EQ(button, "Comparer avec l'actionneur");
}

namespace {

// The text of a PDF file as pdftotext lays it out.
std::string PdfText(const std::string& path) {
    const sim::test::ProgramRun run =
        sim::test::RunProgram("/usr/bin/pdftotext", {"-layout", path, "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// A line of the text with the label, the value and the unit, in that order, with blanks between
// (a line that starts a page starts with a form feed).
bool HasRow(const std::string& text, const std::string& label, const std::string& value,
            const std::string& unit = "") {
    const auto quoted = [](const std::string& part) {
        return std::regex_replace(part, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::regex row("(^|\n)[\f ]*" + quoted(label) + " {2,}" + quoted(value) +
                         (unit.empty() ? "" : " {2,}" + quoted(unit)) + " *(\n|$)");
    return std::regex_search(text, row);
}

}  // namespace

TEST_F(WindowHistory, ThePdfReportHoldsEverySettingTheWindowShowsInItsLanguage) {
    if (std::string(ETORQ_PDF_LIBRARY_PATH).empty()) {
        GTEST_SKIP() << "built without the PDF writer";
    }
    ::setenv("ETORQ_PDF_LIBRARY", ETORQ_PDF_LIBRARY_PATH, 1);
    PdfLibrary pdf;
    tool.main.screen().documents = &pdf;
    // The last firmware update the history holds for this actuator.
    history::Event update =
        history::NewEvent(history::Operation::FirmwareUpdate, kActuator, tool.fakes.services);
    update.serialNumber = 330127;
    update.firmware = "2.70";
    update.detail = "verification: equal to the file; file /fw/E-MX33_V2.70.hex";
    ASSERT_TRUE(tool.main.screen().history->add(update));

    const auto report = [this](const std::string& file) {
        const std::string path = tool.folder.file(file);
        tool.fakes.dialogs.chosenFiles = {path};
        WhenShown("frmProduction", [](FormView& dialog) {
            QTest::keyClicks(dialog.widget("Commande"), "PO-4711");
            QTest::keyClicks(dialog.widget("Commentaires"), "Valve V12, seat checked");
            QTest::mouseClick(dialog.widget("PrintPdfReport"), Qt::LeftButton);
        });
        tool.view.action("MnuRapport")->trigger();
        return PdfText(path);
    };
    const std::string text = report("commissioning.pdf");
    ASSERT_FALSE(tool.boxes().empty());
    EXPECT_EQ(tool.boxes()[0],
              "The report was written to: " + tool.folder.file("commissioning.pdf"));

    // Every setting as the window shows it, with its unit.
    const auto box = [this](const char* name, int index = -1) {
        return tool.widget<QLineEdit>(name, index)->text().toStdString();
    };
    const auto label = [this](const char* name, int index = -1) {
        return tool.widget<QLabel>(name, index)->text().toStdString();
    };
    const struct {
        std::string label;
        std::string shown;
        std::string unit;
    } settings[] = {
        {"Maximum current", box("ValeurCourantMax"), "mA"},
        {"Dead band", box("BandeMorte"), "tops"},
        {"On-time", box("ValeurAction"), "s"},
        {"Off-time", box("ValeurRepos"), "s"},
        {"High voltage threshold", box("ValeurTensionhaute"), "V"},
        {"Low voltage threshold", box("ValeurTensionBasse"), "V"},
        {"High voltage delay", box("ValeurTempoTension"), "s"},
        {"Unit pair", tool.widget<QComboBox>("ListeUnites")->currentText().toStdString(), ""},
        {"Value at 4 mA, left column", box("ValeurEtalonnageBas", 1), label("LabelUnitePoint", 1)},
        {"Value at 20 mA, left column", box("ValeurEtalonnageHaut", 1),
         label("LabelUnitePoint", 1)},
        {"Value at 4 mA, right column", box("ValeurEtalonnageBas", 0), label("LabelUnitePoint", 0)},
        {"Value at 20 mA, right column", box("ValeurEtalonnageHaut", 0),
         label("LabelUnitePoint", 0)},
        {"Travel", box("ValeurPointHaut"), "turns"},
        {"Serial No.", label("NumeroSerie"), ""},
        {"Number of motor commands", label("NbCommandesMoteur"), ""},
        {"Total motor command time", label("DureeTotaleCommande"), ""},
    };
    for (const auto& setting : settings) {
        ASSERT_FALSE(setting.shown.empty() || setting.shown == "--") << setting.label;
        EXPECT_TRUE(HasRow(text, setting.label, setting.shown, setting.unit))
            << setting.label << " " << setting.shown << " " << setting.unit << "\n"
            << text;
    }
    // The counters under the window's own captions.
    for (int counter = 0; counter < 10; ++counter) {
        EXPECT_TRUE(HasRow(text, label("Labelctn", counter), box("ctn_text", counter)))
            << label("Labelctn", counter) << " " << box("ctn_text", counter) << "\n"
            << text;
    }
    EXPECT_TRUE(HasRow(text, "Firmware version", "2.70"));
    EXPECT_TRUE(HasRow(text, "Order No.", "PO-4711"));
    EXPECT_TRUE(HasRow(text, "Comments", "Valve V12, seat checked"));
    EXPECT_TRUE(HasRow(text, "Technician", "tech"));
    EXPECT_TRUE(HasRow(text, "Computer", "WS12"));
    EXPECT_TRUE(HasRow(text, "Detail", update.detail)) << text;
    EXPECT_TRUE(HasRow(text, "Last calibration", "2024-06-03 09:30:00 KORVEL-LINE3_production"));
    for (const char* part : {"Commissioning report", "Last firmware update", "Signatures",
                             "Customer", "Page 1 / 2", "Page 2 / 2"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }

    // The same report in the other language of the window.
    emit tool.widget<QComboBox>("ListeLangues")->activated(1);
    const std::string french = report("mise-en-service.pdf");
    EXPECT_TRUE(HasRow(french, "Courant maximal", box("ValeurCourantMax"), "mA")) << french;
    for (const char* part : {"Rapport de mise en service", "Technicien", "Client", "Page 1 / 2"}) {
        EXPECT_NE(french.find(part), std::string::npos) << part;
    }
}

TEST_F(WindowHistory, WithoutThePdfWriterTheDialogSaysSoAndStaysOpen) {
    ::setenv("ETORQ_PDF_LIBRARY", tool.folder.file("no-such-library.so").c_str(), 1);
    PdfLibrary pdf;
    tool.main.screen().documents = &pdf;
    tool.fakes.dialogs.chosenFiles = {tool.folder.file("report.pdf")};
    bool open = false;
    WhenShown("frmProduction", [&open](FormView& dialog) {
        QTest::mouseClick(dialog.widget("PrintPdfReport"), Qt::LeftButton);
        open = dialog.isVisible();
        QTest::mouseClick(dialog.widget("PrintReport"), Qt::LeftButton);  // the text report
    });
    tool.fakes.dialogs.chosenFiles.push_back(tool.folder.file("report.log"));
    tool.view.action("MnuRapport")->trigger();
    EXPECT_TRUE(open);
    ASSERT_GE(tool.boxes().size(), 2u) << ::testing::PrintToString(tool.boxes());
    EXPECT_EQ(tool.boxes()[0].rfind("The PDF report cannot be written: PDF files are not "
                                    "available: " +
                                        tool.folder.file("no-such-library.so"),
                                    0),
              0u)
        << tool.boxes()[0];
    EXPECT_FALSE(std::filesystem::exists(tool.folder.file("report.pdf")));
    EXPECT_EQ(tool.boxes()[1], "The report was written to: " + tool.folder.file("report.log"));
}

TEST(UpdateEvent, TheEndOfTheLoaderAddsTheUpdatesEventFromTheResultItLeft) {
    constexpr int32_t kActuator = sim::kCurrentMx33Id;
    ScreenFixture f;
    WriteBytes(f.folder.file("fwloader"), "#!/bin/sh\n");
    f.activate();
    const std::string result = f.folder.file(LoaderResultName(kActuator));
    WriteBytes(result, "outcome=failed\tstep=Erasing FLASH ...\n");  // an earlier run's
    f.fakes.dialogs.chosenFiles = {"/fw/E-MX33_V2.71.hex"};
    f("nmuBootLoad").userClick();
    ASSERT_EQ(f.starter.starts.size(), 1u);
    ASSERT_TRUE(f.starter.starts[0].ended);
    EXPECT_FALSE(std::filesystem::exists(result));
    // The loader's run, then its end.
    WriteBytes(result, LoaderResultLine({kLoaderComplete, "Leaving boot loader", kVerified, "",
                                         "/fw/E-MX33_V2.71.hex"}));
    f.starter.starts[0].ended(0);

    const std::vector<history::Event> events = f.screen.history->list({}).events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Outcomes(events), (Texts{"firmware update: done", "full read: done"}));
    EXPECT_EQ(events[0].actuator, kActuator);
    EXPECT_EQ(events[0].serialNumber, 330127);
    EXPECT_EQ(events[0].product, "MXA-MXB");
    EXPECT_EQ(events[0].firmware, "2.71");
    EXPECT_EQ(events[0].detail, "verification: equal to the file; file /fw/E-MX33_V2.71.hex");
    EXPECT_FALSE(events[0].hasConfiguration);
}
