#include "ui/About.h"
#include "screen/Controls.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "link/KrvintfcLibrary.h"
#include "ui/Pictures.h"

namespace mx::ui {

using form::Kind;

namespace {

// Tools that show the machine's hardware and system, best first.
constexpr const char* kSystemInfoTools[] = {
    "hardinfo2",
    "hardinfo",
    "gnome-system-monitor",
    "plasma-systemmonitor",
    "ksysguard",
    "mate-system-monitor",
    "xfce4-taskmanager",
    "lxtask",
};

// What the box is about: the caption it has always had.
constexpr char kSubject[] = "About e-Torq";

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

About::About(Dialogs& dialogs, ProcessStarter& starter, std::string searchPath)
    : dialogs_(dialogs),
      starter_(starter),
      searchPath_(std::move(searchPath)),
      form_("frmAbout", BoxTitle(kSubject), {0, 0, 5730, 3735}) {
    form_.add(Kind::Picture, control::picIcon, {240, 240, 1815, 1815}).setImage(kActuatorPicture);
    form_.add(Kind::Label, control::lblTitle, {2280, 240, 3240, 480});
    form_.add(Kind::Label, control::lblVersion, {2280, 780, 3240, 255});
    form_.add(Kind::Label, control::lblBuild, {2280, 1110, 3240, 765});
    form_.add(Kind::Label, control::lblDeviceLibrary, {240, 2400, 3840, 1200});
    form_.add(Kind::Line, control::Line1, {240, 2220, 5250, 15});
    form_.add(Kind::Line, control::Line2, {240, 2250, 5250, 15});
    form::Control& ok = form_.add(Kind::Button, control::cmdOK, {4200, 2520, 1260, 375}, "OK");
    ok.onClick = [this] { form_.hide(); };
    // OK is the default button: Enter closes the box (and Escape, as for every dialog).
    ok.onKeyPress = [this](int key) {
        if (key == 13) {
            form_.hide();
        }
    };
    form::Control& info =
        form_.add(Kind::Button, control::cmdSysInfo, {4200, 3000, 1260, 375}, "&System Info...");
    info.onClick = [this] { cmdSysInfo_Click(); };
}

void About::Form_Load() {
    form_(control::lblTitle).setText("e-Torq");
    form_(control::lblVersion).setText(VersionText());
    form_(control::lblBuild).setText(BuildText());
    form_(control::lblDeviceLibrary).setText("Device library: " + KrvintfcLocation());
    tool_ = FindSystemInfoTool(searchPath_);
    form_(control::cmdSysInfo).setVisible(!tool_.empty());
    form_(control::cmdOK).setFocus();
}

void About::cmdSysInfo_Click() {
    if (tool_.empty()) {
        dialogs_.showMessage("System Information Is Unavailable At This Time", kSubject,
                             BoxButtons::Ok, BoxIcon::Information);
        return;
    }
    starter_.start(tool_, {});
}

std::string About::FindSystemInfoTool(const std::string& searchPath) {
    for (const char* tool : kSystemInfoTools) {
        std::istringstream folders(searchPath);
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            if (folder.empty()) {
                continue;
            }
            const std::filesystem::path candidate = std::filesystem::path(folder) / tool;
            if (IsExecutableFile(candidate)) {
                return candidate.string();
            }
        }
    }
    return "";
}

std::string About::BuildText() {
    return std::string("Built ") + __DATE__ + " " + __TIME__ + " with Qt " + ETORQ_QT_VERSION +
           " and pugixml " + ETORQ_PUGIXML_VERSION;
}

std::string About::VersionText() {
    return "Version " + std::to_string(ETORQ_VERSION_MAJOR) + "." +
           std::to_string(ETORQ_VERSION_MINOR) + "." + std::to_string(ETORQ_VERSION_PATCH);
}

}  // namespace mx::ui
