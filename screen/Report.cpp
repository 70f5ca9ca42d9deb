#include "screen/Report.h"
#include "screen/Controls.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "configfile/Configuration.h"
#include "platform/CodePage.h"
#include "platform/DateFormat.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "screen/Commissioning.h"

namespace mx {

namespace {

const char* const kLineEnd = "\r\n";
// What the dialog and its boxes are about: the dialog's caption as it has always been.
const char* const kSubject = "Production";
const char* const kUnknown = "--";
constexpr char kPdfFilter[] = "PDF files (*.pdf)|*.pdf";
constexpr char kPdfUnavailable[] = "PDF files are not available in this build.";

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

// A control character, C0 (with DEL) or C1 in its UTF-8 form, in a text typed in one line.
bool holdsControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string OrderNumberProblem(const std::string& order) {
    if (order.empty() || holdsControlCharacter(order)) {
        return "The order number is empty or holds a control character";
    }
    if (!plainFileName(order)) {
        return "The order number cannot be used as a file name (no \\, /, : or ..)";
    }
    return "";
}

std::optional<std::string> ReportFileFor(const std::string& folder, const std::string& order) {
    if (!OrderNumberProblem(order).empty()) {
        return std::nullopt;
    }
    const std::string name = containsLogExtension(order) ? order : order + ".log";
    return TextOf(PathOf(folder) / PathOf(name));
}

std::string ReportText(const ReportRecord& record, ConfigStore& store, const std::string& language,
                       LocaleFormats& locale) {
    const auto caption = [&](const char* control, const char* drawn) {
        return store.TraduitMessage(language, control, drawn);
    };
    const std::string lines[] = {
        " ",
        std::string(42, '-'),
        FormatDateTime(record.when, locale.shortDatePattern() + " " + locale.longTimePattern()),
        " ",
        caption(control::LabelNumeroCommande, caption::LabelNumeroCommande) + " " + record.order,
        " ",
        caption(control::LabelVersion, caption::LabelVersion) + " : " +
            (record.version ? record.version->caption() : kUnknown),
        caption(control::LabelDateActivation, caption::LabelDateActivation) + " : " +
            (record.serialNumber ? std::to_string(*record.serialNumber) : kUnknown),
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + kLineEnd;
    }
    text += withLineEnds(record.summary) + kLineEnd;
    text += withLineEnds(record.comments) + kLineEnd;
    text += std::string(" ") + kLineEnd;
    return text;
}

std::string AppendReport(const std::string& path, const std::string& text) {
    return AppendToFile(path, ToWindows1252(text));
}

Report::Report(Screen& screen)
    : screen_(screen),
      form_(std::make_unique<form::Form>("frmProduction", BoxTitle(kSubject),
                                         form::Rect{0, 0, 4680, 3090})) {
    using form::Kind;
    form_->add(Kind::Label, control::LabelNumeroCommande, {270, 150, 1935, 255},
               caption::LabelNumeroCommande);
    form_->add(Kind::TextBox, control::Commande, {2295, 165, 2190, 285});
    form_->add(Kind::Label, control::LabelCommentaires, {210, 420, 4260, 225}, "Commentaires");
    form_->add(Kind::TextArea, control::Commentaires, {210, 645, 4260, 1230});
    form::Control& print =
        form_->add(Kind::Button, control::PrintReport, {210, 2295, 2040, 495}, "Rapport");
    print.setToolTip("lecture des paramètres");
    print.onClick = [this] { PrintReport_Click(); };
    form_->add(Kind::Button, control::PrintPdfReport, {2430, 2295, 2040, 495}, "PDF report")
        .onClick = [this] { PrintPdfReport_Click(); };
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
                                         kSubject, BoxButtons::Ok, BoxIcon::Information);
    form_->hide();
}

void Report::PrintPdfReport_Click() {
    Screen& s = screen_;
    if (!s.valuesReadFromActuator()) {
        return;
    }
    // Named after the order, else after the actuator and the day, in the reports' folder.
    const std::string order = (*form_)(control::Commande).text();
    std::string path = s.services.dialogs.chooseSaveFile(
        s.T("Save the PDF report"), kPdfFilter,
        s.folders.suggestedPath(
            FileChoice::Report,
            order.empty() || !ReportFileFor(".", order)
                ? SuggestedFileName(s.image.stored(param::Id::SerialNumber).value,
                                    s.services.clock.now(), ".pdf")
                : order + ".pdf"));
    if (path.empty()) {
        return;
    }
    s.folders.remember(FileChoice::Report, path);
    if (std::filesystem::path(path).extension().empty()) {
        path += ".pdf";
    }
    CommissioningFacts facts = FactsOfReport(configfile::FromImage(s.image, s.services),
                                             s.state.UsbId, s.history, s.services);
    facts.order = (*form_)(control::Commande).text();
    facts.comments = (*form_)(control::Commentaires).text();
    const Document document = CommissioningDocument(
        facts, [&s](const std::string& key) { return s.T(key); },
        s.services.locale.decimalSeparator());
    const std::string problem =
        s.documents ? s.documents->writePdf(document, path) : s.T(kPdfUnavailable);
    if (!problem.empty()) {
        tell(s.T("The PDF report cannot be written:") + " " + problem);
        return;
    }
    s.services.dialogs.showMessage(s.T("The report was written to:") + " " + path, kSubject,
                                   BoxButtons::Ok, BoxIcon::Information);
    form_->hide();
}

std::string Report::chooseFile() {
    FileFolders& folders = screen_.folders;
    const std::string order = (*form_)(control::Commande).text();
    if (order.empty()) {
        // Without an order number the file is asked for, named after the actuator and the day.
        const std::string path = screen_.services.dialogs.chooseSaveFile(
            "", "Log Files (*.LOG)|*.LOG",
            folders.suggestedPath(
                FileChoice::Report,
                SuggestedFileName(screen_.image.stored(param::Id::SerialNumber).value,
                                  screen_.services.clock.now(), ".log")));
        if (!path.empty()) {
            folders.remember(FileChoice::Report, path);
        }
        return path;
    }
    const std::optional<std::string> file = ReportFileFor(folders.reportFolder(), order);
    if (!file) {
        tell(screen_.T(OrderNumberProblem(order)));
        return "";
    }
    return *file;
}

// The identity comes from what was read from the actuator; the summary is the one shown.
std::string Report::entry() {
    Screen& s = screen_;
    ReportRecord record;
    record.when = s.services.clock.now();
    record.order = (*form_)(control::Commande).text();
    record.version = s.image.version.value;
    record.serialNumber = s.image.stored(param::Id::SerialNumber).value;
    record.summary = s(control::LeResume).text();
    record.comments = (*form_)(control::Commentaires).text();
    return ReportText(record, s.store, s.language(), s.services.locale);
}

bool Report::append(const std::string& path, const std::string& text) {
    const std::string problem = AppendReport(path, text);
    if (problem.empty()) {
        return true;
    }
    tell(screen_.T("The report file cannot be written:") + " " + problem);
    return false;
}

void Report::tell(const std::string& message) {
    screen_.services.dialogs.showMessage(message, kSubject, BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace mx
