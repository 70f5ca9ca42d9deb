#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/MainState.h"
#include "device/Memory.h"
#include "form/Form.h"
#include "link/Transaction.h"
#include "screen/Screen.h"
#include "store/ConfigStore.h"
#include "tests/reading/MemoryDevice.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

namespace mx::test {

// The part of the main window that reading, watching and the summary work on, over a device,
// fake services and a config.xml without entries in a temp folder (TestRandom off).
template <class Device>
struct ReadingFixtureOn : ::testing::Test {
    TempFolder folder;
    FakeServices fakes;
    Device device;
    MainState state;
    Transaction transaction{device, fakes.services, state.link};
    ConfigStore store{writeConfig(folder)};
    form::Form form{"MainScreen", "KORVEL e-Torq Version MXA & MXB", {0, 0, 15270, 9345}};
    Memory memory{transaction, state, [this] { return screen.T("MXA/MXB Absent"); }};
    Screen screen{form, state, memory, store, fakes.services};

    ReadingFixtureOn() {
        if constexpr (requires { device.useClock(fakes.clock); }) {
            device.useClock(fakes.clock);
        }
        addControls();
    }

    static std::string writeConfig(const TempFolder& folder) {
        WriteBytes(folder.file("config.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><messages>"
                   "<Langue Nom=\"English\"></Langue><Langue Nom=\"Français\"></Langue>"
                   "</messages><Configuration><TestRandom>False</TestRandom></Configuration>"
                   "</Config>\n");
        return folder.path().string();
    }

    form::Control& add(form::Kind kind, const std::string& name, const std::string& text = "",
                       int index = -1) {
        return form.add(kind, name, {120, 120, 1200, 285}, text, index);
    }

    // Types into a box as the user does: focus first, then the text.
    void type(const std::string& name, int index, const std::string& text) {
        form(name, index).setFocus();
        form(name, index).userSetText(text);
    }

    void addControls() {
        using form::Kind;
        form::Control& languages = add(Kind::ComboBox, "ListeLangues");
        languages.addItem("English");
        languages.addItem("Français");
        languages.setSelected(0);
        add(Kind::Tabs, "Tabulations");
        int page = 0;
        for (const char* title : {"Display", "Set Range", "Configuration", "Maintenance"}) {
            form.add(Kind::TabPage, "TabPage", {}, title, page++, "Tabulations");
        }
        add(Kind::Label, "Message");
        add(Kind::TextArea, "LeResume");
        add(Kind::Button, "Lire", "Read From e-Torq");
        add(Kind::ProgressBar, "ProgressLecture").setVisible(false);
        add(Kind::Button, "CancelRead", "Cancel").setVisible(false);
        add(Kind::Timer, "TimerLecture");
        // Informations
        add(Kind::Label, "LabelVersion", "Version");
        add(Kind::Label, "LabelDateActivation", "N° de série");
        for (const char* value : {"Version", "NumeroSerie", "DateModification", "NbCommandesMoteur",
                                  "DureeTotaleCommande", "DureeMoyenne", "LabelDeadBand"}) {
            add(Kind::Label, value, "--");
        }
        // Display
        add(Kind::CheckBox, "LectureContinu", "Lecture en continu");
        add(Kind::CheckBox, "CheckOverid", "Override Setpoint Activated (%)");
        add(Kind::TextBox, "ValeurSetPoint");
        // The live values are read-only fields, as in the window.
        add(Kind::TextBox, "ValeurPosition", "", 2).setReadOnly(true);
        for (const char* value : {"Text_Decrease", "Text_increase", "ValeurPointHaut",
                                  "Text_IMotor", "TextCurrentLimit", "Text_power"}) {
            add(Kind::TextBox, value).setReadOnly(true);
        }
        for (const char* bar : {"ProgressBar1", "ProgressBar2", "ProgressBar3"}) {
            add(Kind::ProgressBar, bar);
        }
        add(Kind::Label, "LabelLimit", "% limit");
        // Set Range
        add(Kind::ComboBox, "ModeCalibration");
        add(Kind::ComboBox, "ListeUnites");
        for (int column = 0; column < 2; ++column) {
            add(Kind::Label, "LabelUnitePoint", "", column);
            for (const char* values :
                 {"ValeurEtalonnageBas", "ValeurEtalonnageHaut", "ValeurEtalonnageHautReel"}) {
                add(Kind::TextBox, values, "", column);
            }
        }
        add(Kind::TextBox, "ValeurEtalonnageTopBas", "1");
        add(Kind::TextBox, "ValeurEtalonnageTopHaut", "2");
        // Configuration
        add(Kind::Frame, "FramePWM", "Contrôle de l'action");
        add(Kind::Label, "LabeAction", "Action  (Secs)");
        add(Kind::Label, "LabelRepos", "Repos  (Secs)");
        add(Kind::Label, "LabelBandeMorteTop", "Dead Band (Tops)", 0);
        for (const char* value :
             {"ValeurAction", "ValeurRepos", "BandeMorte", "ValeurCourantMax"}) {
            add(Kind::TextBox, value);
        }
        // Maintenance
        add(Kind::TextBox, "ValeurNumeroSerie");
        add(Kind::Frame, "FrameCPUCTN", "CPU counters");
        for (int k = 0; k < 5; ++k) {
            add(Kind::Label, "Labelvaldatemod", "", k);
        }
        for (int j = 0; j < 10; ++j) {
            add(Kind::TextBox, "ctn_text", "", j).setReadOnly(true);
        }
        add(Kind::Button, "RazCtn", "Raz CPU counters");
        add(Kind::Button, "RazCompteurs", "Raz Compteurs");
        for (const char* value :
             {"ValeurTensionhaute", "ValeurTensionBasse", "ValeurTempoTension"}) {
            add(Kind::TextBox, value);
        }
    }
};

using ReadingFixture = ReadingFixtureOn<MemoryDevice>;

}  // namespace mx::test
