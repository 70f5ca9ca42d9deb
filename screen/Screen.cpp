#include "screen/Screen.h"

#include "screen/OperationEvent.h"
#include "screen/Summary.h"

namespace mx {

namespace {

constexpr char kNotRead[] =
    "The values shown were not all read from the actuator now selected. Read it with \"Read "
    "From e-Torq\" before writing anything to it.";
constexpr char kReadAgain[] =
    "What was written could not be read back. Read the actuator again with \"Read From e-Torq\".";

constexpr char kReadBack[] = "read back";

}  // namespace

void Screen::noteFailure(const std::string& step, const std::string& what) {
    if (event) {
        event->failed(step, what);
    }
}

bool Screen::valuesReadFromActuator() {
    if (image.fullReadDone && image.deviceId() == state.UsbId) {
        return true;
    }
    services.dialogs.showMessage(T(kNotRead), "", BoxButtons::Ok, BoxIcon::Warning);
    return false;
}

void Screen::valuesNotConfirmed() {
    image.fullReadDone = false;
    if (summary) {
        summary->Donne_Resume(false);
    }
}

void Screen::tellWriteFailed(const std::string& what) {
    noteFailure("write", what);
    valuesNotConfirmed();
    memory.TellFailure(T(what) + "\r\n" + T(kPartialChange));
}

void Screen::tellNothingWritten(const std::string& what) {
    noteFailure("before writing", what);
    memory.TellFailure(T(what) + "\r\n" + T(kNothingWritten));
}

void Screen::tellReadBackFailed(const std::string& what) {
    noteFailure(kReadBack, what);
    memory.TellFailure(T(what) + "\r\n" + T(kReadAgain));
}

bool Screen::confirm(const std::string& text) {
    const bool ok = services.dialogs.showMessage(text, "", BoxButtons::OkCancel,
                                                 BoxIcon::Question) == BoxAnswer::Ok;
    if (!ok && event) {
        event->cancelled("confirm");
    }
    return ok;
}

void Screen::tellDone(const std::string& text) {
    if (event) {
        event->done();
    }
    services.dialogs.showMessage(text, "", BoxButtons::Ok, BoxIcon::Information);
}

}  // namespace mx
