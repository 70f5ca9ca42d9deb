#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <set>
#include <string>
#include <vector>

#include "protocol/MemoryMap.h"
#include "screen/Fields.h"
#include "tests/support/ScreenFixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The box each activation shows with the Maintenance setting on.
const std::string kMaintenanceOn =
    "Maintenance functions are on: the Factory Settings frame and the Maintenance tab are shown "
    "(serial number, self-test, Quick Set, counters, power settings). Settings > Preferences "
    "switches them off.";

ScreenFixture::Options Unloaded(bool splash = false, bool maintenance = false) {
    ScreenFixture::Options options;
    options.load = false;
    options.splash = splash;
    options.maintenance = maintenance;
    return options;
}

// Entries of config.xml, counted.
int Entries(const ScreenFixture& f) {
    const std::string text = ReadBytes(f.folder.file("config.xml"));
    int count = 0;
    for (size_t at = text.find("<Message>"); at != std::string::npos;
         at = text.find("<Message>", at + 1)) {
        ++count;
    }
    return count;
}

// Removes the entry of `key` from every language of the copied config.xml.
void RemoveEntry(ScreenFixture& f, const std::string& key) {
    const std::string path = f.folder.file("config.xml");
    std::string text = ReadBytes(path);
    const std::string head = "<Message><Cle>" + key + "</Cle>";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
        const std::string tail = "</Message>";
        text.erase(at, text.find(tail, at) + tail.size() - at);
    }
    WriteBytes(path, text);
}

std::vector<std::string> TabTitles(ScreenFixture& f) {
    std::vector<std::string> titles;
    for (const char* page : {"TabDisplay", "TabSetRange", "TabConfiguration", "TabMaintenance"}) {
        titles.push_back(f(page).text());
    }
    return titles;
}

}  // namespace

TEST(StartUp, TranslatesThenAsksForTheActuatorThenActivates) {
    ScreenFixture f(Unloaded(true, true));
    f.state.UsbId = 777;
    f.windows.actions.push_back([&](form::Form& dialog) {
        // Everything of the load is done when the device selection opens.
        EXPECT_EQ(f.state.UsbId, 1);
        EXPECT_EQ(f("ListeLangues").items(), (std::vector<std::string>{"English", "Français"}));
        EXPECT_EQ(f("ListeLangues").text(), "English");
        EXPECT_EQ(f("Lire").text(), "Read From e-Torq");
        EXPECT_EQ(f("Labelctn", 1).text(), "CRC errors");
        EXPECT_EQ(TabTitles(f), (std::vector<std::string>{"Display", "Set Range", "Configuration",
                                                          "Maintenance"}));
        EXPECT_EQ(f("Tabulations").selected(), 0);
        EXPECT_EQ(f("Etalonnage").text(), "Enter Calibration mode");
        EXPECT_EQ(f("ValeurAction").text(), "0");
        EXPECT_EQ(f("ValeurEtalonnageHaut", 0).text(), "0.00");
        EXPECT_TRUE(f("Lire").toolTip().empty());
        EXPECT_FALSE(f("MnuModeAide").checked());
        // The frames of the calibration procedure lie 100 twips around their controls.
        const form::Rect& button = f("Programmer").rect();
        const form::Rect& frame = f("ShapeProgrammer").rect();
        EXPECT_EQ(frame.left, button.left - 100);
        EXPECT_EQ(frame.width, button.width + 200);
        dialog("Listetorq").setSelected(0);
    });
    f.main.Form_Load();
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"frmConnect"}));
    EXPECT_EQ(f.state.UsbId, sim::kCurrentMx33Id);
    EXPECT_TRUE(f.fakes.dialogs.boxes.empty());

    f.activate();
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"frmConnect", "frmSplash"}));
    EXPECT_TRUE(f.windows.isOpen("frmSplash"));
    EXPECT_EQ(f("ListeUnites").text(), "PSI-bar");
    EXPECT_EQ(f("ModeCalibration").items().size(), 2u);
    EXPECT_EQ(f("ModeCalibration").selected(), 0);
    EXPECT_TRUE(f("FrameNumeroSerie").visible());
    EXPECT_TRUE(f("TabMaintenance").visible());
    EXPECT_TRUE(f("ValeurPointHaut").visible());
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{kMaintenanceOn}));
    EXPECT_EQ(f.fakes.dialogs.boxes[0].title, "eTorqMX33 - Maintenance");

    // Activation recurs; the splash shows once per run, the maintenance box each time.
    f("ListeUnites").setSelected(3);
    f.activate();
    EXPECT_EQ(f.windows.shown.size(), 2u);
    EXPECT_EQ(f("ListeUnites").text(), "PSI-bar");
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{kMaintenanceOn, kMaintenanceOn}));

    f.main.splash().form()("Timer1").timerTick();
    EXPECT_FALSE(f.windows.isOpen("frmSplash"));
}

TEST(StartUp, WithoutSplashAndMaintenanceNeitherShows) {
    ScreenFixture f(Unloaded(false, false));
    f.pickDevice();
    f.main.Form_Load();
    f.activate();
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"frmConnect"}));
    EXPECT_FALSE(f("FrameNumeroSerie").visible());
    EXPECT_FALSE(f("TabMaintenance").visible());
    EXPECT_TRUE(f.fakes.dialogs.boxes.empty());
}

TEST(StartUp, TheSplashGoesOnAKeyOrAClick) {
    ScreenFixture f(Unloaded(true));
    ui::Splash& splash = f.main.splash();
    splash.Show();
    EXPECT_TRUE(splash.form()("Timer1").running());
    EXPECT_EQ(splash.form()("Timer1").interval(), 2000);
    splash.form()("Image1").userKeyPress(' ');
    EXPECT_FALSE(f.windows.isOpen("frmSplash"));
    EXPECT_FALSE(splash.form()("Timer1").running());
    splash.Show();
    splash.form()("Image1").userClick();
    EXPECT_FALSE(f.windows.isOpen("frmSplash"));
}

TEST(Language, ASwitchRetranslatesEveryCaptionAndAddsNothingTheFileHas) {
    ScreenFixture f;
    const int entries = Entries(f);
    form::Control& languages = f("ListeLangues");
    f("ListeUnites").setSelected(4);
    languages.setSelected(1);
    EXPECT_EQ(f("Lire").text(), "Lire l'e-Torq");
    EXPECT_EQ(f("Sortir").text(), "Quitter l'application");
    EXPECT_EQ(f("Labeldatemod", 0).text(), "Dernier forçage");
    EXPECT_EQ(TabTitles(f)[0], "Affichage");
    EXPECT_NE(f("LeResume").text().find("Affichage"), std::string::npos);
    EXPECT_EQ(f("ListeUnites").text(), "%-%");  // what the window shows stays
    EXPECT_EQ(f.store.LitParametre("Langue").value_or(""), "Français");
    // Captions with fixed keys, the unit captions that the unit list writes after the pass, the
    // step captions that the calibration mode writes when its list is filled again, and the
    // status line, which the window writes after each change.
    const std::set<std::string> rewritten = {"LabelStatus",
                                             "Labeldatemod",
                                             "Labelctn",
                                             "LabelRangeAction",
                                             "LabelUnitePoint",
                                             "LabelEtalonnagePointBas",
                                             "LabelEtalonnagePointHaut"};
    for (const auto& control : f.form.controls()) {
        if (control->hasCaption() && !rewritten.count(control->name())) {
            // The limits a caption states come from the parameter table.
            EXPECT_EQ(control->text(),
                      WithLimits(f.store.TraduitMessage("Français", control->name(), "?"),
                                 f.fakes.locale.separator))
                << control->name();
        }
    }
    const std::string& notes = f("ConfigurationNotes", 1).text();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes.substr(notes.size() - 2), "\r\n");
    EXPECT_EQ(notes.find('\n'), notes.find("\r\n") + 1);

    languages.setSelected(0);
    EXPECT_EQ(f("Lire").text(), "Read From e-Torq");
    EXPECT_EQ(TabTitles(f)[0], "Display");
    // Every caption the window looks up is in the shipped file, in both languages.
    EXPECT_EQ(Entries(f), entries);
}

TEST(Language, ACaptionMissingFromTheFileIsAddedWithTheCaptionItShows) {
    ScreenFixture f;
    RemoveEntry(f, "Lire");
    const int entries = Entries(f);
    f("ListeLangues").setSelected(1);
    EXPECT_EQ(f("Lire").text(), "Read From e-Torq");
    EXPECT_EQ(f.store.TraduitMessage("Français", "Lire", "?"), "Read From e-Torq");
    EXPECT_EQ(Entries(f), entries + 1);
}

TEST(Language, WithoutEnglishInTheFileTheCaptionsShowTheirNames) {
    ScreenFixture f(Unloaded());
    const std::string path = f.folder.file("config.xml");
    std::string text = ReadBytes(path);
    const std::string english = "Nom=\"English\"";
    text.replace(text.find(english), english.size(), "Nom=\"Anglais\"");
    WriteBytes(path, text);
    f.pickDevice();
    f.main.Form_Load();
    EXPECT_EQ(f("ListeLangues").selected(), -1);
    EXPECT_EQ(f("ListeLangues").items(), (std::vector<std::string>{"Anglais", "Français"}));
    EXPECT_EQ(f("Lire").text(), "Lire");
    EXPECT_EQ(f("FrameMessage").text(), "FrameMessage");
    EXPECT_EQ(f.state.UsbId, sim::kCurrentMx33Id);
    EXPECT_EQ(ReadBytes(path).find("Nom=\"English\""), std::string::npos);  // nothing added
}

TEST(Help, TooltipsComeFromTheHelpEntriesAndMissingOnesAreAdded) {
    ScreenFixture f;
    RemoveEntry(f, "AIDE_Sortir");
    f("MnuModeAide").userClick();
    EXPECT_TRUE(f.main.AideActive);
    EXPECT_TRUE(f("MnuModeAide").checked());
    EXPECT_EQ(f("Lire").toolTip(), "Reads every setting, counter and date of the actuator.");
    EXPECT_EQ(f("Sortir").toolTip(), "Sortir");
    EXPECT_EQ(f.store.TraduitMessage("English", "AIDE_Sortir", "?"), "Sortir");
    EXPECT_FALSE(f("ListeUnites").toolTip().empty());
    EXPECT_FALSE(f("ValeurEtalonnageBas", 1).toolTip().empty());
    EXPECT_TRUE(f("LabelVersion").toolTip().empty());  // labels get no help

    // The help follows a language change.
    f("ListeLangues").setSelected(1);
    EXPECT_EQ(f("Lire").toolTip(), "Lit tous les réglages, compteurs et dates de l'actionneur.");

    f("MnuModeAide").userClick();
    EXPECT_FALSE(f("MnuModeAide").checked());
    for (const auto& control : f.form.controls()) {
        EXPECT_TRUE(control->toolTip().empty()) << control->name();
    }
}

// The captions, help texts and notes that state limits say those of the parameter table, in both
// languages and in the user's decimal separator; no name of a limit is left in any text.
TEST(Language, TheLimitsCaptionsStateAreThoseOfTheParameterTable) {
    ScreenFixture f;
    f.fakes.locale.separator = ',';
    f("MnuModeAide").userClick();
    const struct {
        int language;
        const char* deadBand;
        const char* times;
        const char* currentHelp;
        const char* voltsHelp;
    } languages[] = {
        {0, "(80..455 tops)", "(0-3600 Secs)", "Maximum motor current, 2 to 32766 mA.",
         "High supply voltage threshold, 0 to 36 V."},
        {1, "(80..455 tops)", "(0-3600 s)", "Courant moteur maximum, de 2 à 32766 mA.",
         "Seuil haut de la tension d'alimentation, de 0 à 36 V."},
    };
    for (const auto& l : languages) {
        f("ListeLangues").setSelected(l.language);
        EXPECT_EQ(f("LabelRangeBandeMorte").text(), l.deadBand);
        EXPECT_EQ(f("LabelRangeAction", 0).text(), l.times);
        EXPECT_EQ(f("ValeurCourantMax").toolTip(), l.currentHelp);
        EXPECT_EQ(f("ValeurTensionhaute").toolTip(), l.voltsHelp);
        EXPECT_NE(f("ConfigurationNotes", 0).text().find("80"), std::string::npos);
        for (const auto& control : f.form.controls()) {
            for (const std::string& text : {control->text(), control->toolTip()}) {
                EXPECT_EQ(text.find(".minimum}"), std::string::npos) << control->name();
                EXPECT_EQ(text.find(".maximum}"), std::string::npos) << control->name();
            }
        }
    }
    EXPECT_EQ(WithLimits("{deadBand.minimum} {noSuchValue.maximum} {highVoltageThreshold.maximum} "
                         "{lowValueLeft.maximum} {deadBand}",
                         ','),
              "80 {noSuchValue.maximum} 36 {lowValueLeft.maximum} {deadBand}");
}

TEST(Tabs, ConfigurationStopsContinuousReadingAndMaintenanceDoesNot) {
    ScreenFixture f;
    form::Control& tabs = f("Tabulations");
    form::Control& reading = f("LectureContinu");
    reading.setChecked(true);
    tabs.setSelected(3);
    EXPECT_TRUE(reading.checked());
    tabs.setSelected(0);
    EXPECT_TRUE(reading.checked());
    tabs.setSelected(2);
    EXPECT_FALSE(reading.checked());
    EXPECT_EQ(TabTitles(f)[2], "Configuration");
    tabs.setSelected(0);
    EXPECT_FALSE(reading.checked());  // coming back does not restart it
}

TEST(Tabs, SetRangeCannotBeSelectedWhenTheCalibrationModeDoesNotStart) {
    ScreenFixture f;
    form::Control& tabs = f("Tabulations");
    tabs.setSelected(2);
    // The technician cancels the confirmation of the calibration mode.
    f.fakes.dialogs.answers = {BoxAnswer::Cancel};
    tabs.setSelected(1);
    EXPECT_EQ(tabs.selected(), 2);
}

TEST(Menus, QuitAndClosingTheWindowLeaveNoDeviceOpen) {
    ScreenFixture f;
    bool hidden = false;
    HideTracker tracker([&] { hidden = true; });
    f.form.setObserver(&tracker);
    f("Sortir").userClick();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(f.main.transaction().writingHandle(), 0);
    EXPECT_EQ(f.main.transaction().readingHandle(), 0);
    EXPECT_EQ(f.inProcess.openHandles(), 0u);
    f.form.onUserClose();
    EXPECT_EQ(f.inProcess.openHandles(), 0u);
    f.form.setObserver(nullptr);
}

TEST(Menus, ConnectCancelledKeepsTheActuatorAndActivatesWithoutReading) {
    ScreenFixture f(Unloaded(false, true));
    f.pickDevice();
    f.main.Form_Load();
    f.forgetBoxes();
    f.cancelDeviceList();
    f.access.frames.clear();
    f("mnuConnect").userClick();
    EXPECT_EQ(f.state.UsbId, sim::kCurrentMx33Id);
    EXPECT_FALSE(f.state.link.failed());
    EXPECT_TRUE(f.state.link.ChoiceCancelled);
    EXPECT_EQ(f.boxTexts(), (std::vector<std::string>{kMaintenanceOn}));  // activation ran
    // Listing only: one legacy probe, the identity and the serial number.
    EXPECT_EQ(f.access.frames.size(), 6u);
}

TEST(Menus, TheAboutBoxShowsTheVersionAndStartsAnInstalledInformationTool) {
    ScreenFixture f;
    const std::string tools = f.folder.file("bin");
    mkdir(tools.c_str(), 0700);
    WriteBytes(tools + "/hardinfo", "#!/bin/sh\n");
    chmod((tools + "/hardinfo").c_str(), 0700);

    ui::About about(f.fakes.dialogs, f.starter, "/nowhere:" + tools);
    about.Form_Load();
    EXPECT_EQ(about.form().caption(), "eTorqMX33 - About e-Torq");
    EXPECT_EQ(about.form()("lblTitle").text(), "e-Torq");
    EXPECT_EQ(about.form()("lblVersion").text(), "Version 4.7.2");
    ASSERT_TRUE(about.form()("cmdSysInfo").visible());
    about.form()("cmdSysInfo").userClick();
    ASSERT_EQ(f.starter.starts.size(), 1u);
    EXPECT_EQ(f.starter.starts[0].program, tools + "/hardinfo");
    EXPECT_TRUE(f.starter.starts[0].arguments.empty());

    bool closed = false;
    HideTracker tracker([&] { closed = true; });
    about.form().setObserver(&tracker);
    EXPECT_EQ(about.form().focused(), &about.form()("cmdOK"));
    about.form()("cmdOK").userKeyPress(13);
    EXPECT_TRUE(closed);
    about.form().setObserver(nullptr);

    ui::About without(f.fakes.dialogs, f.starter, "/nowhere");
    without.Form_Load();
    EXPECT_FALSE(without.form()("cmdSysInfo").visible());
    EXPECT_EQ(ui::About::FindSystemInfoTool(""), "");

    f("mnuApropos", 1).userClick();
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"frmAbout"}));
}

TEST(Menus, TheUpdateNamesTheSelectedActuatorWhichIsReadAgainWhenTheFocusComesBack) {
    ScreenFixture f;
    WriteBytes(f.folder.file("fwloader"), "#!/bin/sh\n");
    f.activate();
    EXPECT_EQ(f("Version").text(), "(23) 2.70");
    f.forgetBoxes();
    f.fakes.dialogs.chosenFiles = {"/fw/E-MX33_V2.71.hex"};
    f("nmuBootLoad").userClick();
    ASSERT_EQ(f.fakes.dialogs.boxes.size(), 2u);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].text,
              "Are you sure you want to change the current version?\r\n\r\nActuator 33001, "
              "serial number 330127\r\nFirmware 2.70");
    ASSERT_EQ(f.starter.starts.size(), 1u);

    // The loader's work, while the window is away; it shows the new version once it is back.
    f.device().internal.set(address::kVersionMinor, 71);
    f.form.onActivationChange(true);  // the window has not lost the focus yet: no read
    EXPECT_EQ(f("Version").text(), "(23) 2.70");
    f.form.onActivationChange(false);
    f.device().mode = sim::RunMode::Bootloader;  // the update is still running
    f.forgetBoxes();
    f.form.onActivationChange(true);
    EXPECT_EQ(f("Version").text(), "(23) 2.70");
    EXPECT_TRUE(f.fakes.dialogs.boxes.empty());  // no failure box for the silent actuator
    f.device().mode = sim::RunMode::Application;
    f.state.link.TimeOut = true;  // the update's time may have left a failure behind
    f.form.onActivationChange(false);
    f.form.onActivationChange(true);
    EXPECT_EQ(f("Version").text(), "(23) 2.71");
    // Once: the next return of the focus reads nothing.
    f.device().internal.set(address::kVersionMinor, 72);
    f.form.onActivationChange(false);
    f.form.onActivationChange(true);
    EXPECT_EQ(f("Version").text(), "(23) 2.71");
}

TEST(Menus, ReportAndFirmwareUpdateOpenTheirDialogs) {
    ScreenFixture f;
    f("MnuRapport").userClick();
    f("Rapport").userClick();
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"frmProduction", "frmProduction"}));

    f.fakes.dialogs.answers = {BoxAnswer::No};
    f("nmuBootLoad").userClick();
    ASSERT_EQ(f.fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.boxes[0].title, "eTorqMX33 - Updating the firmware");
    EXPECT_TRUE(f.starter.starts.empty());
}

TEST(Menus, TheAboutBoxNamesTheBuildItsLibrariesAndTheDeviceLibraryInUse) {
    ScreenFixture f;
    const std::string library = f.folder.file("libKRVINTFC.so");
    setenv("KRVINTFC_LIBRARY", library.c_str(), 1);
    ui::About about(f.fakes.dialogs, f.starter, "");
    about.Form_Load();
    unsetenv("KRVINTFC_LIBRARY");
    EXPECT_EQ(about.form()("lblDeviceLibrary").text(), "Device library: " + library);
    const std::string build = about.form()("lblBuild").text();
    EXPECT_EQ(build.rfind("Built ", 0), 0u) << build;
    for (const char* part : {" with Qt 6.", " and pugixml 1."}) {
        EXPECT_NE(build.find(part), std::string::npos) << build;
    }
}
