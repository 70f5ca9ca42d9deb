#include "loader/ConsoleUi.h"

#include <csignal>

namespace mx {

namespace {

constexpr int kBarWidth = 20;

volatile std::sig_atomic_t closeRequested = 0;

extern "C" void RequestClose(int) {
    closeRequested = 1;
}

const char* IconName(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return "information";
        case BoxIcon::Question:
            return "question";
        case BoxIcon::Warning:
            return "warning";
        case BoxIcon::Error:
            return "error";
        case BoxIcon::None:
            break;
    }
    return "none";
}

// Line breaks (CR LF, CR or LF) become " | "; tabs become a blank.
std::string OneLine(const std::string& text) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            line += " | ";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c == '\t' ? ' ' : c;
        }
    }
    return line;
}

}  // namespace

std::string ConsoleBoxLine(const std::string& text, const std::string& title, BoxIcon icon) {
    return "box: " + title + " [" + IconName(icon) + "] " + OneLine(text);
}

BoxAnswer ConsoleDialogs::showMessage(const std::string& text, const std::string& title,
                                      BoxButtons buttons, BoxIcon icon) {
    out_ << ConsoleBoxLine(text, title, icon) << std::endl;
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

std::string ConsoleDialogs::chooseOpenFile(const std::string& title, const std::string&,
                                           const std::string&) {
    out_ << "file dialog: " << title << " (" << words_("cancelled: nothing is asked on the console")
         << ")" << std::endl;
    return {};
}

std::string ConsoleDialogs::chooseSaveFile(const std::string& title, const std::string& filter,
                                           const std::string& folder) {
    return chooseOpenFile(title, filter, folder);
}

ConsoleWindow::ConsoleWindow(std::ostream& out) : out_(out) {
    closeRequested = 0;
    std::signal(SIGINT, RequestClose);
    std::signal(SIGTERM, RequestClose);
}

ConsoleWindow::~ConsoleWindow() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void ConsoleWindow::setStatus(const std::string& text) {
    out_ << "status: " << text << std::endl;
}

void ConsoleWindow::setProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    shownSteps_ = -1;
}

void ConsoleWindow::setProgressValue(int value) {
    const long long span = maximum_ > minimum_ ? maximum_ - minimum_ : 1;
    long long done = value - minimum_;
    done = done < 0 ? 0 : done > span ? span : done;
    const int steps = static_cast<int>(done * kBarWidth / span);
    if (steps == shownSteps_) {
        return;
    }
    shownSteps_ = steps;
    out_ << "progress: [" << std::string(static_cast<size_t>(steps), '#')
         << std::string(static_cast<size_t>(kBarWidth - steps), '.') << "] " << done * 100 / span
         << "%" << std::endl;
}

bool ConsoleWindow::windowClosed() {
    return closeRequested != 0;
}

}  // namespace mx
