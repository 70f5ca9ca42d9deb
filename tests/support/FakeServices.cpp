/*
 * Answers message boxes and file choosers from queues filled beforehand, recording what was asked,
 * and lets sleeping return at once while the clock's time moves on.
 */
#include "tests/support/FakeServices.h"

namespace mx::test {

BoxAnswer FakeDialogs::showMessage(const std::string& text, const std::string& title,
                                   BoxButtons buttons, BoxIcon icon) {
    boxes.push_back({text, title, buttons, icon});
    // Runs before the queue is read, so an answer queued by the callback can still serve this box.
    if (whileShown) {
        whileShown();
    }
    if (!answers.empty()) {
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
}

std::string FakeDialogs::chooseOpenFile(const std::string& title, const std::string&,
                                        const std::string& folder) {
    fileTitles.push_back(title);
    fileStarts.push_back(folder);
    if (chosenFiles.empty()) {
        return "";
    }
    std::string file = chosenFiles.front();
    chosenFiles.pop_front();
    return file;
}

std::string FakeDialogs::chooseSaveFile(const std::string& title, const std::string& filter,
                                        const std::string& folder) {
    // Shares the open chooser's queue and records, so paths must be queued in the order the
    // dialogs appear.
    return chooseOpenFile(title, filter, folder);
}

std::string FakeDialogs::chooseFolder(const std::string& title, const std::string& start) {
    return chooseOpenFile(title, "", start);
}

void FakeClock::sleepMs(int milliseconds) {
    sleptMs += milliseconds;
    // The part below a second carries over: two sleeps of 700 ms advance one second and leave 400
    // pending.
    pendingMs_ += milliseconds;
    for (; pendingMs_ >= 1000; pendingMs_ -= 1000) {
        advanceOneSecond();
    }
}

void FakeClock::advanceOneSecond() {
    if (++current.second < 60) {
        return;
    }
    current.second = 0;
    if (++current.minute < 60) {
        return;
    }
    current.minute = 0;
    // 23:59:59 wraps to 00:00:00, with no day carried.
    current.hour = (current.hour + 1) % 24;
}

}  // namespace mx::test
