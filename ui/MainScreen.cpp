#include "ui/MainScreen.h"
#include "screen/Controls.h"

#include <filesystem>

#include "device/Identity.h"
#include "device/Parameters.h"
#include "device/UnitPairs.h"
#include "platform/Numbers.h"
#include "screen/Calibration.h"
#include "screen/ConfigurationFiles.h"
#include "screen/Fields.h"
#include "screen/FullRead.h"
#include "screen/LiveCalibration.h"
#include "screen/Monitoring.h"
#include "screen/Report.h"
#include "screen/Summary.h"
#include "screen/Units.h"
#include "ui/Assembly.h"
#include "ui/FirmwareUpdateEvent.h"
#include "ui/Pictures.h"
#include "update/UpdateFirmware.h"

namespace mx::ui {

using form::Kind;

namespace {

constexpr const char* kTabs = control::Tabulations;
// The pages of the tab control and the keys of their titles, by tab.
constexpr const char* kPages[] = {DisplayTab::kPage, SetRangeTab::kPage, ConfigurationTab::kPage,
                                  MaintenanceTab::kPage};

constexpr char kUpdateNotAnswering[] =
    "The actuator has not answered since its firmware update was started: the update has not "
    "completed. Once the loader has closed, update the actuator again: it waits in its "
    "bootloader.";
constexpr char kUpdateNotDone[] = "firmware update not completed: no answer";
constexpr char kUpdateFailed[] = "The firmware update did not complete:";
constexpr char kUpdateAgain[] =
    "If the actuator does not answer, it waits in its bootloader: update it again.";
constexpr char kUpdateFailedStatus[] = "firmware update failed";

constexpr char kMaintenanceOn[] =
    "Maintenance functions are on: the Factory Settings frame and the Maintenance tab are shown "
    "(serial number, self-test, Quick Set, counters, power settings). Settings > Preferences "
    "switches them off.";

constexpr char kQuitDuringOverride[] =
    "The override is on: the actuator stays at its set point after the program has ended. Clear "
    "the override before quitting? (Yes: clear it and quit; No: quit and leave it on.)";

constexpr char kQuitDuringCalibration[] =
    "The actuator is in calibration mode. Leave calibration mode as Cancel Calibration does "
    "(the range is not stored) and quit?";

// What the window shows of the actuator and what the user typed, kept across a change of
// language and an activation that reads nothing: the value labels, the unit and mode chosen, the
// range boxes and the summary.
class ShownValues {
  public:
    // The labels keep what a read put there; before any read they hold captions, translated as
    // all others.
    ShownValues(form::Form& form, bool read)
        : form_(form),
          unit_(form(control::ListeUnites).selected()),
          mode_(form(control::ModeCalibration).selected()) {
        if (read) {
            keep({control::Version, control::NumeroSerie, control::DateModification,
                  control::NbCommandesMoteur, control::DureeTotaleCommande, control::DureeMoyenne,
                  control::LabelDeadBand, control::Labelvaldatemod, control::FrameCPUCTN,
                  control::LabelLimit});
        }
        keep({control::Message, control::ValeurEtalonnageBas, control::ValeurEtalonnageHaut,
              control::ValeurEtalonnageHautReel, control::LeResume});
    }

    // Puts back what was kept; nothing at start-up, while the lists are still empty.
    void restore(Units& units) {
        if (unit_ < 0) {
            return;
        }
        form_(control::ListeUnites).setSelected(unit_);
        form_(control::ModeCalibration).setSelected(mode_);
        Units::ProgramWrites writes(units);
        for (const Kept& kept : kept_) {
            kept.control->setText(kept.text);
            kept.control->setBackColor(kept.back);
            kept.control->setForeColor(kept.fore);
        }
    }

  private:
    void keep(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            for (const auto& control : form_.controls()) {
                if (control->name() == name) {
                    kept_.push_back({control.get(), control->text(), control->backColor(),
                                     control->foreColor()});
                }
            }
        }
    }

    struct Kept {
        form::Control* control;
        std::string text;
        form::Rgb back;
        form::Rgb fore;
    };
    form::Form& form_;
    int unit_;
    int mode_;
    std::vector<Kept> kept_;
};

// The language list of the header as the settings file fills it.
class LanguageListControl : public LanguageList {
  public:
    explicit LanguageListControl(form::Control& list) : list_(list) {}
    void clear() override { list_.clearItems(); }
    void addItem(const std::string& text) override { list_.addItem(text); }
    void select(int index) override { list_.setSelected(index); }

  private:
    form::Control& list_;
};

// A translated note: every line ends with CR LF.
std::string NoteLines(const std::string& text) {
    std::string lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines += text.substr(start, end - start) + "\r\n";
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The data folder: where config.xml is, and the history beside it.
std::string DataFolder(const ConfigStore& store) {
    return std::filesystem::path(store.path()).parent_path().string();
}

// Controls that show a help text in help mode.
bool TakesHelp(Kind kind) {
    return kind == Kind::Button || kind == Kind::ComboBox || kind == Kind::TextBox ||
           kind == Kind::TextArea || kind == Kind::CheckBox;
}

}  // namespace

MainScreen::MainScreen(Platform platform)
    : dialogs_(platform.services.dialogs, [this] { return screen_.T("Actuator"); }),
      services_{dialogs_, platform.services.clock, platform.services.locale,
                platform.services.names},
      transaction_(platform.device, services_, state_.link),
      memory_(transaction_, state_, [this] { return screen_.T("MXA/MXB Absent"); }),
      form_("MainScreen", kCaption, {0, 0, 15270, 9345}),
      screen_{form_, state_, memory_, platform.store, services_},
      platform_(std::move(platform)),
      history_(
          history::SettingsOf(platform_.store, DataFolder(platform_.store)), services_.dialogs,
          [this](const std::string& key) { return screen_.T(key); }, "History"),
      launcher_(
          services_.dialogs, [this](const std::string& key) { return screen_.T(key); },
          platform_.programFolder, platform_.starter, &screen_.folders),
      connect_(screen_, [this](const UpdateTarget& target) { return UpdateFirmware(target); }),
      splash_(platform_.windows),
      preferences_(screen_) {
    // The window can be made smaller than its layout (it scrolls) or larger.
    form_.setResizable(true);
    addHeader();
    addInformations();
    addTabs();
    addMessageLine();
    addMenus();
    form_.add(Kind::Timer, control::TimerLecture, {}).setInterval(1000);
    stretchFrames();
    attachHandlers();
    memory_.failureSubject = [this] { return dialogs_.subject(); };
    assembly_ = std::make_unique<Assembly>(screen_);
    screen_.history = &history_;
    // The end of an update is told on a thread of the watch: its event is added as a job.
    launcher_.resultFolder = DataFolder(platform_.store);
    launcher_.onLoaderEnded = [this](const LoaderEnd& end) {
        form_.dispatch(nullptr, JobKind::User, [this, end] {
            history_.add(FirmwareUpdateEvent(end, screen_.image, screen_.services));
            showUpdateEnd(end);
        });
    };
    // The status line says so with the first exchange that fails, before its box.
    memory_.onLinkFailure = [this] { showLinkStatus(); };
    screen_.files->showModal = [this](form::Form& window) { platform_.windows.showModal(window); };
}

MainScreen::~MainScreen() {
    transaction_.FermeUsb();
}

void MainScreen::addHeader() {
    form_.add(Kind::Picture, control::Image1, {345, 255, 1815, 1815}).setImage(kActuatorPicture);
    form_.add(Kind::ComboBox, control::ListeLangues, {2880, 165, 2055, 0});
    form_.add(Kind::Button, control::Lire, {2880, 660, 2055, 255}, "Read From e-Torq")
        .setShortcut("F5");
    form_.add(Kind::Button, control::Sortir, {2880, 1035, 2055, 255}, "Quitter l'application")
        .setShortcut("Ctrl+Q");
    form_.add(Kind::ProgressBar, control::ProgressLecture, {2880, 1410, 2055, 195})
        .setVisible(false);
    // Shown while a full read runs: it stops the read at its next exchange.
    form::Control& cancel =
        form_.add(Kind::Button, control::CancelRead, {2880, 1680, 2055, 255}, "Cancel");
    cancel.setVisible(false);
    cancel.setHandling(form::Handling::WindowThread);
    cancel.onClick = [this] { stopRead(); };
    form::Control& summary = form_.add(Kind::TextArea, control::LeResume, {11415, 120, 3780, 8265});
    summary.setForeColor(form::colors::kBlue);
    // The summary is rebuilt from the window's values: what is typed into it would be lost.
    summary.setReadOnly(true);
}

void MainScreen::addInformations() {
    const std::string frame = control::Frame6;
    form_.add(Kind::Frame, frame, {6015, 45, 5250, 2580}, "Informations");
    const struct {
        const char* caption;
        const char* text;
        const char* value;
    } rows[] = {
        {control::LabelVersion, caption::LabelVersion, control::Version},
        {control::LabelDateActivation, caption::LabelDateActivation, control::NumeroSerie},
        {control::LabelDateModification, "Date de modification", control::DateModification},
        {control::LabelNbCommandesMoteur, "Nbr de commande moteur", control::NbCommandesMoteur},
        {control::LabelDureeTotaleCommande, "Durée totale de commande",
         control::DureeTotaleCommande},
        {control::LabelDureeMoyenne, "Durée moyenne de commande", control::DureeMoyenne},
        {control::LabelBandeMorte, "Dead Band (tops)", control::LabelDeadBand},
    };
    int top = 330;
    for (const auto& row : rows) {
        form_.add(Kind::Label, row.caption, {120, top, 2520, 255}, row.text, -1, frame);
        form_.add(Kind::Label, row.value, {2715, top, 2400, 255}, "--", -1, frame);
        top += 315;
    }
}

void MainScreen::addTabs() {
    form::Control& tabs = form_.add(Kind::Tabs, kTabs, {0, 2760, 11295, 5895});
    displayTab_ = std::make_unique<DisplayTab>(form_, kTabs);
    setRangeTab_ = std::make_unique<SetRangeTab>(form_, kTabs);
    configurationTab_ = std::make_unique<ConfigurationTab>(form_, kTabs);
    maintenanceTab_ = std::make_unique<MaintenanceTab>(form_, kTabs);
    // One item per page: the tab control's selection is the number of its page.
    for (const char* page : kPages) {
        tabs.addItem(page);
    }
}

void MainScreen::addMessageLine() {
    // Which actuator the window works on and whether it answers, below the summary.
    form_.add(Kind::Label, control::LabelStatus, {11415, 8460, 3780, 780});
    form_.add(Kind::Frame, control::FrameMessage, {0, 8760, 11295, 540}, "Message");
    form_.add(Kind::Label, control::Message, {840, 210, 10185, 270}, "", -1, control::FrameMessage)
        .setForeColor(form::colors::kError);
}

void MainScreen::addMenus() {
    // The File menu of saved configurations, first as menu bars have it.
    form_.add(Kind::Menu, control::mnuFile, {}, "File");
    form_
        .add(Kind::MenuItem, control::mnuSaveConfiguration, {}, "Save configuration…", -1,
             control::mnuFile)
        .setShortcut("Ctrl+S");
    form_
        .add(Kind::MenuItem, control::mnuOpenConfiguration, {}, "Open configuration…", -1,
             control::mnuFile)
        .setShortcut("Ctrl+O");
    form_.add(Kind::MenuItem, control::mnuSaveTemplate, {}, "Save as template…", -1,
              control::mnuFile);
    form_.add(Kind::MenuItem, control::mnuCompareConfiguration, {}, "Compare with actuator…", -1,
              control::mnuFile);
    form_.add(Kind::MenuItem, control::mnuRestoreConfiguration, {}, "Restore to actuator…", -1,
              control::mnuFile);
    form_.add(Kind::MenuItem, control::mnuApplyToAll, {}, "Apply to all attached…", -1,
              control::mnuFile);
    // A saved data log in a window of the trend chart, which gives this item its handler.
    form_.add(Kind::MenuItem, control::mnuOpenDataLog, {}, "Open data log…", -1, control::mnuFile);
    form_.add(Kind::MenuItem, control::mnuHistory, {}, "History…", -1, control::mnuFile);
    form_.add(Kind::Menu, control::nmuparametres, {}, "Paramètres");
    form_.add(Kind::MenuItem, control::MnuModeAide, {}, "Aide Active", -1, control::nmuparametres)
        .setShortcut("F1");
    form_.add(Kind::MenuItem, control::MnuRapport, {}, "Rapport", -1, control::nmuparametres)
        .setShortcut("Ctrl+P");
    // The trend chart is a window of the Qt view, which gives this item its handler.
    form_.add(Kind::MenuItem, control::MnuTrend, {}, "Trend chart", -1, control::nmuparametres);
    form_.add(Kind::MenuItem, control::nmuBootLoad, {}, "Mise a jour de l'e-Torq", -1,
              control::nmuparametres);
    form_.add(Kind::MenuItem, control::mnuPreferences, {}, "Preferences…", -1,
              control::nmuparametres);
    form_.add(Kind::MenuItem, control::mnuConnect, {}, "Connect");
    form_.add(Kind::Menu, control::MnuAide, {}, "?", 0);
    form_.add(Kind::MenuItem, control::mnuApropos, {}, "A propos", 1, control::MnuAide);
}

// A window made larger than its layout gives the room to the frames: the information frame and the
// tabs grow wider, the tabs and the summary taller, the message line runs along the bottom; the
// summary and the status line keep to the right edge.
void MainScreen::stretchFrames() {
    const struct {
        const char* name;
        form::Control::Anchors anchors;
    } anchored[] = {
        {control::Frame6, {.growWidth = true}},
        {control::Tabulations, {.growWidth = true, .growHeight = true}},
        {control::FrameMessage, {.growWidth = true, .moveDown = true}},
        {control::Message, {.growWidth = true}},
        {control::LeResume, {.growHeight = true, .moveRight = true}},
        {control::LabelStatus, {.moveRight = true, .moveDown = true}},
    };
    for (const auto& [name, anchors] : anchored) {
        form_(name).setAnchors(anchors);
    }
    // The values of the information frame take its width.
    for (const char* value : {control::Version, control::NumeroSerie, control::DateModification,
                              control::NbCommandesMoteur, control::DureeTotaleCommande,
                              control::DureeMoyenne, control::LabelDeadBand}) {
        form_(value).setAnchors({.growWidth = true});
    }
}

void MainScreen::attachHandlers() {
    form_(control::ListeLangues).onClick = [this] { ListeLangues_Click(); };
    form::Control& tabs = form_(kTabs);
    tabs.onClick = [this, &tabs] { Tabulations_Click(tabs.previousSelected()); };
    form_(control::Sortir).onClick = [this] { Sortir_Click(); };
    form_(control::MnuModeAide).onClick = [this] { MnuModeAide_Click(); };
    form_(control::MnuRapport).onClick = [this] { MnuRapport_Click(); };
    form_(control::Rapport).onClick = [this] { MnuRapport_Click(); };
    form_(control::nmuBootLoad).onClick = [this] { nmuBootLoad_Click(); };
    form_(control::mnuConnect).onClick = [this] { mnuConnect_Click(); };
    form_(control::mnuPreferences).onClick = [this] { mnuPreferences_Click(); };
    form_(control::mnuApropos, 1).onClick = [this] { mnuApropos_Click(); };
    // Stop Motor acts between two exchanges of whatever runs; Cancel Calibration stays offered
    // while anything runs and acts once it is over.
    form_(control::ArretMoteur).setHandling(form::Handling::Urgent);
    form_(control::ExitEtalonnage).setHandling(form::Handling::Live);
    form_.onUserClose = [this] { Form_Unload(); };
    form_.canClose = [this] { return MayQuit(); };
    // A read in progress stops at its next exchange, so that the window closes without waiting
    // for it.
    form_.onCloseAsked = [this] { stopRead(); };
    form_.onUserActionDone = [this] {
        ShowStatus();
        screen_.liveCalibration->Follow();
    };
    form_.onOperationsEnded = [this] { ShowStatus(); };
    form_.onActivationChange = [this](bool active) { activationChanged(active); };
}

void MainScreen::Form_Load() {
    const ConfigStore::Pass pass(screen_.store);
    state_.UsbId = 1;
    AppliqueLangue("English", true);
    nameOperations();
    // Said once: without its file the window shows the keys of its texts.
    if (!screen_.store.problem().empty()) {
        screen_.services.dialogs.showMessage(
            screen_.store.problem() +
                "\r\nThe texts show their keys, and no setting or new text will be saved.",
            "config.xml", BoxButtons::Ok, BoxIcon::Warning);
    }
    form::Control& tabs = form_(kTabs);
    tabs.setSelected(0);
    titleTabs();
    form_(control::SetRange).setText(screen_.T("Write Set Range"));
    form_(control::Etalonnage).setText(screen_.T("Enter Calibration mode"));
    form_(control::ExitEtalonnage).setText(screen_.T("Cancel Calibration"));
    placeFrames();
    AideActive = false;
    form_(control::MnuModeAide).setChecked(false);
    AppliqueAide(screen_.language(), false);
    form_(control::ValeurAction).setText("0");
    form_(control::ValeurRepos).setText("0");
    const std::string_view zero = UnitFormat(form_(control::ListeUnites).selected(), kRightColumn);
    const char separator = screen_.services.locale.decimalSeparator();
    form_(control::ValeurEtalonnageHaut, 0).setText(FormatNumber(0, zero, separator));
    form_(control::ValeurEtalonnageBas, 0).setText(FormatNumber(0, zero, separator));
    tabs.setSelected(0);
    showConnect();
    ShowStatus();
}

void MainScreen::Form_Activate() {
    if (screen_.store.LitOptionSplash() && !SplashAffiche) {
        splash_.Show();
        SplashAffiche = true;
    }
    // A calibration in progress keeps the window as the user left it: no lists filled again, no
    // read over the values being calibrated.
    const bool calibrationKept = !clearCalibrationMode();
    const bool readFollows = !calibrationKept && mayReadOnItsOwn();
    if (!calibrationKept) {
        // Without a read to follow, the values shown and typed stay as they were.
        ShownValues values(form_, screen_.image.deviceId() != 0);
        refillLists();
        if (!readFollows) {
            values.restore(*screen_.units);
        }
    }
    activateMonitoring();
    const bool maintenance = screen_.store.LitOptionMaintenance();
    form_(control::FrameNumeroSerie).setVisible(maintenance);
    form_(MaintenanceTab::kPage).setVisible(maintenance);
    form_(control::ValeurPointHaut).setVisible(true);
    form_(control::LabelNbTours).setVisible(true);
    if (form_(control::FrameNumeroSerie).visible()) {
        tell(screen_.T(kMaintenanceOn), screen_.T("Maintenance"));
    }
    if (readFollows) {
        fullRead();
    }
    ShowStatus();
}

bool MainScreen::mayReadOnItsOwn() {
    return !state_.link.linkFailed() && !state_.link.ChoiceCancelled;
}

void MainScreen::Form_Unload() {
    transaction_.FermeUsb();
}

void MainScreen::AppliqueLangue(const std::string& langue, bool refill) {
    ConfigStore& store = screen_.store;
    const ConfigStore::Pass pass(store);
    if (refill) {
        LanguageListControl list(form_(control::ListeLangues));
        store.RemplitListeLangues(list, langue);
    }
    for (const auto& control : form_.controls()) {
        if (control->hasCaption() && control->name() != kTabs) {
            control->setText(translated(langue, control->name(), control->text()));
        }
    }
    translateFixedKeys(langue);
}

void MainScreen::translateFixedKeys(const std::string& langue) {
    ConfigStore& store = screen_.store;
    for (int k = 0; k < 2; ++k) {
        form_(control::LabelRangeAction, k).setText(translated(langue, "0-3600 secs", ""));
    }
    form_(control::ConfigurationNotes, 1)
        .setText(NoteLines(translated(langue, "ConfigurationNotes_QSN", "")));
    form_(control::ConfigurationNotes, 0)
        .setText(NoteLines(translated(langue, "ConfigurationNotes_VTN33", "")));
    // The records' and the counters' captions are the labels of their values.
    const auto caption = [&](param::Id id) {
        return store.TraduitMessage(langue, std::string(param::Of(id).label), "");
    };
    for (size_t k = 0; k < param::kRecords.size(); ++k) {
        form_(control::Labeldatemod, static_cast<int>(k)).setText(caption(param::kRecords[k]));
    }
    for (size_t j = 0; j < param::kCpuCounters.size(); ++j) {
        form_(control::Labelctn, static_cast<int>(j)).setText(caption(param::kCpuCounters[j]));
    }
}

std::string MainScreen::translated(const std::string& langue, const std::string& key,
                                   const std::string& defaultText) {
    return WithLimits(screen_.store.TraduitMessage(langue, key, defaultText),
                      screen_.services.locale.decimalSeparator());
}

void MainScreen::ListeLangues_Click() {
    const ConfigStore::Pass pass(screen_.store);
    const std::string langue = screen_.language();
    {
        // A change of language changes captions and texts only: what the window shows of the
        // actuator, and what the user typed, stay.
        ShownValues values(form_, screen_.image.deviceId() != 0);
        AppliqueLangue(langue, false);
        screen_.store.EcritParametre("Langue", langue);
        refillLists();
        values.restore(*screen_.units);
    }
    titleTabs();
    nameOperations();
    AppliqueAide(langue, AideActive);
    screen_.summary->Donne_Resume(false);
    ShowStatus();
    if (screen_.onLanguageChange) {
        screen_.onLanguageChange();
    }
}

void MainScreen::nameOperations() {
    form_.setOperationStatus(&form_(control::LabelStatus), screen_.T("Running:"));
}

void MainScreen::stopRead() {
    if (ExchangeGate* gate = transaction_.gate()) {
        gate->requestStop();
    }
}

void MainScreen::AppliqueAide(const std::string& langue, bool on) {
    const ConfigStore::Pass pass(screen_.store);
    for (const auto& control : form_.controls()) {
        if (!on) {
            control->setToolTip("");
        } else if (TakesHelp(control->kind())) {
            control->setToolTip(translated(langue, "AIDE_" + control->name(), control->name()));
        }
    }
}

void MainScreen::MnuModeAide_Click() {
    AideActive = !AideActive;
    form_(control::MnuModeAide).setChecked(AideActive);
    AppliqueAide(screen_.language(), AideActive);
}

void MainScreen::Tabulations_Click(int previous) {
    form::Control& tabs = form_(kTabs);
    if (RetourOnglet) {
        RetourOnglet = false;
        return;
    }
    const int tab = tabs.selected();
    if (tab != previous && calibrating()) {
        RetourOnglet = true;
        tabs.setSelected(previous);
        form_(control::ExitEtalonnage).setVisible(true);
        tell(screen_.T("You must complete or cancel the calibration"), screen_.T("Calibration"));
        return;
    }
    switch (tab) {
        case 0:
            titleTab(0);
            break;
        case 1:
            if (!enterCalibration()) {
                tabs.setSelected(previous);
                return;
            }
            titleTab(1);
            form_(control::LectureContinu).setChecked(false);
            break;
        case 2:
            titleTab(2);
            form_(control::LectureContinu).setChecked(false);
            break;
        default:
            break;
    }
}

void MainScreen::titleTab(int tab) {
    form_(kPages[tab]).setText(screen_.T(caption::kTabTitles[tab]));
}

void MainScreen::titleTabs() {
    for (int tab = 0; tab < 4; ++tab) {
        titleTab(tab);
    }
}

void MainScreen::refillLists() {
    screen_.units->Donne_ListeUnites();
    screen_.units->Donne_ListeCalibration();
    form::Control& units = form_(control::ListeUnites);
    if (units.itemCount() > 0) {
        units.setSelected(1);
    }
}

// The coloured frames of the calibration procedure, each around its control.
void MainScreen::placeFrames() {
    const std::pair<const char*, const char*> pairs[] = {
        {control::SetRange, control::ShapeSetRange},
        {control::MoteurMoins, control::ShapeMoteurMoins},
        {control::MoteurPlus, control::ShapeMoteurPlus},
        {control::LabelEtalonnagePointBas, control::ShapeLabelEtalonnagePointBas},
        {control::LabelEtalonnagePointHaut, control::ShapeLabelEtalonnagePointHaut},
        {control::Programmer, control::ShapeProgrammer},
    };
    for (const auto& [control, frame] : pairs) {
        screen_.units->encadrement(form_(control), form_(frame));
    }
}

void MainScreen::fullRead() {
    screen_.fullRead->Lire_Click();
}

void MainScreen::activateMonitoring() {
    screen_.monitoring->Activate();
}

// A calibration in progress on the actuator still selected is not forgotten because one of the
// program's dialogs (about box, report) closed: the window would let the actuator be left, or
// the program quit, in calibration mode without a word.
bool MainScreen::clearCalibrationMode() {
    Calibration& calibration = *screen_.calibration;
    if (calibration.ModeEtalonnage && calibration.CalibratedDevice == state_.UsbId) {
        return false;
    }
    calibration.ModeEtalonnage = false;
    return true;
}

bool MainScreen::calibrating() {
    return screen_.calibration->ModeEtalonnage;
}

// Runs the calibration toggle; true when the actuator is in calibration mode afterwards.
bool MainScreen::enterCalibration() {
    screen_.calibration->Etalonnage_Click();
    return screen_.calibration->ModeEtalonnage;
}

void MainScreen::Sortir_Click() {
    if (!MayQuit()) {
        return;
    }
    transaction_.FermeUsb();
    form_.hide();
}

bool MainScreen::MayQuit() {
    if (calibrating()) {
        if (AskBeforeQuitting && !screen_.confirm(screen_.T(kQuitDuringCalibration))) {
            return false;
        }
        // Out of calibration mode the way Cancel Calibration leaves it (a failure has been
        // told), without the read that follows it: the window goes.
        stopRead();
        screen_.calibration->CancelCalibration();
    }
    return AskBeforeQuitting ? mayQuitDuringOverride() : true;
}

// The actuator keeps an override after the program has ended: the user says whether to clear it
// first, leave it, or stay.
bool MainScreen::mayQuitDuringOverride() {
    form::Control& override = form_(control::CheckOverid);
    if (!override.checked()) {
        return true;
    }
    const BoxAnswer answer = screen_.services.dialogs.showMessage(
        screen_.T(kQuitDuringOverride), "", BoxButtons::YesNoCancel, BoxIcon::Question);
    if (answer == BoxAnswer::Cancel) {
        return false;
    }
    if (answer == BoxAnswer::Yes) {
        // Clearing the box sends the override off; a failure has been told and the window stays.
        override.setChecked(false);
        return !screen_.memory.linkFailed();
    }
    return true;
}

void MainScreen::ShowStatus() {
    // While an operation runs the line says what runs, until an exchange fails.
    if (form_.operationRunning()) {
        return;
    }
    showLinkStatus();
}

void MainScreen::showLinkStatus() {
    const auto read = screen_.image.stored(param::Id::SerialNumber).value;
    const std::string serial =
        read && screen_.image.deviceId() == state_.UsbId ? std::to_string(*read) : "--";
    std::string link = screen_.T("link up");
    if (!updateStatus_.empty()) {
        link = screen_.T(updateStatus_);
    } else if (state_.link.Cancelled) {
        link = screen_.T("read stopped before its end");
    } else if (state_.link.TimeOut) {
        link = screen_.T("no answer (Time Out)");
    } else if (state_.link.CrcError) {
        link = screen_.T("replies fail their CRC");
    }
    form_(control::LabelStatus)
        .setText(screen_.T("Actuator") + " " + std::to_string(state_.UsbId) + ", " +
                 screen_.T("serial number") + " " + serial + "\n" + link);
    form_(control::LabelStatus)
        .setForeColor(state_.link.linkFailed() || !updateStatus_.empty() ? form::colors::kError
                                                                         : form::colors::kBlack);
}

void MainScreen::MnuRapport_Click() {
    Report& report = *screen_.report;
    if (!reportLoaded_) {
        report.Form_Load();
        reportLoaded_ = true;
    }
    platform_.windows.showModal(report.form());
    Form_Activate();
}

void MainScreen::nmuBootLoad_Click() {
    UpdateFirmware();
}

bool MainScreen::UpdateFirmware() {
    return UpdateFirmware(selectedActuator());
}

bool MainScreen::UpdateFirmware(const UpdateTarget& target) {
    const bool started = launcher_.UpdateFirmware(screen_.language(), target);
    if (started) {
        updateStarted_ = true;
        awayDuringUpdate_ = false;
    }
    return started;
}

// The selected actuator with what the last read of it found.
UpdateTarget MainScreen::selectedActuator() {
    UpdateTarget target;
    target.usbId = state_.UsbId;
    const ActuatorImage& image = screen_.image;
    if (image.deviceId() != state_.UsbId) {
        return target;
    }
    if (const Reading<int64_t> serial = image.stored(param::Id::SerialNumber); serial.value) {
        target.serialNumber = std::to_string(*serial.value);
    }
    if (image.version.value) {
        const std::string caption = image.version.value->caption();  // "(23) 2.70"
        target.firmware = caption.substr(caption.find(") ") + 2);
    }
    return target;
}

// The window lost the focus to the loader and has it back: once the actuator answers again (no
// box while it still waits in its bootloader), it is read again on a fresh link, since the
// failures of the update's time are no reason not to.
void MainScreen::activationChanged(bool active) {
    if (!updateStarted_) {
        return;
    }
    if (!active) {
        awayDuringUpdate_ = true;
        return;
    }
    if (!awayDuringUpdate_) {
        return;
    }
    if (!ProbeIdentity(transaction_, state_.UsbId)) {
        // The loader still has the actuator, or left it waiting in its bootloader: said in the
        // window and in the status line until it answers again (unless the loader's end has said
        // more).
        if (updateStatus_.empty()) {
            tellUpdate(kUpdateNotDone, screen_.T(kUpdateNotAnswering));
        }
        return;
    }
    // It answers: the status line follows the link again; a failure the loader's end told stays
    // said in the message line.
    if (updateStatus_ == kUpdateNotDone) {
        tellUpdate("", "");
    }
    updateStatus_.clear();
    updateStarted_ = awayDuringUpdate_ = false;
    state_.link = LinkFlags{};
    fullRead();
}

// A loader that ended without completing its run is said in the window and in the status line
// (the loader's own box may be gone already); once it completed, nothing stays said.
void MainScreen::showUpdateEnd(const LoaderEnd& end) {
    if (end.result && end.result->outcome == kLoaderComplete) {
        tellUpdate("", "");
        return;
    }
    std::string why = screen_.T("the loader ended without a result");
    if (end.result) {
        why = end.result->step + (end.result->message.empty() ? "" : " " + end.result->message);
    }
    tellUpdate(kUpdateFailedStatus,
               screen_.T(kUpdateFailed) + " " + why + " " + screen_.T(kUpdateAgain));
}

void MainScreen::tellUpdate(const char* status, const std::string& message) {
    // Only what was said of an update is taken back from the message line.
    if (!updateStatus_.empty() || !message.empty()) {
        form_(control::Message).setText(message);
    }
    updateStatus_ = status;
    showLinkStatus();
}

void MainScreen::showConnect() {
    connect_.Form_Load();
    platform_.windows.showModal(connect_.form());
}

void MainScreen::mnuConnect_Click() {
    showConnect();
    Form_Activate();
    if (mayReadOnItsOwn()) {
        fullRead();
    }
}

void MainScreen::mnuPreferences_Click() {
    preferences_.Form_Load();
    platform_.windows.showModal(preferences_.form());
    Form_Activate();
}

void MainScreen::mnuApropos_Click() {
    About about(screen_.services.dialogs, platform_.starter, platform_.searchPath);
    about.Form_Load();
    platform_.windows.showModal(about.form());
    Form_Activate();
}

void MainScreen::tell(const std::string& text, const std::string& about) {
    screen_.services.dialogs.showMessage(text, about, BoxButtons::Ok, BoxIcon::None);
}

}  // namespace mx::ui
