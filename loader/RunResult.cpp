#include "loader/RunResult.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace mx {

namespace {

// The status of the verification and the head of its failure box, as the run shows them.
constexpr char kVerifyingStatus[] = "Verifying ...";
constexpr std::string_view kVerificationFailed = "Verification failed: ";

// A box's lines joined by " | ".
std::string Joined(const std::string& text) {
    std::string joined;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            joined += (joined.empty() ? "" : " | ") + text.substr(start, end - start);
        }
        start = end + 1;
    }
    return joined;
}

// What a failure box of the verification says differed: its first line after its head, without
// the closing point.
std::string WhatDiffered(const std::string& box) {
    if (box.rfind(kVerificationFailed, 0) != 0) {
        return Joined(box);
    }
    std::string what = box.substr(kVerificationFailed.size());
    what = what.substr(0, what.find_first_of("\r\n"));
    if (!what.empty() && what.back() == '.') {
        what.pop_back();
    }
    return what;
}

}  // namespace

void RunRecorder::Window::setStatus(const std::string& text) {
    status_ = text;
    verifying_ = verifying_ || text == kVerifyingStatus;
    window_.setStatus(text);
}

BoxAnswer RunRecorder::Boxes::showMessage(const std::string& text, const std::string& title,
                                          BoxButtons buttons, BoxIcon icon) {
    box_ = text;
    return dialogs_.showMessage(text, title, buttons, icon);
}

RunRecorder::RunRecorder(LoaderUi ui)
    : ui_(std::move(ui)), window_(ui_.window, status_, verifyingSeen_), boxes_(ui_.dialogs, box_) {}

LoaderUi RunRecorder::ui() {
    return {window_, boxes_, ui_.clock, ui_.title};
}

LoaderResult RunRecorder::result(RunOutcome outcome, const std::string& hexPath) const {
    LoaderResult result;
    result.step = status_;
    result.file = hexPath;
    // The run goes on past the verification only once program memory read back equals the
    // file.
    const bool verifying = status_ == kVerifyingStatus;
    result.verification = !verifyingSeen_ ? kNotVerified : verifying ? "" : kVerified;
    switch (outcome) {
        case RunOutcome::Complete:
            result.outcome = kLoaderComplete;
            break;
        case RunOutcome::Failed:
            result.outcome = kLoaderFailed;
            result.message = Joined(box_);
            if (verifying) {
                result.verification = WhatDiffered(box_);
            }
            break;
        case RunOutcome::Stopped:
            result.outcome = kLoaderStopped;
            if (verifying) {
                result.verification = "stopped before its end";
            }
            break;
    }
    return result;
}

std::string WriteLoaderResult(const std::string& folder, int32_t usbId,
                              const LoaderResult& result) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder) / LoaderResultName(usbId);
    const fs::path temporary = fs::path(path).concat(".new");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << LoaderResultLine(result);
        file.close();
        if (!file) {
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return temporary.string() + ": " + reason;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        return path.string() + ": " + reason;
    }
    return "";
}

}  // namespace mx
