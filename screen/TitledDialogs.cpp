#include "screen/TitledDialogs.h"

#include "form/Form.h"

namespace mx {

std::string TitledDialogs::subject() const {
    const std::string running = form::CurrentSubject();
    return running.empty() && fallback_ ? fallback_() : running;
}

std::string TitledDialogs::title(const std::string& about) const {
    return BoxTitle(about.empty() ? subject() : about);
}

BoxAnswer TitledDialogs::showMessage(const std::string& text, const std::string& about,
                                     BoxButtons buttons, BoxIcon icon) {
    return dialogs_.showMessage(text, title(about), buttons, icon);
}

std::string TitledDialogs::chooseOpenFile(const std::string& about, const std::string& filter,
                                          const std::string& start) {
    return dialogs_.chooseOpenFile(title(about), filter, start);
}

std::string TitledDialogs::chooseSaveFile(const std::string& about, const std::string& filter,
                                          const std::string& start) {
    return dialogs_.chooseSaveFile(title(about), filter, start);
}

std::string TitledDialogs::chooseFolder(const std::string& about, const std::string& start) {
    return dialogs_.chooseFolder(title(about), start);
}

}  // namespace mx
