#include "ui/Preferences.h"

#include <filesystem>

#include "screen/Controls.h"
#include "store/ConfigStore.h"
#include "store/FileFolders.h"
#include "store/TextCodec.h"

namespace mx::ui {

using form::Kind;

namespace {

constexpr char kLanguage[] = "ListePreferencesLangues";
constexpr char kMaintenance[] = "CheckPreferencesMaintenance";
constexpr char kReportFolder[] = "TextPreferencesReportFolder";
constexpr char kConfigurationFolder[] = "TextPreferencesConfigurationFolder";

constexpr char kMaintenanceUnlocks[] =
    "Shows the Factory Settings frame and the Maintenance tab: programming the serial number, "
    "the self-test, Quick Set, clearing the motor statistics and the CPU counters, the power "
    "management settings. They change what the actuator holds in ways an ordinary service does "
    "not need.";
constexpr char kMaintenanceQuestion[] =
    "Switch the maintenance functions on? They can give the actuator another serial number, "
    "replace its range and travel with the Quick Set values and clear its counters.";
constexpr char kNoSuchFolder[] = "This folder does not exist:";
constexpr char kNotKept[] = "config.xml has no place for these settings, which are not kept:";

}  // namespace

Preferences::Preferences(Screen& screen)
    : screen_(screen), form_("frmPreferences", kCaption, {0, 0, 7680, 4320}) {
    form_.add(Kind::Label, "LabelPreferencesLanguage", {240, 270, 2400, 255}, "Language");
    form_.add(Kind::ComboBox, kLanguage, {2760, 240, 2640, 0});

    form::Control& maintenance =
        form_.add(Kind::CheckBox, kMaintenance, {240, 720, 7200, 255}, "Maintenance functions");
    maintenance.onClick = [this] { Maintenance_Click(); };
    form_.add(Kind::Label, "LabelPreferencesMaintenance", {480, 1020, 6960, 780},
              kMaintenanceUnlocks);

    const struct {
        const char* caption;
        const char* text;
        const char* field;
        const char* browse;
        const char* chooser;  // the title of its folder chooser
        int top;
    } folders[] = {
        {"LabelPreferencesReportFolder",
         "Folder of the production reports (empty: beside config.xml)", kReportFolder,
         "BrowsePreferencesReportFolder", "Folder of the production reports", 1950},
        {"LabelPreferencesConfigurationFolder",
         "Default folder of saved configurations (empty: beside config.xml)", kConfigurationFolder,
         "BrowsePreferencesConfigurationFolder", "Default folder of saved configurations", 2730},
    };
    for (const auto& f : folders) {
        form_.add(Kind::Label, f.caption, {240, f.top, 7200, 255}, f.text);
        form_.add(Kind::TextBox, f.field, {240, f.top + 270, 5760, 285});
        form::Control& browse =
            form_.add(Kind::Button, f.browse, {6120, f.top + 240, 1320, 345}, "Browse…");
        browse.onClick = [this, field = f.field, chooser = f.chooser] {
            Browse_Click(field, chooser);
        };
    }

    form_.add(Kind::Button, "PreferencesOK", {4680, 3720, 1320, 375}, "OK").onClick = [this] {
        OK_Click();
    };
    form_.add(Kind::Button, "PreferencesCancel", {6120, 3720, 1320, 375}, "Cancel").onClick =
        [this] { form_.hide(); };
}

void Preferences::Form_Load() {
    applied_ = false;
    for (const auto& control : form_.controls()) {
        if (control->hasCaption()) {
            control->setText(screen_.T(control->name(), control->text()));
        }
    }
    filling_ = true;
    form::Control& languages = form_(kLanguage);
    const form::Control& shown = screen_(control::ListeLangues);
    languages.clearItems();
    for (const std::string& language : shown.items()) {
        languages.addItem(language);
    }
    languages.setSelected(shown.selected());
    form_(kMaintenance).setChecked(screen_.store.LitOptionMaintenance());
    form_(kReportFolder)
        .setText(screen_.store.LitParametre(FileFolders::kReportFolder).value_or(""));
    form_(kConfigurationFolder)
        .setText(screen_.store.LitParametre(FileFolders::kConfigurationFolder).value_or(""));
    filling_ = false;
}

// Ticking the box asks first; an answer other than OK leaves it clear.
void Preferences::Maintenance_Click() {
    form::Control& box = form_(kMaintenance);
    if (filling_ || !box.checked()) {
        return;
    }
    if (!screen_.confirm(screen_.T(kMaintenanceQuestion))) {
        box.setChecked(false);
    }
}

void Preferences::Browse_Click(const char* field, const char* about) {
    const std::string now = folderText(field);
    const std::string chosen = screen_.services.dialogs.chooseFolder(
        screen_.T(about), now.empty() ? screen_.folders.dataFolder() : now);
    if (!chosen.empty()) {
        form_(field).setText(chosen);
    }
}

std::string Preferences::folderText(const char* field) {
    return std::string(TrimBlanks(form_(field).text()));
}

bool Preferences::foldersExist() {
    for (const char* field : {kReportFolder, kConfigurationFolder}) {
        const std::string folder = folderText(field);
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            screen_.services.dialogs.showMessage(screen_.T(kNoSuchFolder) + " " + folder, "",
                                                 BoxButtons::Ok, BoxIcon::Error);
            form_(field).setFocus();
            return false;
        }
    }
    return true;
}

void Preferences::keep(const std::string& name, const std::string& value, std::string& missing) {
    ConfigStore& store = screen_.store;
    store.EcritParametre(name, value);
    if (store.LitParametre(name) != value) {
        missing += (missing.empty() ? " " : ", ") + name;
    }
}

// Only what was changed is written: a setting config.xml has no place for is said once, when
// the user changes it.
void Preferences::OK_Click() {
    if (!foldersExist()) {
        return;
    }
    ConfigStore& store = screen_.store;
    std::string missing;
    const bool maintenance = form_(kMaintenance).checked();
    if (maintenance != store.LitOptionMaintenance()) {
        keep("Maintenance", maintenance ? "True" : "False", missing);
    }
    const std::string reports = folderText(kReportFolder);
    if (reports != store.LitParametre(FileFolders::kReportFolder).value_or("")) {
        keep(FileFolders::kReportFolder, reports, missing);
    }
    const std::string configurations = folderText(kConfigurationFolder);
    if (configurations != store.LitParametre(FileFolders::kConfigurationFolder).value_or("")) {
        keep(FileFolders::kConfigurationFolder, configurations, missing);
        // A new default folder is where the next dialog of configurations opens.
        store.EcritParametre(FileFolders::LastFolderSetting(FileChoice::Configuration),
                             configurations);
    }
    if (!missing.empty()) {
        screen_.services.dialogs.showMessage(screen_.T(kNotKept) + missing, "", BoxButtons::Ok,
                                             BoxIcon::Warning);
    }
    // Choosing the language here is choosing it in the window's list.
    const int language = form_(kLanguage).selected();
    if (language >= 0) {
        screen_(control::ListeLangues).setSelected(language);
    }
    applied_ = true;
    form_.hide();
}

}  // namespace mx::ui
