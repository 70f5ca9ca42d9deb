#include "screen/Report.h"
#include "screen/Controls.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/CodePage.h"
#include "platform/DateFormat.h"

namespace mx {

namespace {

const char* const kLineEnd = "\r\n";
const char* const kUnknown = "--";

// Every line end of a typed text as CR LF.
std::string withLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += kLineEnd;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// An order number names a file of the program's folder only: no folder, parent or drive.
bool plainFileName(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

bool containsLogExtension(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find(".log") != std::string::npos;
}

}  // namespace

Report::Report(Screen& screen)
    : screen_(screen),
      form_(std::make_unique<form::Form>("frmProduction", "Production",
                                         form::Rect{0, 0, 4680, 3090})) {
    using form::Kind;
    form_->add(Kind::Label, control::LabelNumeroCommande, {270, 150, 1935, 255}, "N° de Commande");
    form_->add(Kind::TextBox, control::Commande, {2295, 165, 2190, 285});
    form_->add(Kind::Label, control::LabelCommentaires, {210, 420, 4260, 225}, "Commentaires");
    form_->add(Kind::TextArea, control::Commentaires, {210, 645, 4260, 1230});
    form::Control& print =
        form_->add(Kind::Button, control::PrintReport, {1110, 2295, 2415, 495}, "Rapport");
    print.setToolTip("lecture des paramètres");
    print.onClick = [this] { PrintReport_Click(); };
}

void Report::Form_Load() {
    for (const auto& control : form_->controls()) {
        if (control->hasCaption()) {
            control->setText(screen_.T(control->name(), control->text()));
        }
    }
}

void Report::PrintReport_Click() {
    const std::string path = chooseFile();
    if (path.empty() || !append(path, entry())) {
        return;
    }
    screen_.services.dialogs.showMessage(screen_.T("The report was written to:") + " " + path,
                                         form_->caption(), BoxButtons::Ok, BoxIcon::Information);
    form_->hide();
}

std::string Report::chooseFile() {
    const std::string folder = std::filesystem::path(screen_.store.path()).parent_path().string();
    const std::string order = (*form_)(control::Commande).text();
    if (order.empty()) {
        return screen_.services.dialogs.chooseSaveFile("", "Log Files (*.LOG)|*.LOG", folder);
    }
    if (!plainFileName(order)) {
        tell(screen_.T("The order number cannot be used as a file name (no \\, /, : or ..)"));
        return "";
    }
    const std::string name = containsLogExtension(order) ? order : order + ".log";
    return (std::filesystem::path(folder) / name).string();
}

std::string Report::entry() {
    Screen& s = screen_;
    LocaleFormats& locale = s.services.locale;
    const std::string now = FormatDateTime(
        s.services.clock.now(), locale.shortDatePattern() + " " + locale.longTimePattern());
    const std::string lines[] = {
        " ",
        std::string(42, '-'),
        now,
        " ",
        (*form_)(control::LabelNumeroCommande).text() + " " + (*form_)(control::Commande).text(),
        " ",
        s(control::LabelVersion).text() + " : " + versionRead(),
        s(control::LabelDateActivation).text() + " : " + serialNumberRead(),
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + kLineEnd;
    }
    text += withLineEnds(s(control::LeResume).text()) + kLineEnd;
    text += withLineEnds((*form_)(control::Commentaires).text()) + kLineEnd;
    text += std::string(" ") + kLineEnd;
    return text;
}

// The identity comes from what was read from the actuator; "--", as the window's labels start,
// where nothing was.
std::string Report::versionRead() {
    const Reading<FirmwareVersion>& version = screen_.image.version;
    return version.value ? version.value->caption() : kUnknown;
}

std::string Report::serialNumberRead() {
    const Reading<int64_t> serial = screen_.image.stored(param::Id::SerialNumber);
    return serial.value ? std::to_string(*serial.value) : kUnknown;
}

bool Report::append(const std::string& path, const std::string& text) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        if (file) {
            file << ToWindows1252(text);
            file.close();
            if (file) {
                return true;
            }
        }
    }
    tell(screen_.T("The report file cannot be written:") + " " + path);
    return false;
}

void Report::tell(const std::string& message) {
    screen_.services.dialogs.showMessage(message, form_->caption(), BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace mx
