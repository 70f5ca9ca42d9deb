#include "loader/RunResult.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace mx {

namespace {

// The keys of the verification's step and of the line that says the run stopped.
constexpr char kVerifyingKey[] = "Verifying ...";
constexpr char kStoppedKey[] = "Stopped.";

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

// The first line of a box: what failed, without what it means for the actuator.
std::string FirstLine(const std::string& box) {
    return box.substr(0, box.find_first_of("\r\n"));
}

}  // namespace

void RunRecorder::Window::setStatus(const std::string& text) {
    RunRecorder& r = recorder_;
    if (text.rfind(r.stoppedStatus_, 0) == 0) {
        if (r.verifying_ == Verifying::Running) {
            r.verifying_ = Verifying::Stopped;
        }
    } else {
        r.step_ = text;
        if (text == r.verifyingStatus_) {
            r.verifying_ = Verifying::Running;
        } else if (r.verifying_ == Verifying::Running) {
            r.verifying_ = Verifying::Passed;  // the run goes on past it only when it passed
        }
    }
    window().setStatus(text);
}

BoxAnswer RunRecorder::Boxes::showMessage(const std::string& text, const std::string& title,
                                          BoxButtons buttons, BoxIcon icon) {
    box_ = text;
    return dialogs_.showMessage(text, title, buttons, icon);
}

RunRecorder::RunRecorder(LoaderUi ui)
    : ui_(std::move(ui)),
      verifyingStatus_(ui_.words(kVerifyingKey)),
      stoppedStatus_(ui_.words(kStoppedKey)),
      window_(*this),
      boxes_(ui_.dialogs, box_) {}

LoaderUi RunRecorder::ui() {
    return {window_, boxes_, ui_.clock, ui_.title, ui_.words};
}

LoaderResult RunRecorder::result(RunOutcome outcome, const std::string& hexPath) const {
    LoaderResult result;
    result.step = step_;
    result.file = hexPath;
    switch (verifying_) {
        case Verifying::NotYet:
            result.verification = kNotVerified;
            break;
        case Verifying::Passed:
            result.verification = kVerified;
            break;
        case Verifying::Running:
            // A run that fails there fails by the verification; its box says what differed.
            result.verification =
                outcome == RunOutcome::Failed ? FirstLine(box_) : "stopped before its end";
            break;
        case Verifying::Stopped:
            result.verification = "stopped before its end";
            break;
    }
    switch (outcome) {
        case RunOutcome::Complete:
            result.outcome = kLoaderComplete;
            break;
        case RunOutcome::Failed:
            result.outcome = kLoaderFailed;
            result.message = Joined(box_);
            break;
        case RunOutcome::Stopped:
            result.outcome = kLoaderStopped;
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
