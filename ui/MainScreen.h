#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "device/MainState.h"
#include "device/Memory.h"
#include "form/Form.h"
#include "history/History.h"
#include "link/DeviceAccess.h"
#include "link/Transaction.h"
#include "platform/ProcessStarter.h"
#include "platform/Services.h"
#include "screen/Screen.h"
#include "screen/TitledDialogs.h"
#include "store/ConfigStore.h"
#include "ui/About.h"
#include "ui/Connect.h"
#include "ui/Preferences.h"
#include "ui/Splash.h"
#include "ui/Tabs.h"
#include "ui/Windows.h"
#include "update/UpdateFirmware.h"

namespace mx::ui {

class Assembly;

// What the main window needs from the machine it runs on.
struct Platform {
    DeviceAccess& device;
    ConfigStore& store;
    Services& services;
    Windows& windows;
    ProcessStarter& starter;
    std::string programFolder;  // the program's own folder, where fwloader lies
    std::string searchPath;     // folders (as in PATH) where the system information tool is sought
};

// The main window: its controls, its start-up and activation, the language and help passes,
// the tab rules, the menus and the way out. The operations on the actuator are the objects of
// the Assembly; the window's own dialogs are the device selection, the splash and the about box.
class MainScreen {
  public:
    static constexpr const char* kCaption = "KORVEL e-Torq Version MXA & MXB";

    explicit MainScreen(Platform platform);
    ~MainScreen();
    MainScreen(const MainScreen&) = delete;
    MainScreen& operator=(const MainScreen&) = delete;

    form::Form& form() { return form_; }
    Screen& screen() { return screen_; }
    MainState& state() { return state_; }
    Transaction& transaction() { return transaction_; }
    Connect& connect() { return connect_; }
    Splash& splash() { return splash_; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void AppliqueLangue(const std::string& langue, bool refill);
    void AppliqueAide(const std::string& langue, bool on);
    void ListeLangues_Click();
    void Tabulations_Click(int previous);
    void Sortir_Click();
    void MnuModeAide_Click();
    void MnuRapport_Click();
    void nmuBootLoad_Click();
    void mnuConnect_Click();
    void mnuApropos_Click();
    void mnuPreferences_Click();
    // The firmware update of the selected actuator (from the menu), or of the actuator of a line
    // of the device selection; true when the loader was started. Once the window has lost the
    // focus to the loader and gets it back, it reads the actuator again, which then shows its
    // new firmware.
    bool UpdateFirmware();
    bool UpdateFirmware(const UpdateTarget& target);

    // Asked before the window closes: a calibration in progress is left (asking first), and with
    // the override on the user is offered to clear it first; false keeps the window open. Nothing
    // is asked when the close is not asked for by the user (a termination signal).
    bool MayQuit();
    std::atomic<bool> AskBeforeQuitting = true;
    // The status line: the actuator selected and whether it answers; while an operation runs,
    // what runs.
    void ShowStatus();

    bool AideActive = false;
    bool SplashAffiche = false;
    bool RetourOnglet = false;

  private:
    void addHeader();
    void addInformations();
    void addTabs();
    void addMessageLine();
    void addMenus();
    void stretchFrames();
    void attachHandlers();

    // The status line at once, also while an operation runs (an exchange failed).
    void showLinkStatus();
    // The end of a loader's run, as the window says it.
    void showUpdateEnd(const LoaderEnd& end);
    // Says of an update, in the status line (`status`, a key; empty: the link's state again) and
    // in the message line.
    void tellUpdate(const char* status, const std::string& message);
    void showConnect();
    void titleTab(int tab);
    void titleTabs();
    void refillLists();
    void placeFrames();
    void fullRead();
    // The last exchange went through and no device choice was cancelled since: activation and
    // the Connect menu read the actuator.
    bool mayReadOnItsOwn();
    void activateMonitoring();
    // Clears the calibration mode, unless a calibration is in progress on the actuator still
    // selected; true when it was cleared.
    bool clearCalibrationMode();
    bool calibrating();
    bool mayQuitDuringOverride();
    bool enterCalibration();
    void translateFixedKeys(const std::string& langue);
    // A text in the language, with the entry limits it states taken from the parameter table.
    std::string translated(const std::string& langue, const std::string& key,
                           const std::string& defaultText);
    // The status line's words for what runs, in the language shown.
    void nameOperations();
    // Stops the full read that runs, if one does, at its next exchange.
    void stopRead();
    void tell(const std::string& text, const std::string& about);
    UpdateTarget selectedActuator();
    void activationChanged(bool active);

    // The boxes of the window and its dialogs, titled with what they are about.
    TitledDialogs dialogs_;
    Services services_;
    MainState state_;
    Transaction transaction_;
    Memory memory_;
    form::Form form_;
    Screen screen_;
    Platform platform_;
    history::History history_;
    FirmwareLauncher launcher_;
    Connect connect_;
    Splash splash_;
    Preferences preferences_;
    std::unique_ptr<DisplayTab> displayTab_;
    std::unique_ptr<SetRangeTab> setRangeTab_;
    std::unique_ptr<ConfigurationTab> configurationTab_;
    std::unique_ptr<MaintenanceTab> maintenanceTab_;
    std::unique_ptr<Assembly> assembly_;
    bool reportLoaded_ = false;
    // A loader started by an update, and whether the window has lost the focus since.
    bool updateStarted_ = false;
    bool awayDuringUpdate_ = false;
    // What the status line says of an update that has not completed (the key of its text);
    // empty when there is nothing to say.
    std::string updateStatus_;
};

}  // namespace mx::ui
