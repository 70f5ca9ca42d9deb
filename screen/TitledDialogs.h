#pragma once

#include <functional>
#include <string>

#include "platform/Services.h"

namespace mx {

// The boxes and file choosers of the program's windows, each titled with the tool's name and what
// it is about: the subject its caller gives, else what the handling that runs is about (the
// control the user acted on, the operation the program runs), else the fallback.
class TitledDialogs final : public Dialogs {
  public:
    TitledDialogs(Dialogs& dialogs, std::function<std::string()> fallback)
        : dialogs_(dialogs), fallback_(std::move(fallback)) {}

    BoxAnswer showMessage(const std::string& text, const std::string& about, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string& about, const std::string& filter,
                               const std::string& start) override;
    std::string chooseSaveFile(const std::string& about, const std::string& filter,
                               const std::string& start) override;
    std::string chooseFolder(const std::string& about, const std::string& start) override;

    // What a box shown now is about when its caller does not say.
    std::string subject() const;
    // The title a box about `about` gets now.
    std::string title(const std::string& about) const;

  private:
    Dialogs& dialogs_;
    std::function<std::string()> fallback_;
};

}  // namespace mx
