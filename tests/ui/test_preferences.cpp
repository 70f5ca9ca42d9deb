// Settings > Preferences through the real widgets (offscreen), on the main window of the test's
// own bench: the maintenance functions asked for before they are switched on and kept in
// config.xml, the folders checked and kept, the language applied to the window, Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/Report.h"
#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"

using namespace mx;
using namespace mx::test;
using mx::ui::FormView;

namespace {

const std::string kQuestion =
    "Switch the maintenance functions on? They can give the actuator another serial number, "
    "replace its range and travel with the Quick Set values and clear its counters.";

// The main window on screen, and what the user does in the Preferences dialog once it shows.
struct PreferencesTest : ::testing::Test {
    ScreenFixture f;
    FormView window{f.form, ETORQ_DATA_DIR};
    bool stayedOpen = false;

    void SetUp() override {
        f.activate();
        window.show();
        f.forgetBoxes();
    }

    // Opens Settings > Preferences; `user` acts on the dialog's widgets.
    void openPreferences(const std::function<void(FormView&)>& user) {
        f.windows.actions.push_back([this, user](form::Form& form) {
            FormView dialog(form, ETORQ_DATA_DIR);
            dialog.show();
            user(dialog);
            stayedOpen = dialog.isVisible();
        });
        f("mnuPreferences").userClick();
    }
    static void click(FormView& dialog, const std::string& name) {
        QWidget* widget = dialog.widget(name);
        ASSERT_NE(widget, nullptr) << name;
        // A check box takes clicks on its mark and its text only.
        const QPoint at = qobject_cast<QCheckBox*>(widget) ? QPoint(6, widget->height() / 2)
                                                           : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
    static void type(FormView& dialog, const std::string& name, const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.widget(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    // The user moves the list to `item` with the keyboard.
    static void choose(QComboBox* list, int item) {
        ASSERT_NE(list, nullptr);
        list->setFocus();
        while (list->currentIndex() < item) {
            QTest::keyClick(list, Qt::Key_Down);
        }
    }
    bool maintenanceShown() {
        auto* tabs = qobject_cast<QTabWidget*>(window.widget("Tabulations"));
        // (The frame lies on the Maintenance page, which is not the page shown.)
        return !window.widget("FrameNumeroSerie")->isHidden() && tabs->isTabVisible(3);
    }
};

}  // namespace

TEST_F(PreferencesTest, MaintenanceIsSwitchedOnOnlyAfterTheUserSaidYesAndIsKeptInConfigXml) {
    ASSERT_FALSE(maintenanceShown());
    f.fakes.dialogs.answers = {BoxAnswer::Cancel, BoxAnswer::Ok};
    openPreferences([this](FormView& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "eTorqMX33 - Preferences");
        // What the functions unlock is said beside the box.
        const QString unlocks =
            qobject_cast<QLabel*>(dialog.widget("LabelPreferencesMaintenance"))->text();
        EXPECT_TRUE(unlocks.contains("serial number") && unlocks.contains("Quick Set"))
            << unlocks.toStdString();
        auto* box = qobject_cast<QCheckBox*>(dialog.widget("CheckPreferencesMaintenance"));
        EXPECT_FALSE(box->isChecked());
        click(dialog, "CheckPreferencesMaintenance");  // asked, answered Cancel
        EXPECT_FALSE(box->isChecked());
        click(dialog, "CheckPreferencesMaintenance");  // asked, answered OK
        EXPECT_TRUE(box->isChecked());
        click(dialog, "PreferencesOK");
    });
    EXPECT_FALSE(stayedOpen);
    ASSERT_GE(f.fakes.dialogs.boxes.size(), 2u);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].text, kQuestion);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].title, "eTorqMX33 - Maintenance functions");
    EXPECT_EQ(f.fakes.dialogs.boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(f.fakes.dialogs.boxes[1].text, kQuestion);
    // Kept, and the window shows the functions at once (the activation after the dialog says so).
    EXPECT_TRUE(f.store.LitOptionMaintenance());
    EXPECT_NE(ReadBytes(f.store.path()).find("<Maintenance>True</Maintenance>"), std::string::npos);
    EXPECT_TRUE(maintenanceShown());
    EXPECT_EQ(f.fakes.dialogs.boxes.back().title, "eTorqMX33 - Maintenance");

    // Switching them off asks nothing.
    f.forgetBoxes();
    openPreferences([](FormView& dialog) {
        EXPECT_TRUE(
            qobject_cast<QCheckBox*>(dialog.widget("CheckPreferencesMaintenance"))->isChecked());
        click(dialog, "CheckPreferencesMaintenance");
        click(dialog, "PreferencesOK");
    });
    EXPECT_TRUE(f.boxTexts().empty());
    EXPECT_FALSE(f.store.LitOptionMaintenance());
    EXPECT_FALSE(maintenanceShown());
}

TEST_F(PreferencesTest, TheFoldersAreCheckedKeptAndUsedByTheReportsAndTheConfigurationDialogs) {
    const std::string reports = f.folder.file("reports");
    const std::string configurations = f.folder.file("configurations");
    std::filesystem::create_directory(reports);
    std::filesystem::create_directory(configurations);
    f.fakes.dialogs.chosenFiles = {configurations};  // what Browse... picks
    openPreferences([&](FormView& dialog) {
        type(dialog, "TextPreferencesReportFolder", "/no/such/folder");
        click(dialog, "PreferencesOK");  // refused: the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        type(dialog, "TextPreferencesReportFolder", reports);
        click(dialog, "BrowsePreferencesConfigurationFolder");
        EXPECT_EQ(
            qobject_cast<QLineEdit*>(dialog.widget("TextPreferencesConfigurationFolder"))->text(),
            QString::fromStdString(configurations));
        click(dialog, "PreferencesOK");
    });
    ASSERT_GE(f.fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].text, "This folder does not exist: /no/such/folder");
    EXPECT_EQ(f.fakes.dialogs.fileTitles,
              (std::vector<std::string>{"eTorqMX33 - Default folder of saved configurations"}));
    EXPECT_EQ(f.fakes.dialogs.fileStarts, (std::vector<std::string>{f.folder.path().string()}));
    EXPECT_EQ(f.store.LitParametre("ReportFolder"), reports);
    EXPECT_EQ(f.store.LitParametre("ConfigurationFolder"), configurations);

    // A report with an order number goes into the reports' folder; the dialog of a saved
    // configuration opens in its default folder, the name it suggests is the actuator's and the
    // day's.
    f("MnuRapport").userClick();  // the report dialog, left at once
    f.main.screen().report->form()("Commande").setText("A-17");
    f.main.screen().report->PrintReport_Click();
    EXPECT_TRUE(std::filesystem::exists(reports + "/A-17.log"));
    f.fakes.dialogs.fileStarts.clear();
    f("mnuSaveConfiguration").userClick();
    EXPECT_EQ(f.fakes.dialogs.fileStarts,
              (std::vector<std::string>{configurations + "/330127_2024-05-17.mx33"}));
}

TEST_F(PreferencesTest, TheLanguageChosenIsTheWindowsAndCancelKeepsEverythingAsItWas) {
    const std::string before = ReadBytes(f.store.path());
    openPreferences([](FormView& dialog) {
        auto* languages = qobject_cast<QComboBox*>(dialog.widget("ListePreferencesLangues"));
        ASSERT_EQ(languages->count(), 2);
        EXPECT_EQ(languages->currentText(), "English");
        choose(languages, 1);
        click(dialog, "CheckPreferencesMaintenance");  // asked, answered OK
        click(dialog, "PreferencesCancel");
    });
    EXPECT_EQ(f("ListeLangues").text(), "English");
    EXPECT_EQ(ReadBytes(f.store.path()), before);
    EXPECT_FALSE(maintenanceShown());

    openPreferences([](FormView& dialog) {
        choose(qobject_cast<QComboBox*>(dialog.widget("ListePreferencesLangues")), 1);
        click(dialog, "PreferencesOK");
    });
    EXPECT_EQ(f("ListeLangues").text(), "Français");
    EXPECT_EQ(qobject_cast<QPushButton*>(window.widget("Lire"))->text(), "Lire l'e-Torq");
    EXPECT_EQ(f.store.LitParametre("Langue"), "Français");
    // The dialog speaks the language too.
    openPreferences([](FormView& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "eTorqMX33 - Preferences");
        EXPECT_EQ(qobject_cast<QCheckBox*>(dialog.widget("CheckPreferencesMaintenance"))->text(),
                  "Fonctions de maintenance");
        click(dialog, "PreferencesCancel");
    });
}
